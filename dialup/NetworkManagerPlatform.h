// SPDX-License-Identifier: MIT
#pragma once

#include "DialUpPlatform.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QHash>

// Dial-up networking through NetworkManager on the given bus (the system bus in
// the program). Entries are the connection profiles of the modem kinds; dialling
// activates a profile and follows its state, hanging up deactivates it. Without
// NetworkManager on the bus the platform counts as missing.
class NetworkManagerPlatform : public DialUpPlatform {
    Q_OBJECT
public:
    // Error codes of this platform besides NetworkManager's own reasons (2 to 14).
    enum : int {
        ErrorDeactivated = 100, // the attempt ended without a reason given
        ErrorTooManyEntries = 101,
        ErrorNoSuchEntry = 102,
        ErrorDBusBase = 1000, // + QDBusError::ErrorType of a failed call
    };

    explicit NetworkManagerPlatform(QDBusConnection bus, QObject* parent = nullptr);

    bool Available() override;
    int ListEntries(QStringList& names) override;
    int ListConnections(QList<DialUpConnection>& connections) override;
    int IpDetails(const QString& handle, bool& hasAddress) override;
    int Dial(const QString& entry, QString& handle) override;
    int HangUp(const QString& handle) override;
    QString ErrorText(int code) override;

    // The connection types that count as dial-up.
    static bool IsDialUpType(const QString& type);
    // A device's state as a progress state; -1 where it is no step of a dial.
    static int ProgressForDeviceState(uint state);

private Q_SLOTS:
    void OnActiveStateChanged(uint state, uint reason, const QDBusMessage& message);
    void OnDeviceStateChanged(uint newState, uint oldState, uint reason, const QDBusMessage& message);

private:
    struct Profile {
        QString Path;
        QString Id;
    };
    int ListProfiles(QList<Profile>& profiles);
    int GetAll(const QString& path, const QString& interface, QVariantMap& values);
    int DBusFailure(const QDBusError& error);
    void Report(int state, int error);
    void ReportCurrentState(const QString& handle);

    QDBusConnection m_bus;
    QHash<int, QString> m_dbusTexts;
    bool m_subscribed = false;
    QString m_dialHandle; // the active connection being followed; empty for none
    int m_lastState = dsOpenPort;
};
