// SPDX-License-Identifier: MIT
#pragma once

#include "dialup/DialUpPlatform.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QHash>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

// Dial-up networking through NetworkManager on the given bus (the system bus in
// the program). Entries are the connection profiles of the modem kinds; dialling
// activates a profile and follows its state, hanging up deactivates it. Without
// NetworkManager on the bus the platform counts as missing.
//
// No call blocks: each waits for its answer with a local event loop, at most
// callTimeout() (activating a profile, which may wait for an authorisation
// prompt, at most ActivateTimeoutMs). A call past its limit fails with
// ErrorTimedOut; one ended by cancelCalls() or by the program's end with
// ErrorCanceled.
class NetworkManagerPlatform : public DialUpPlatform {
    Q_OBJECT
public:
    // Error codes of this platform besides NetworkManager's own reasons (2 to 14).
    static constexpr int ErrorDeactivated = 100; // the attempt ended without a reason given
    static constexpr int ErrorTooManyEntries = 101;
    static constexpr int ErrorNoSuchEntry = 102;
    static constexpr int ErrorTimedOut = 103;  // NetworkManager did not answer within the limit
    static constexpr int ErrorCanceled = 104;  // the wait was ended before the answer came
    static constexpr int ErrorDBusBase = 1000; // + QDBusError::ErrorType of a failed call

    // Every call but the activation answers at once; this only bounds a hung service.
    static constexpr int CallTimeoutMs = 5000;
    // Longer than a dial's own time-out, which ends a dial first.
    static constexpr int ActivateTimeoutMs = 180000;

    explicit NetworkManagerPlatform(QDBusConnection bus, QObject* parent = nullptr);
    ~NetworkManagerPlatform() override;

    bool available() override;
    int listEntries(QStringList& names) override;
    int listConnections(QList<DialUpConnection>& connections) override;
    int ipDetails(const QString& handle, bool& hasAddress) override;
    int dial(const QString& entry, QString& handle) override;
    int hangUp(const QString& handle) override;
    QString errorText(int code) override;
    void cancelCalls() override;

    int callTimeout() const { return m_callTimeoutMs; }
    void setCallTimeout(int milliseconds) { m_callTimeoutMs = milliseconds; }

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
    struct Wait;
    struct Queued;
    // Waits for the call's answer; 0 once it has come, else the error code.
    int await(const QDBusPendingCall& call, int limitMs);
    int listProfiles(QList<Profile>& profiles);
    int getAll(const QString& path, const QString& interface, QVariantMap& values);
    int dBusFailure(const QDBusError& error);
    void deactivateWhenActive(const QDBusPendingCall& activation);
    void report(DialStep step, int error);
    void reportCurrentState(const QString& handle);
    std::shared_ptr<Queued> enqueue();
    void deliverQueued();
    // Whether a signal comes from NetworkManager itself.
    bool fromNetworkManager(const QDBusMessage& message) const;

    QDBusConnection m_bus;
    int m_callTimeoutMs = CallTimeoutMs;
    QList<Wait*> m_waits; // the waits now on the stack, innermost last
    QHash<int, QString> m_dbusTexts;
    QString m_owner; // NetworkManager's unique name on the bus, once known
    bool m_subscribed = false;
    std::deque<std::shared_ptr<Queued>> m_queue; // news of the attempt being followed
    bool m_delivering = false;
    QString m_dialHandle; // the active connection being followed; empty for none
    DialStep m_lastStep = DialStep::OpenPort;
};
