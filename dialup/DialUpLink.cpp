// SPDX-License-Identifier: MIT
#include "DialUpLink.h"

#include "DialUpPlatform.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// The real one-second beat.
class QtSecondTimer : public SecondTimer {
public:
    void Start(int intervalMs, std::function<void()> tick) override {
        m_timer.disconnect();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(tick));
        m_timer.start(intervalMs);
    }
    void Stop() override {
        m_timer.stop();
        m_timer.disconnect();
    }

private:
    QTimer m_timer;
};

} // namespace

DialUpLink::DialUpLink(DialUpPlatform& platform, UserMessages& messages, QObject* parent)
    : DialUpLink(platform, messages, *new QtSecondTimer, parent) {
    m_ownTimer.reset(&m_timer);
}

DialUpLink::DialUpLink(DialUpPlatform& platform, UserMessages& messages, SecondTimer& timer, QObject* parent)
    : QObject(parent), m_platform(platform), m_messages(messages), m_timer(timer) {
    connect(&m_platform, &DialUpPlatform::Progress, this, &DialUpLink::OnProgress);
    m_entries = DialUpEntries();
}

DialUpLink::~DialUpLink() {
    m_timer.Stop();
}

QStringList DialUpLink::DialUpEntries() {
    m_entries.clear();
    if (!m_platform.Available())
        return {};
    QStringList names;
    int error = m_platform.ListEntries(names);
    if (error == 0 && names.size() > DialUpMaxEntries)
        error = -1; // the platform should have refused; the list does not fit
    if (error != 0) {
        m_lastError = error;
        return {};
    }
    m_entries = names;
    return m_entries;
}

bool DialUpLink::IsDialUpConnected() {
    if (!m_platform.Available())
        return false;
    QList<DialUpConnection> connections;
    if (const int error = m_platform.ListConnections(connections))
        ThrowError(error);
    for (const DialUpConnection& c : connections) {
        if (c.EntryName == m_service && c.Handle != m_handle) {
            m_handle = c.Handle;
            return true;
        }
    }
    // Any connection with an address counts: the link does not insist on its own entry.
    for (const DialUpConnection& c : connections) {
        bool hasAddress = false;
        if (const int error = m_platform.IpDetails(c.Handle, hasAddress))
            ThrowError(error);
        if (hasAddress) {
            m_handle = c.Handle;
            return true;
        }
    }
    return false;
}

void DialUpLink::DialUpConnect() {
    if (m_service.isEmpty() || IsDialUpConnected()) {
        m_linkUp = true;
        m_own = false;
        return;
    }
    if (!m_platform.Available())
        return;

    m_own = true;
    m_handle.clear();
    m_linkUp = false;
    m_cancel = false;
    m_timedOut = false;
    m_lastError = 0;

    // The platform asks its own agents for the user name and password when it
    // needs them, so there are no dial parameters to read or save here.
    m_dialling = true;
    QString handle;
    if (const int error = m_platform.Dial(m_service, handle)) {
        m_dialling = false;
        m_lastError = error;
        DialUpHangUp();
        ThrowError(error);
    }
    m_handle = handle;

    m_counter = TimeOut;
    m_timer.Start(1000, [this] { OnTick(); });
    if (!m_linkUp && m_lastError == 0 && !m_cancel && !m_timedOut) {
        QEventLoop wait;
        m_wait = &wait;
        wait.exec();
        m_wait = nullptr;
    }
    m_timer.Stop();
    m_dialling = false;

    if (m_lastError != 0) {
        const int error = m_lastError;
        DialUpHangUp();
        ThrowError(error);
    }
    if (m_linkUp)
        return;
    if (m_timedOut) {
        // A dial that did not come up in time is not left running.
        DialUpHangUp();
        throw DialTimedOut();
    }
    if (!m_cancel) {
        // The wait was ended from outside (the program is ending): leave no dial running.
        DialUpHangUp();
    }
    throw DialCanceled();
}

void DialUpLink::DialUpHangUp() {
    if (!m_platform.Available())
        return;
    if (!m_entries.isEmpty() && m_own) {
        m_platform.HangUp(m_handle); // finding no connection is fine
        Q_EMIT DialUpDisconnected();
    }
    m_linkUp = false;
    m_handle.clear();
    if (m_dialling) {
        // A hang-up in the middle of a dial (the program ending, say) ends its wait.
        m_cancel = true;
        WakeWait();
    }
}

void DialUpLink::DialUpCancel() {
    DialUpHangUp();
    m_cancel = true;
    WakeWait();
}

bool DialUpLink::OwnConnection() const {
    return m_own;
}

QString DialUpLink::Service() const {
    return m_service;
}

void DialUpLink::SetService(const QString& name) {
    if (name.isEmpty()) {
        m_service.clear();
        return;
    }
    if (m_entries.isEmpty()) {
        m_messages.ShowError(QStringLiteral("TagRas component was unable to detect\nRAS on your system."));
        return;
    }
    if (m_linkUp) {
        m_messages.ShowError(
            QStringLiteral("This property can be set only before\nestablishing the connection"));
        return;
    }
    if (!DialUpEntries().contains(name)) {
        m_messages.ShowError(QStringLiteral("Invalid service name"));
        m_service.clear();
        return;
    }
    m_service = name;
}

bool DialUpLink::LinkUp() const {
    return m_linkUp;
}

int DialUpLink::LastError() const {
    return m_lastError;
}

QString DialUpLink::BuiltInStatusText(int state) {
    switch (state) {
    case dsOpenPort:
        return QStringLiteral("Initializing...");
    case dsConnectDevice:
    case dsDeviceConnected:
    case dsAllDevicesConnected:
        return QStringLiteral("Dialing...");
    case dsAuthenticate:
    case dsStartAuthentication:
        return QStringLiteral("Verifying user name and password");
    case dsAuthenticated:
        return QStringLiteral("User name and password verified");
    case dsLogonNetwork:
        return QStringLiteral("Logging on to Network");
    case dsConnected:
        return QStringLiteral("Successfully connected");
    default:
        return {};
    }
}

QString DialUpLink::StatusText(int state) {
    QString builtIn = BuiltInStatusText(state);
    if (builtIn.isEmpty())
        return builtIn; // the platform is asked only for the states listed above
    const QString own = m_platform.StateText(state);
    return own.isEmpty() ? builtIn : own;
}

void DialUpLink::OnProgress(const QString& handle, int state, int error) {
    // Progress belongs to the dial under way; late news of a hung-up attempt is dropped.
    if (!m_dialling || handle.isEmpty() || handle != m_handle)
        return;
    Q_EMIT DialUpStatusChanged(StatusText(state));
    if (!m_linkUp && state == dsConnected)
        m_linkUp = true;
    if (error != 0)
        m_lastError = error;
    if (m_linkUp || m_lastError != 0)
        WakeWait();
}

void DialUpLink::OnTick() {
    if (m_counter > 0)
        --m_counter;
    if (m_counter == 0) {
        m_timedOut = true;
        WakeWait();
    }
}

void DialUpLink::WakeWait() {
    if (m_wait)
        m_wait->quit();
}

void DialUpLink::ThrowError(int code) {
    QString text = m_platform.ErrorText(code);
    if (text.isEmpty())
        text = QStringLiteral("RAS error no ") + QString::number(code);
    throw DialUpError(text, code);
}
