// SPDX-License-Identifier: MIT
#pragma once

#include "core/Facilities.h"
#include "core/StepTimer.h"
#include "dialup/DialUpPlatform.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

class QEventLoop;

// Failures of a dial: DialUpError, DialCanceled, DialTimedOut.
class DialUpFailure : public std::exception {
public:
    explicit DialUpFailure(QString text) : message(std::move(text)), m_what(message.toUtf8()) {}
    const char* what() const noexcept override { return m_what.constData(); }
    QString message;

private:
    QByteArray m_what;
};
class DialUpError : public DialUpFailure {
public:
    DialUpError(QString text, int errorCode) : DialUpFailure(std::move(text)), code(errorCode) {}
    int code;
};
class DialCanceled : public DialUpFailure {
public:
    DialCanceled() : DialUpFailure(QStringLiteral("Operation has been canceled")) {}
};
class DialTimedOut : public DialUpFailure {
public:
    DialTimedOut() : DialUpFailure(QStringLiteral("Operation timed out")) {}
};

// The dial-up link: entries, connection state, dialling and hanging up.
class DialUpLink : public QObject, public DialUpEntries {
    Q_OBJECT
public:
    // messages shows the three error boxes of setting Service.
    DialUpLink(DialUpPlatform& platform, UserMessages& messages, QObject* parent = nullptr);
    // As above, with the one-second beat of the time-out given.
    DialUpLink(DialUpPlatform& platform, UserMessages& messages, StepTimer& beat, QObject* parent = nullptr);
    ~DialUpLink() override;

    // Lists the entries again (at most 25; empty when missing or on an error).
    QStringList dialUpEntries() override;
    bool isDialUpConnected(); // throws DialUpError
    // Dials Service unless a connection is up, waiting with a local event loop
    // (everything else stays live) until it is up, fails, is cancelled or times out.
    // A hang-up during the wait, or during any call to the platform the dial
    // makes, ends it as cancelled; the time-out covers the platform's start of
    // the dial too. One dial at a time: a second one fails at once.
    void dialUpConnect(); // throws DialUpFailure
    // Raises dialUpDisconnected on every call while ownConnection is set.
    void dialUpHangUp();
    // Hangs up only a connection this program dialled.
    void hangUpOwnConnection();
    void dialUpCancel();
    bool ownConnection() const;
    QString service() const;
    void setService(const QString& name) override;
    int timeOut = 120; // seconds

    // The link knows a connection to be up (dialled to the end, or found up).
    bool linkUp() const;
    // The platform's code of the last failed call or failed dial; 0 for none.
    int lastError() const;
    // The built-in text for a step; empty for steps without one.
    static QString builtInStatusText(DialStep step);

Q_SIGNALS:
    void dialUpStatusChanged(const QString& text);
    void dialUpDisconnected();

private:
    void onProgress(const QString& handle, DialStep step, int error);
    void onTick();
    void wakeWait();
    QString statusText(DialStep step);
    [[noreturn]] void throwError(int code);

    DialUpPlatform& m_platform;
    UserMessages& m_messages;
    std::unique_ptr<StepTimer> m_ownTimer;
    StepTimer& m_timer;
    QString m_service;
    QString m_handle; // the remembered connection; empty for none
    QStringList m_entries;
    bool m_linkUp = false;
    bool m_own = false;
    bool m_cancel = false;
    bool m_timedOut = false;
    bool m_dialling = false;
    int m_counter = 0;
    int m_lastError = 0;
    QEventLoop* m_wait = nullptr;
};
