// SPDX-License-Identifier: MIT
#pragma once

#include "Facilities.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

// Failures of a dial: ERASError, ECanceledError, ETimedOutError.
class DialUpFailure : public std::exception {
public:
    explicit DialUpFailure(QString message) : Message(std::move(message)), m_what(Message.toUtf8()) {}
    const char* what() const noexcept override { return m_what.constData(); }
    QString Message;

private:
    QByteArray m_what;
};
class ERASError : public DialUpFailure {
public:
    ERASError(QString message, int code) : DialUpFailure(std::move(message)), Code(code) {}
    int Code;
};
class ECanceledError : public DialUpFailure {
public:
    ECanceledError() : DialUpFailure(QStringLiteral("Operation has been canceled")) {}
};
class ETimedOutError : public DialUpFailure {
public:
    ETimedOutError() : DialUpFailure(QStringLiteral("Operation timed out")) {}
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
    ~DialUpLink() override;

    QStringList DialUpEntries();
    bool IsDialUpConnected(); // throws ERASError
    void DialUpConnect();     // throws DialUpFailure
    void DialUpHangUp();
    void DialUpCancel();
    bool OwnConnection() const;
    QString Service() const;
    void SetService(const QString& name);
    int TimeOut = 120; // seconds

Q_SIGNALS:
    void DialUpStatusChanged(const QString& RASStatusStr);
    void DialUpDisconnected();
    // ... the rest is the implementer's
};
