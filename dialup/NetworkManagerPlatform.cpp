// SPDX-License-Identifier: MIT
#include "dialup/NetworkManagerPlatform.h"

#include "nm_manager.h"
#include "nm_properties.h"
#include "nm_settings.h"
#include "nm_settings_connection.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <utility>

// How a dial's progress is read from NetworkManager.
//
// The active connection's own state:
//   ACTIVATING (1)            -> opening the port (0)         "Initializing..."
//   ACTIVATED (2)             -> connected (8192)             "Successfully connected"
//   DEACTIVATED (4)           -> an error: the state reason (2..14, NetworkManager's
//                                texts), or ErrorDeactivated when none is given
// The state of the device that carries it, finer grained:
//   PREPARE (40)              -> connecting the device (2)    "Dialing..."
//   CONFIG (50)               -> device connected (3)         "Dialing..."
//   NEED_AUTH (60)            -> starting authentication (19) "Verifying user name and password"
//   IP_CONFIG (70)            -> authenticating (5)           "Verifying user name and password"
//                                (PPP authenticates while it negotiates addresses)
//   IP_CHECK (80)             -> authenticated (14)           "User name and password verified"
//   SECONDARIES (90)          -> logging on to the network (21) "Logging on to Network"
//   ACTIVATED (100)           -> connected (8192)             "Successfully connected"
// Other states are no step of a dial and are not reported.
//
// NetworkManager asks its secret agents for user names and passwords, so no dial
// parameters are read or saved with an entry.

namespace {

// Lists dial-up profiles and active connections over D-Bus, activates or deactivates one on
// request, and turns NetworkManager's state changes into progress signals. Requests to
// NetworkManager block until answered, while the steps of a dial arrive later through the event
// loop. dial() stores the new connection's path in m_dialHandle, and both signal handlers and the
// deferred state check drop whatever does not belong to that path. Everything they accept goes
// through report(), which stops following the attempt once it has connected or failed. Failed
// D-Bus calls become numeric codes whose texts are kept for errorText().
const QString NmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString NmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString NmSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString ActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString DeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString Ip4Interface = QStringLiteral("org.freedesktop.NetworkManager.IP4Config");

// The bus's own limit for a call, a little past ours, so that ours is the one that ends it.
int dBusTimeout(int limitMs) {
    return limitMs + 1000;
}

// The states of an active connection that a dial follows.
enum class ActiveState : uint { Activating = 1, Activated = 2, Deactivated = 4 };

// A property of type "array of object paths" arrives still marshalled inside the variant, so it is
// unpacked here rather than with a plain value() call.
QList<QDBusObjectPath> toPaths(const QVariant& value) {
    return qdbus_cast<QList<QDBusObjectPath>>(value);
}

// An array value read through the properties interface holds at least one element.
bool nonEmptyArray(const QVariant& value) {
    // A value that is not marshalled D-Bus data is tried as an ordinary list. A property missing
    // from the map gives an invalid variant, whose list is empty, so the answer is false.
    if (!value.canConvert<QDBusArgument>())
        return value.toList().size() > 0;
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentType() != QDBusArgument::ArrayType)
        return false;
    // The array has to be entered before atEnd() speaks about its elements. They are not decoded,
    // so this works for any element type.
    arg.beginArray();
    const bool any = !arg.atEnd();
    arg.endArray();
    return any;
}

} // namespace

// One wait for an answer on the stack.
struct NetworkManagerPlatform::Wait {
    QEventLoop loop;
    bool canceled = false;
};

// A signal, or the state read after a dial began, in the order it came; a
// device's signal is ready once its look-up has answered.
struct NetworkManagerPlatform::Queued {
    bool ready = false;
    std::function<void()> deliver;
};

NetworkManagerPlatform::NetworkManagerPlatform(QDBusConnection bus, QObject* parent)
    : DialUpPlatform(parent), m_bus(std::move(bus)) {
    // QtDBus can unpack the nested map in a GetSettings reply only after its type is registered,
    // so this has to happen before the first profile is read.
    qDBusRegisterMetaType<NmSettings>();
}

