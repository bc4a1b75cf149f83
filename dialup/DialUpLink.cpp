// SPDX-License-Identifier: MIT
#include "dialup/DialUpLink.h"

#include "dialup/DialUpPlatform.h"

#include <QEventLoop>
#include <QScopeGuard>

#include <utility>

DialUpLink::DialUpLink(DialUpPlatform& platform, UserMessages& messages, QObject* parent)
    : DialUpLink(platform, messages, *new QtStepTimer(false), parent) {
    m_ownTimer.reset(&m_timer);
}

DialUpLink::DialUpLink(DialUpPlatform& platform, UserMessages& messages, StepTimer& beat, QObject* parent)
    : QObject(parent), m_platform(platform), m_messages(messages), m_timer(beat) {
    m_timer.onTimeout = [this] { onTick(); };
    connect(&m_platform, &DialUpPlatform::progress, this, &DialUpLink::onProgress);
    m_entries = dialUpEntries();
}

DialUpLink::~DialUpLink() {
    m_timer.stop();
}

QStringList DialUpLink::dialUpEntries() {
    m_entries.clear();
    if (!m_platform.available())
        return {};
    QStringList names;
    int error = m_platform.listEntries(names);
    if (error == 0 && names.size() > DialUpMaxEntries)
        error = -1; // the platform should have refused; the list does not fit
    if (error != 0) {
        m_lastError = error;
        return {};
    }
    m_entries = names;
    return m_entries;
}

bool DialUpLink::isDialUpConnected() {
    if (!m_platform.available())
        return false;
    QList<DialUpConnection> connections;
    if (const int error = m_platform.listConnections(connections))
        throwError(error);
    for (const DialUpConnection& c : connections) {
        if (c.entryName == m_service && c.handle != m_handle) {
            m_handle = c.handle;
            return true;
        }
    }
    // Any connection with an address counts: the link does not insist on its own entry.
    for (const DialUpConnection& c : connections) {
        bool hasAddress = false;
        if (const int error = m_platform.ipDetails(c.handle, hasAddress))
            throwError(error);
        if (hasAddress) {
            m_handle = c.handle;
            return true;
        }
    }
    return false;
}

void DialUpLink::dialUpConnect() {
    if (m_dialling)
        throw DialUpFailure(QStringLiteral("A dial is already under way"));
    // From here on a cancel, a hang-up or the program's end that comes while a
    // call to the platform waits ends the dial: every call below is followed by
    // a look at m_cancel and m_timedOut before the dial goes on.
    m_dialling = true;
    m_cancel = false;
    m_timedOut = false;
    auto endDial = qScopeGuard([this] {
        m_timer.stop();
        m_dialling = false;
    });

    bool up = m_service.isEmpty();
    if (!up) {
        try {
            up = isDialUpConnected();
        } catch (const DialUpError&) {
            if (!m_cancel)
                throw;
        }
    }
    if (m_cancel)
        throw DialCanceled();
    if (up) {
        m_linkUp = true;
        m_own = false;
        return;
    }
    const bool present = m_platform.available();
    if (m_cancel)
        throw DialCanceled();
    if (!present)
        return;

    m_own = true;
    m_handle.clear();
    m_linkUp = false;
    m_lastError = 0;

    // The time-out counts from here, so it bounds the platform's start of the
    // dial as well as the progress after it.
    m_counter = timeOut;
    m_timer.start(1000);
    // The platform asks its own agents for the user name and password when it
    // needs them, so there are no dial parameters to read or save here.
    QString handle;
    const int error = m_platform.dial(m_service, handle);
    m_handle = handle; // even a dial ended meanwhile: the hang-up below reaches it
    if (error != 0 || m_cancel || m_timedOut) {
        endDial.dismiss();
        m_timer.stop();
        m_dialling = false;
        if (!m_cancel && !m_timedOut)
            m_lastError = error;
        dialUpHangUp();
        if (m_cancel)
            throw DialCanceled();
        if (m_timedOut)
            throw DialTimedOut();
        throwError(error);
    }

    if (!m_linkUp && m_lastError == 0 && !m_cancel && !m_timedOut) {
        QEventLoop wait;
        m_wait = &wait;
        wait.exec();
        m_wait = nullptr;
    }
    endDial.dismiss();
    m_timer.stop();
    m_dialling = false;

    if (m_lastError != 0) {
        const int failed = m_lastError;
        dialUpHangUp();
        throwError(failed);
    }
    if (m_linkUp)
        return;
    if (m_timedOut) {
        // A dial that did not come up in time is not left running.
        dialUpHangUp();
        throw DialTimedOut();
    }
    if (!m_cancel) {
        // The wait was ended from outside (the program is ending): leave no dial running.
        dialUpHangUp();
    }
    throw DialCanceled();
}

