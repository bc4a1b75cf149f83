// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// Steps a dial reports as it goes. The link has texts for these; a platform may
// report other numbers too, which the link shows as nothing.
enum class DialStep : int {
    OpenPort = 0,
    ConnectDevice = 2,
    DeviceConnected = 3,
    AllDevicesConnected = 4,
    Authenticate = 5,
    Authenticated = 14,
    StartAuthentication = 19,
    LogonNetwork = 21,
    Connected = 8192,
};

// At most this many entry names are listed; a longer phone book is an error.
inline constexpr int DialUpMaxEntries = 25;

// One active dial-up connection: the platform's handle and the entry it belongs to.
struct DialUpConnection {
    QString handle;
    QString entryName;
};

// What the dial-up link needs of the system's dial-up networking. Every call
// answers an error code, 0 for success; errorText turns a code into words.
// A platform that talks to another process waits for each answer with a local
// event loop and a time limit, so other handlers (Cancel, the tray) run inside
// any call; cancelCalls ends those waits early.
class DialUpPlatform : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DialUpPlatform() override = default;

    // False where the system has no dial-up networking: then nothing else is asked.
    virtual bool available() = 0;
    // The entry names in the platform's order; more than DialUpMaxEntries is an error.
    virtual int listEntries(QStringList& names) = 0;
    // The active connections of the dial-up kinds.
    virtual int listConnections(QList<DialUpConnection>& connections) = 0;
    // Whether the connection has been given an IP address.
    virtual int ipDetails(const QString& handle, bool& hasAddress) = 0;
    // Starts dialling the entry and answers the new connection's handle. Progress
    // arrives later, from the event loop, as the progress signal.
    virtual int dial(const QString& entry, QString& handle) = 0;
    // Hangs the connection up; an unknown or empty handle is not an error.
    virtual int hangUp(const QString& handle) = 0;
    // The platform's own text for an error code; empty when it has none.
    virtual QString errorText(int code) = 0;
    // Ends every call now waiting for an answer: each answers an error at once.
    // A connection that a cancelled dial started is hung up once it is known.
    virtual void cancelCalls() {}
    // The platform's own text for a step; empty when it has none.
    virtual QString stateText(DialStep step) {
        Q_UNUSED(step);
        return {};
    }

Q_SIGNALS:
    // A dial moved on: the step it reached, and an error code (0 for none).
    void progress(const QString& handle, DialStep step, int error);
};

// A machine without dial-up networking.
class NullDialUpPlatform : public DialUpPlatform {
public:
    using DialUpPlatform::DialUpPlatform;
    bool available() override { return false; }
    int listEntries(QStringList&) override { return 0; }
    int listConnections(QList<DialUpConnection>&) override { return 0; }
    int ipDetails(const QString&, bool& hasAddress) override {
        hasAddress = false;
        return 0;
    }
    int dial(const QString&, QString& handle) override {
        handle.clear();
        return 0;
    }
    int hangUp(const QString&) override { return 0; }
    QString errorText(int) override { return {}; }
};
