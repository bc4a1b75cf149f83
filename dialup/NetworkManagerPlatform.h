// SPDX-License-Identifier: MIT
#pragma once

#include "dialup/DialUpPlatform.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QHash>

#include <optional>

// Dial-up networking through NetworkManager on the given bus (the system bus in
// the program). Entries are the connection profiles of the modem kinds; dialling
// activates a profile and follows its state, hanging up deactivates it. Without
// NetworkManager on the bus the platform counts as missing.
class NetworkManagerPlatform : public DialUpPlatform {
    Q_OBJECT
public:
    // Error codes of this platform besides NetworkManager's own reasons (2 to 14).
    static constexpr int ErrorDeactivated = 100; // the attempt ended without a reason given
    static constexpr int ErrorTooManyEntries = 101;
    static constexpr int ErrorNoSuchEntry = 102;
    static constexpr int ErrorDBusBase = 1000; // + QDBusError::ErrorType of a failed call

    explicit NetworkManagerPlatform(QDBusConnection bus, QObject* parent = nullptr);

    bool available() override;
    int listEntries(QStringList& names) override;
    int listConnections(QList<DialUpConnection>& connections) override;
    int ipDetails(const QString& handle, bool& hasAddress) override;
    int dial(const QString& entry, QString& handle) override;
    int hangUp(const QString& handle) override;
    QString errorText(int code) override;

    // The connection types that count as dial-up.
    static bool isDialUpType(const QString& type);
    // A device's state as a step of a dial; none where it is no step of one.
    static std::optional<DialStep> stepForDeviceState(uint state);

private Q_SLOTS:
    void onActiveStateChanged(uint state, uint reason, const QDBusMessage& message);
    void onDeviceStateChanged(uint newState, uint oldState, uint reason, const QDBusMessage& message);

private:
    struct Profile {
        QString path;
        QString id;
    };
    int listProfiles(QList<Profile>& profiles);
    int getAll(const QString& path, const QString& interface, QVariantMap& values);
    int dBusFailure(const QDBusError& error);
    void report(DialStep step, int error);
    void reportCurrentState(const QString& handle);

    QDBusConnection m_bus;
    QHash<int, QString> m_dbusTexts;
    bool m_subscribed = false;
    QString m_dialHandle; // the active connection being followed; empty for none
    DialStep m_lastStep = DialStep::OpenPort;
};