NetworkManagerPlatform::~NetworkManagerPlatform() {
    cancelCalls();
}

int NetworkManagerPlatform::await(const QDBusPendingCall& call, int limitMs) {
    if (!call.isFinished()) {
        const QPointer<NetworkManagerPlatform> alive(this);
        QDBusPendingCallWatcher watcher(call);
        Wait wait;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&watcher, &QDBusPendingCallWatcher::finished, &wait.loop, &QEventLoop::quit);
        connect(&limit, &QTimer::timeout, &wait.loop, &QEventLoop::quit);
        m_waits.append(&wait);
        limit.start(limitMs);
        wait.loop.exec();
        if (!alive)
            return ErrorCanceled; // the platform went while this call waited
        m_waits.removeOne(&wait);
        if (wait.canceled)
            return ErrorCanceled;
        if (!call.isFinished()) // no answer: the limit ran out, or the loop was told to end
            return limit.isActive() ? ErrorCanceled : ErrorTimedOut;
    }
    // The bus's own limit is past ours, so a NoReply here is a service that went away.
    return call.isError() ? dBusFailure(call.error()) : 0;
}

void NetworkManagerPlatform::cancelCalls() {
    for (Wait* wait : std::as_const(m_waits)) {
        wait->canceled = true;
        wait->loop.quit();
    }
}

bool NetworkManagerPlatform::available() {
    if (!m_bus.isConnected())
        return false;
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ask << NmService;
    QDBusPendingReply<QString> owner = m_bus.asyncCall(ask, dBusTimeout(m_callTimeoutMs));
    if (await(owner, m_callTimeoutMs) != 0) {
        m_owner.clear();
        return false;
    }
    m_owner = owner.value();
    return true;
}

bool NetworkManagerPlatform::fromNetworkManager(const QDBusMessage& message) const {
    return !m_owner.isEmpty() && message.service() == m_owner;
}

// The match is exact and case-sensitive; a type such as "vpn" or an empty string is not dial-up.
bool NetworkManagerPlatform::isDialUpType(const QString& type) {
    static const QStringList kinds = {QStringLiteral("gsm"), QStringLiteral("cdma"), QStringLiteral("pppoe"),
                                      QStringLiteral("bluetooth"), QStringLiteral("adsl")};
    return kinds.contains(type);
}

std::optional<DialStep> NetworkManagerPlatform::stepForDeviceState(uint state) {
    switch (state) {
    case 40:
        return DialStep::ConnectDevice;
    case 50:
        return DialStep::DeviceConnected;
    case 60:
        return DialStep::StartAuthentication;
    case 70:
        return DialStep::Authenticate;
    case 80:
        return DialStep::Authenticated;
    case 90:
        return DialStep::LogonNetwork;
    case 100:
        return DialStep::Connected;
    default:
        return std::nullopt;
    }
}

// Turns a failed call into a code above the ranges used for state reasons and this class's own
// errors; NoReply, type 5, becomes 1005. The text is stored under that code for errorText(), so a
// later failure of the same type replaces the earlier text.
int NetworkManagerPlatform::dBusFailure(const QDBusError& error) {
    const int code = ErrorDBusBase + static_cast<int>(error.type());
    QString text = error.message();
    if (text.isEmpty())
        text = error.name();
    m_dbusTexts.insert(code, text);
    return code;
}

int NetworkManagerPlatform::getAll(const QString& path, const QString& interface, QVariantMap& values) {
    OrgFreedesktopDBusPropertiesInterface props(NmService, path, m_bus);
    props.setTimeout(dBusTimeout(m_callTimeoutMs));
    QDBusPendingReply<QVariantMap> reply = props.GetAll(interface);
    if (const int error = await(reply, m_callTimeoutMs))
        return error;
    values = reply.value();
    return 0;
}