void DialUpLink::hangUpOwnConnection() {
    if (ownConnection())
        dialUpHangUp();
}

void DialUpLink::dialUpHangUp() {
    if (m_dialling) {
        // A hang-up in the middle of a dial (the program ending, say) ends its
        // wait, and any call to the platform that the dial waits in.
        m_cancel = true;
        m_platform.cancelCalls();
        wakeWait();
    }
    if (!m_platform.available())
        return;
    // Taken first: a hang-up or a dial that runs while the platform's call
    // waits sees no connection left to hang up.
    const QString handle = std::exchange(m_handle, QString());
    m_linkUp = false;
    if (!m_entries.isEmpty() && m_own) {
        // Told before the platform is called, so the dialog closes at once.
        Q_EMIT dialUpDisconnected();
        m_platform.hangUp(handle); // finding no connection is fine
    }
}

void DialUpLink::dialUpCancel() {
    dialUpHangUp();
    m_cancel = true;
    wakeWait();
}

bool DialUpLink::ownConnection() const {
    return m_own;
}

QString DialUpLink::service() const {
    return m_service;
}

void DialUpLink::setService(const QString& name) {
    if (name.isEmpty()) {
        m_service.clear();
        return;
    }
    if (m_entries.isEmpty()) {
        m_messages.showError(QStringLiteral("TagRas component was unable to detect\nRAS on your system."));
        return;
    }
    if (m_linkUp) {
        m_messages.showError(
            QStringLiteral("This property can be set only before\nestablishing the connection"));
        return;
    }
    if (!dialUpEntries().contains(name)) {
        m_messages.showError(QStringLiteral("Invalid service name"));
        m_service.clear();
        return;
    }
    m_service = name;
}

bool DialUpLink::linkUp() const {
    return m_linkUp;
}

int DialUpLink::lastError() const {
    return m_lastError;
}

QString DialUpLink::builtInStatusText(DialStep step) {
    switch (step) {
    case DialStep::OpenPort:
        return QStringLiteral("Initializing...");
    case DialStep::ConnectDevice:
    case DialStep::DeviceConnected:
    case DialStep::AllDevicesConnected:
        return QStringLiteral("Dialing...");
    case DialStep::Authenticate:
    case DialStep::StartAuthentication:
        return QStringLiteral("Verifying user name and password");
    case DialStep::Authenticated:
        return QStringLiteral("User name and password verified");
    case DialStep::LogonNetwork:
        return QStringLiteral("Logging on to Network");
    case DialStep::Connected:
        return QStringLiteral("Successfully connected");
    }
    return {}; // a step of the platform's own
}

QString DialUpLink::statusText(DialStep step) {
    QString builtIn = builtInStatusText(step);
    if (builtIn.isEmpty())
        return builtIn; // the platform is asked only for the steps listed above
    const QString own = m_platform.stateText(step);
    return own.isEmpty() ? builtIn : own;
}

void DialUpLink::onProgress(const QString& handle, DialStep step, int error) {
    // Progress belongs to the dial under way; late news of a hung-up attempt is dropped.
    if (!m_dialling || handle.isEmpty() || handle != m_handle)
        return;
    Q_EMIT dialUpStatusChanged(statusText(step));
    if (!m_linkUp && step == DialStep::Connected)
        m_linkUp = true;
    if (error != 0)
        m_lastError = error;
    if (m_linkUp || m_lastError != 0)
        wakeWait();
}

void DialUpLink::onTick() {
    if (m_counter > 0)
        --m_counter;
    if (m_counter == 0) {
        m_timedOut = true;
        if (m_wait)
            wakeWait();
        else
            m_platform.cancelCalls(); // the dial still waits for the platform's start of it
    }
}

void DialUpLink::wakeWait() {
    if (m_wait)
        m_wait->quit();
}

void DialUpLink::throwError(int code) {
    QString text = m_platform.errorText(code);
    if (text.isEmpty())
        text = QStringLiteral("RAS error no ") + QString::number(code);
    throw DialUpError(text, code);
}
