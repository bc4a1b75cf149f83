// SPDX-License-Identifier: MIT
#pragma once

#include "Facilities.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

class QEventLoop;
class SecondTimer;

// Failures of a dial: DialUpError, DialCanceled, DialTimedOut.
class DialUpFailure : public std::exception {
public:
    explicit DialUpFailure(QString message) : Message(std::move(message)), m_what(Message.toUtf8()) {}
    const char* what() const noexcept override { return m_what.constData(); }
    QString Message;

private:
    QByteArray m_what;
};
class DialUpError : public DialUpFailure {
public:
    DialUpError(QString message, int code) : DialUpFailure(std::move(message)), Code(code) {}
    int Code;
};
class DialCanceled : public DialUpFailure {
public:
    DialCanceled() : DialUpFailure(QStringLiteral("Operation has been canceled")) {}
};
class DialTimedOut : public DialUpFailure {
public:
    DialTimedOut() : DialUpFailure(QStringLiteral("Operation timed out")) {}
};

// What the link needs of the system's dial-up networking (NetworkManager here;
// a fake in tests; a do-nothing one where dial-up networking is missing).
class DialUpPlatform; // declared in DialUpPlatform.h

// The dial-up link: entries, connection state, dialling and hanging up.
class DialUpLink : public QObject {
    Q_OBJECT
public:
    // messages shows the three error boxes of setting Service.
    DialUpLink(DialUpPlatform& platform, UserMessages& messages, QObject* parent = nullptr);
    // As above, with the one-second beat of the time-out given (tests).
    DialUpLink(DialUpPlatform& platform, UserMessages& messages, SecondTimer& timer,
               QObject* parent = nullptr);
    ~DialUpLink() override;

    // Lists the entries again (at most 25; empty when missing or on an error).
    QStringList DialUpEntries();
    bool IsDialUpConnected(); // throws DialUpError
    // Dials Service unless a connection is up, waiting with a local event loop
    // (everything else stays live) until it is up, fails, is cancelled or times out.
    // A hang-up during the wait ends it as cancelled. One dial at a time.
    void DialUpConnect(); // throws DialUpFailure
    // Raises DialUpDisconnected on every call while OwnConnection is set.
    void DialUpHangUp();
    void DialUpCancel();
    bool OwnConnection() const;
    QString Service() const;
    void SetService(const QString& name);
    int TimeOut = 120; // seconds

    // The link knows a connection to be up (dialled to the end, or found up).
    bool LinkUp() const;
    // The platform's code of the last failed call or failed dial; 0 for none.
    int LastError() const;
    // The built-in text for a progress state; empty for states without one.
    static QString BuiltInStatusText(int state);

Q_SIGNALS:
    void DialUpStatusChanged(const QString& RASStatusStr);
    void DialUpDisconnected();

private:
    void OnProgress(const QString& handle, int state, int error);
    void OnTick();
    void WakeWait();
    QString StatusText(int state);
    [[noreturn]] void ThrowError(int code);

    DialUpPlatform& m_platform;
    UserMessages& m_messages;
    std::unique_ptr<SecondTimer> m_ownTimer;
    SecondTimer& m_timer;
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