int NetworkManagerPlatform::listProfiles(QList<Profile>& profiles) {
    OrgFreedesktopNetworkManagerSettingsInterface settings(NmService, NmSettingsPath, m_bus);
    settings.setTimeout(dBusTimeout(m_callTimeoutMs));
    QDBusPendingReply<QList<QDBusObjectPath>> list = settings.ListConnections();
    if (const int error = await(list, m_callTimeoutMs))
        return error;
    const QList<QDBusObjectPath> paths = list.value();
    for (const QDBusObjectPath& path : paths) {
        OrgFreedesktopNetworkManagerSettingsConnectionInterface connection(NmService, path.path(), m_bus);
        connection.setTimeout(dBusTimeout(m_callTimeoutMs));
        QDBusPendingReply<NmSettings> reply = connection.GetSettings();
        if (const int error = await(reply, m_callTimeoutMs))
            return error;
        const QVariantMap c = reply.value().value(QStringLiteral("connection"));
        if (isDialUpType(c.value(QStringLiteral("type")).toString()))
            profiles.append({path.path(), c.value(QStringLiteral("id")).toString()});
    }
    return 0;
}

int NetworkManagerPlatform::listEntries(QStringList& names) {
    names.clear();
    QList<Profile> profiles;
    if (const int error = listProfiles(profiles))
        return error;
    // 25 profiles pass and 26 give ErrorTooManyEntries. The names were cleared above and are
    // filled only after this check, so an error leaves them empty rather than cut short.
    if (profiles.size() > DialUpMaxEntries)
        return ErrorTooManyEntries;
    for (const Profile& p : profiles)
        names.append(p.id);
    return 0;
}

int NetworkManagerPlatform::listConnections(QList<DialUpConnection>& connections) {
    connections.clear();
    OrgFreedesktopDBusPropertiesInterface props(NmService, NmPath, m_bus);
    props.setTimeout(dBusTimeout(m_callTimeoutMs));
    QDBusPendingReply<QDBusVariant> reply = props.Get(NmService, QStringLiteral("ActiveConnections"));
    if (const int error = await(reply, m_callTimeoutMs))
        return error;
    const QList<QDBusObjectPath> paths = toPaths(reply.value().variant());
    for (const QDBusObjectPath& path : paths) {
        QVariantMap active;
        const int error = getAll(path.path(), ActiveInterface, active);
        if (error == ErrorTimedOut || error == ErrorCanceled)
            return error;
        if (error != 0)
            continue; // went away since the list was read
        if (isDialUpType(active.value(QStringLiteral("Type")).toString()))
            connections.append({path.path(), active.value(QStringLiteral("Id")).toString()});
    }
    return 0;
}

int NetworkManagerPlatform::ipDetails(const QString& handle, bool& hasAddress) {
    hasAddress = false;
    QVariantMap active;
    if (const int error = getAll(handle, ActiveInterface, active))
        return error;
    // An absent property gives an empty path, while NetworkManager writes "/" for "no object";
    // both mean there is nothing to query.
    const QString config = active.value(QStringLiteral("Ip4Config")).value<QDBusObjectPath>().path();
    if (config.isEmpty() || config == QLatin1String("/"))
        return 0; // no IPv4 configuration yet
    QVariantMap ip;
    if (const int error = getAll(config, Ip4Interface, ip))
        return error;
    // Either property is enough. One that is absent counts as an empty array.
    hasAddress = nonEmptyArray(ip.value(QStringLiteral("AddressData"))) ||
                 nonEmptyArray(ip.value(QStringLiteral("Addresses")));
    return 0;
}

int NetworkManagerPlatform::dial(const QString& entry, QString& handle) {
    handle.clear();
    // The owner's name tells NetworkManager's signals from anyone else's.
    if (m_owner.isEmpty())
        available();
    QList<Profile> profiles;
    if (const int error = listProfiles(profiles))
        return error;
    QString profilePath;
    for (const Profile& p : profiles) {
        if (p.id == entry) {
            profilePath = p.path;
            break;
        }
    }
    if (profilePath.isEmpty())
        return ErrorNoSuchEntry;

    if (!m_subscribed) {
        // Any sender and any path: naming the service would make the bus
        // connection ask for its owner and wait, and the signals of a new attempt
        // may be queued before its path is known. The slots check the sender.
        m_bus.connect(QString(), QString(), ActiveInterface, QStringLiteral("StateChanged"), this,
                      SLOT(onActiveStateChanged(uint, uint, QDBusMessage)));
        m_bus.connect(QString(), QString(), DeviceInterface, QStringLiteral("StateChanged"), this,
                      SLOT(onDeviceStateChanged(uint, uint, uint, QDBusMessage)));
        m_subscribed = true;
    }

    OrgFreedesktopNetworkManagerInterface manager(NmService, NmPath, m_bus);
    manager.setTimeout(dBusTimeout(ActivateTimeoutMs));
    // Device "/": NetworkManager picks the modem (or line) that suits the profile.
    const QDBusObjectPath none(QStringLiteral("/"));
    QDBusPendingReply<QDBusObjectPath> reply =
        manager.ActivateConnection(QDBusObjectPath(profilePath), none, none);
    if (const int error = await(reply, ActivateTimeoutMs)) {
        // An attempt NetworkManager starts after all is not left running.
        if (error == ErrorCanceled || error == ErrorTimedOut)
            deactivateWhenActive(reply);
        return error;
    }
    handle = reply.value().path();
    m_dialHandle = handle;
    m_lastStep = DialStep::OpenPort;
    m_queue.clear(); // news of an earlier attempt is no news of this one
    // The attempt may have moved on before the signals above were in place.
    reportCurrentState(handle);
    return 0;
}

void NetworkManagerPlatform::deactivateWhenActive(const QDBusPendingCall& activation) {
    auto* watcher = new QDBusPendingCallWatcher(activation, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *done;
        if (reply.isError())
            return;
        OrgFreedesktopNetworkManagerInterface manager(NmService, NmPath, m_bus);
        manager.setTimeout(dBusTimeout(m_callTimeoutMs));
        auto* off = new QDBusPendingCallWatcher(manager.DeactivateConnection(reply.value()), this);
        connect(off, &QDBusPendingCallWatcher::finished, off, &QObject::deleteLater);
    });
}

int NetworkManagerPlatform::hangUp(const QString& handle) {
    if (handle == m_dialHandle)
        m_dialHandle.clear();
    if (handle.isEmpty())
        return 0;
    OrgFreedesktopNetworkManagerInterface manager(NmService, NmPath, m_bus);
    manager.setTimeout(dBusTimeout(m_callTimeoutMs));
    QDBusPendingReply<> reply = manager.DeactivateConnection(QDBusObjectPath(handle));
    return await(reply, m_callTimeoutMs);
}

QString NetworkManagerPlatform::errorText(int code) {
    switch (code) {
    case 2:
        return QStringLiteral("The connection was disconnected by the user");
    case 3:
        return QStringLiteral("The device the connection was using was disconnected");
    case 4:
        return QStringLiteral("The service providing the connection was stopped");
    case 5:
        return QStringLiteral("The IP configuration of the connection was invalid");
    case 6:
        return QStringLiteral("The connection attempt timed out");
    case 7:
        return QStringLiteral("A timeout occurred while starting the service providing the connection");
    case 8:
        return QStringLiteral("Starting the service providing the connection failed");
    case 9:
        return QStringLiteral("Necessary secrets for the connection were not provided");
    case 10:
        return QStringLiteral("Authentication to the server failed");
    case 11:
        return QStringLiteral("The connection was deleted from the settings");
    case 12:
        return QStringLiteral("A connection this one depends on failed to activate");
    case 13:
        return QStringLiteral("The device for the connection could not be created");
    case 14:
        return QStringLiteral("The device the connection depended on disappeared");
    case ErrorDeactivated:
        return QStringLiteral("The connection attempt ended without a reason given");
    case ErrorTooManyEntries:
        return QStringLiteral("There are more than 25 dial-up connections");
    case ErrorNoSuchEntry:
        return QStringLiteral("The dial-up connection does not exist");
    case ErrorTimedOut:
        return QStringLiteral("NetworkManager did not answer in time");
    case ErrorCanceled:
        return QStringLiteral("The call to NetworkManager was cancelled");
    default:
        return m_dbusTexts.value(code);
    }
}

void NetworkManagerPlatform::report(DialStep step, int error) {
    if (error == 0)
        m_lastStep = step;
    const QString handle = m_dialHandle;
    if (error != 0 || step == DialStep::Connected)
        m_dialHandle.clear(); // the attempt has ended: stop following it
    Q_EMIT progress(handle, step, error);
}

std::shared_ptr<NetworkManagerPlatform::Queued> NetworkManagerPlatform::enqueue() {
    m_queue.push_back(std::make_shared<Queued>());
    return m_queue.back();
}

void NetworkManagerPlatform::deliverQueued() {
    // A report may run a nested wait in which more answers come: the outer
    // delivery goes on with them once it is back, in order.
    if (m_delivering)
        return;
    m_delivering = true;
    while (!m_queue.empty() && m_queue.front()->ready) {
        const std::shared_ptr<Queued> next = m_queue.front();
        m_queue.pop_front();
        if (next->deliver)
            next->deliver();
    }
    m_delivering = false;
}

void NetworkManagerPlatform::reportCurrentState(const QString& handle) {
    if (handle.isEmpty() || handle != m_dialHandle)
        return;
    const std::shared_ptr<Queued> slot = enqueue();
    OrgFreedesktopDBusPropertiesInterface props(NmService, handle, m_bus);
    props.setTimeout(m_callTimeoutMs);
    auto* watcher = new QDBusPendingCallWatcher(props.Get(ActiveInterface, QStringLiteral("State")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, handle, slot](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *done;
                slot->ready = true;
                if (!reply.isError()) { // else the signals tell the rest
                    const auto state = static_cast<ActiveState>(reply.value().variant().toUInt());
                    slot->deliver = [this, handle, state] {
                        if (handle != m_dialHandle)
                            return;
                        if (state == ActiveState::Activating)
                            report(DialStep::OpenPort, 0);
                        else if (state == ActiveState::Activated)
                            report(DialStep::Connected, 0);
                        else if (state == ActiveState::Deactivated)
                            report(m_lastStep, ErrorDeactivated);
                    };
                }
                deliverQueued();
            });
}

void NetworkManagerPlatform::onActiveStateChanged(uint state, uint reason, const QDBusMessage& message) {
    if (m_dialHandle.isEmpty() || message.path() != m_dialHandle || !fromNetworkManager(message))
        return;
    const QString handle = m_dialHandle;
    const std::shared_ptr<Queued> slot = enqueue();
    slot->ready = true;
    slot->deliver = [this, handle, state, reason] {
        if (handle != m_dialHandle)
            return;
        const auto active = static_cast<ActiveState>(state);
        if (active == ActiveState::Activating)
            report(DialStep::OpenPort, 0);
        else if (active == ActiveState::Activated)
            report(DialStep::Connected, 0);
        else if (active == ActiveState::Deactivated)
            report(m_lastStep, reason > 1 ? static_cast<int>(reason) : ErrorDeactivated);
    };
    deliverQueued();
}

void NetworkManagerPlatform::onDeviceStateChanged(uint newState, uint oldState, uint reason,
                                                  const QDBusMessage& message) {
    Q_UNUSED(oldState);
    Q_UNUSED(reason);
    if (m_dialHandle.isEmpty() || !fromNetworkManager(message))
        return;
    const std::optional<DialStep> step = stepForDeviceState(newState);
    if (!step)
        return;
    // Only the device that carries the attempt; it is known once NetworkManager
    // chose it, so the attempt's devices are read (without waiting) first.
    const QString handle = m_dialHandle;
    const QDBusObjectPath device(message.path());
    const std::shared_ptr<Queued> slot = enqueue();
    OrgFreedesktopDBusPropertiesInterface props(NmService, handle, m_bus);
    props.setTimeout(m_callTimeoutMs);
    auto* watcher = new QDBusPendingCallWatcher(props.GetAll(ActiveInterface), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, handle, device, slot, step = *step](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<QVariantMap> reply = *done;
                slot->ready = true;
                if (!reply.isError() &&
                    toPaths(reply.value().value(QStringLiteral("Devices"))).contains(device))
                    slot->deliver = [this, handle, step] {
                        if (handle == m_dialHandle)
                            report(step, 0);
                    };
                deliverQueued();
            });
}
