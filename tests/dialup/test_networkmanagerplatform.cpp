// SPDX-License-Identifier: MIT
// The NetworkManager platform against python-dbusmock's NetworkManager template,
// started on the test's private session bus.
#include "dialup/DialUpLink.h"
#include "dialup/NetworkManagerPlatform.h"
#include "dialup/NmTypes.h"
#include "tests/support/DialOutcome.h"
#include "tests/support/Fakes.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace {

const QString Service = "org.freedesktop.NetworkManager";
const QString MockInterface = "org.freedesktop.DBus.Mock";
// The tests send the mock's own commands, such as AddEthernetDevice and SetProperty, to this
// object; the object to change is then named by a path among the arguments.
const QString MainObject = "/org/freedesktop";
const QString ManagerObject = "/org/freedesktop/NetworkManager";
const QString ActiveInterface = "org.freedesktop.NetworkManager.Connection.Active";
const QString DeviceInterface = "org.freedesktop.NetworkManager.Device";
// The path must match the name 'Dial0' that activateOnlyHalfway() gives its active connection,
// since the tests send their state signals from here.
const QString DialPath = "/org/freedesktop/NetworkManager/ActiveConnection/Dial0";
// The mock's ActivateConnection when no device can carry the connection.
const QString NoDeviceRaise = "raise dbus.exceptions.DBusException('No suitable device found', "
                              "name='org.freedesktop.NetworkManager.UnknownDevice')";

// One method of a mock object, as dbusmock's AddObject takes them.
struct MockMethod {
    QString name, inSig, outSig, code;
};
// Writes the four strings as one D-Bus structure. The order must match operator>> and the field
// order that AddObject expects.
QDBusArgument& operator<<(QDBusArgument& arg, const MockMethod& m) {
    arg.beginStructure();
    arg << m.name << m.inSig << m.outSig << m.code;
    arg.endStructure();
    return arg;
}
// Qt D-Bus needs both directions to register a type, so this operator is required although the
// tests only send the type.
const QDBusArgument& operator>>(const QDBusArgument& arg, MockMethod& m) {
    arg.beginStructure();
    arg >> m.name >> m.inSig >> m.outSig >> m.code;
    arg.endStructure();
    return arg;
}

} // namespace

// Has to stand outside the unnamed namespace, because the macro specializes a Qt template at
// global scope.
Q_DECLARE_METATYPE(MockMethod)

using UIntList = QList<uint>;

// A link to NetworkManager set to dial "Mobile", giving up after 20 seconds.
struct MobileDial {
    // Create this only after the mock runs and has a "Mobile" profile; otherwise setService()
    // refuses the name and there is nothing to dial. No timer is passed to the link, so the
    // time-out runs in real seconds.
    explicit MobileDial(const QDBusConnection& bus) : platform(bus) {
        link.timeOut = 20;
        link.setService("Mobile");
    }
    // Declared before the link, which is built from the platform and the messages and must be
    // destroyed before them.
    NetworkManagerPlatform platform;
    FakeMessages messages;
    DialUpLink link{platform, messages};
};

class TestNetworkManagerPlatform : public QObject {
    Q_OBJECT

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Empty while no mock runs; cleanup() uses this to tell whether there is a process to stop.
    std::unique_ptr<QProcess> mock;

    // Asks the bus itself whether the service name has an owner, which tells more than a running
    // process: the mock may have started without having claimed the name yet.
    bool registered() { return bus.interface()->isServiceRegistered(Service).value(); }

    void startMock() {
        mock = std::make_unique<QProcess>();
        // The mock's error output goes to the test's own, so a Python failure is visible in the
        // test log.
        mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock->setStandardOutputFile(QProcess::nullDevice()); // its call log would fill the pipe
        mock->start("/usr/bin/python3", {"-m", "dbusmock", "--session", "--template", "networkmanager"});
        QVERIFY2(mock->waitForStarted(), "python3-dbusmock is not installed");
        // The process starts well before its service can answer. Calls made before the name is
        // registered would fail, so this waits for up to 30 seconds.
        QVERIFY(QTest::qWaitFor([this] { return registered(); }, 30000));
    }

    // Blocks until the mock replies. An error reply is logged and handed back like any other, so a
    // caller that needs the result has to check it.
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(Service, path, interface, method);
        m.setArguments(args);
        const QDBusMessage reply = bus.call(m);
        if (reply.type() == QDBusMessage::ErrorMessage)
            qWarning() << method << reply.errorName() << reply.errorMessage();
        return reply;
    }

    // Adds a profile with only a connection section and a fresh UUID, and returns its object path.
    // dialFails() deletes a profile by that path and ipDetails() activates one with it.
    QString addProfile(const QString& id, const QString& type) {
        NmSettings settings;
        settings["connection"] = QVariantMap{
            {"id", id}, {"type", type}, {"uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
        const QDBusMessage reply = call(ManagerObject + "/Settings", Service + ".Settings", "AddConnection",
                                        {QVariant::fromValue(settings)});
        return reply.arguments().value(0).value<QDBusObjectPath>().path();
    }

    // The mock device is an Ethernet one whatever its name says; the tests use it only as the
    // carrier of a connection. Its state 30 is the value progress() starts from as the previous
    // state.
    QString addDevice(const QString& name) {
        const QDBusMessage reply =
            call(MainObject, MockInterface, "AddEthernetDevice", {name, QString("eth_%1").arg(name), 30});
        return reply.arguments().value(0).toString();
    }

    // From now on, an activation stops at "activating"; the test drives the rest.
    void activateOnlyHalfway() {
        // Replaces the mock's ActivateConnection with Python code that adds an active connection
        // for the requested profile, without devices and in state 1, and returns its path. It has
        // to run after startMock() and before the dial.
        call(ManagerObject, MockInterface, "AddMethod",
             {Service, "ActivateConnection", "ooo", "o",
              "ret = dbus.ObjectPath(self.AddActiveConnection([], args[0], '/', 'Dial0', dbus.UInt32(1)))"});
    }

    // Makes the mock send a signal as NetworkManager. The arguments are wrapped in one QVariant so
    // that they travel as a single array. The function's name compiles only with Qt's own emit
    // keyword switched off, which is also why the slots are marked Q_SLOTS.
    void emit(const QString& path, const QString& interface, const QString& name, const QString& signature,
              const QVariantList& args) {
        call(path, MockInterface, "EmitSignal", {interface, name, signature, QVariant(args)});
    }

    // The mock takes the value as a D-Bus variant, hence the QDBusVariant around it. This hides
    // QObject::setProperty within the class.
    void setProperty(const QString& path, const QString& interface, const QString& name,
                     const QVariant& value) {
        call(MainObject, MockInterface, "SetProperty",
             {path, interface, name, QVariant::fromValue(QDBusVariant(value))});
    }

    QList<QDBusObjectPath> activeConnections() {
        const QDBusMessage reply = call(ManagerObject, "org.freedesktop.DBus.Properties", "Get",
                                        {Service, QString("ActiveConnections")});
        // The Get reply holds a variant with a still encoded array inside. value<QDBusVariant>()
        // unwraps the variant and qdbus_cast decodes the array into paths.
        return qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0).value<QDBusVariant>().variant());
    }

private Q_SLOTS:
    // Runs once before the first test. Qt D-Bus cannot send or decode these types until they are
    // registered, so this must come before any call that carries them.
    void initTestCase() {
        qDBusRegisterMetaType<NmSettings>();
        qDBusRegisterMetaType<MockMethod>();
        qDBusRegisterMetaType<QList<MockMethod>>();
        qDBusRegisterMetaType<QList<QVariantMap>>();
        QVERIFY(bus.isConnected());
    }

    // Runs after each test and each data row, so every one that calls startMock() gets a new mock
    // without leftover profiles or connections.
    void cleanup() {
        if (!mock)
            return;
        mock->terminate();
        mock->waitForFinished(10000);
        mock.reset();
        // Waits until the bus has dropped the name. Otherwise the next startMock() could take the
        // old owner for its own mock and go on too early.
        QVERIFY(QTest::qWaitFor([this] { return !registered(); }, 10000));
    }

    // The mock is not started, so the service name has no owner. The link then behaves as in
    // missingPlatform of the link's tests: no entries, a dial that returns normally, and a hang-up
    // without a signal.
    void noNetworkManager() {
        NetworkManagerPlatform platform(bus);
        QVERIFY(!platform.available());
        FakeMessages messages;
        DialUpLink link(platform, messages);
        QSignalSpy disconnected(&link, &DialUpLink::dialUpDisconnected);
        QVERIFY(link.dialUpEntries().isEmpty());
        QVERIFY(!link.isDialUpConnected());
        QCOMPARE(dialOutcome(link), QString());
        link.dialUpHangUp();
        QCOMPARE(disconnected.count(), 0);
    }

    void entries_data() {
        QTest::addColumn<int>("gsmCount");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("error");
        // "Wired" and "Home" are missing because Ethernet and wireless profiles are not dial-up
        // entries. The others keep the order in which they were added.
        QTest::newRow("modem kinds in order")
            << 0 << QStringList{"Mobile", "DSL", "CDMA", "Phone", "Line"} << 0;
        // The five dial-up profiles plus 21 more make 26, one over the limit of 25. The platform
        // then reports an error and no names at all.
        QTest::newRow("twenty-six") << 21 << QStringList()
                                    << int(NetworkManagerPlatform::ErrorTooManyEntries);
    }
    void entries() {
        QFETCH(int, gsmCount);
        QFETCH(QStringList, expected);
        QFETCH(int, error);
        startMock();
        addProfile("Mobile", "gsm");
        addProfile("Wired", "802-3-ethernet");
        addProfile("DSL", "pppoe");
        addProfile("Home", "802-11-wireless");
        addProfile("CDMA", "cdma");
        addProfile("Phone", "bluetooth");
        addProfile("Line", "adsl");
        // Adds "Mobile 0" up to "Mobile 20" in the row with 21, and nothing in the row with 0.
        for (int i = 0; i < gsmCount; ++i)
            addProfile(QString("Mobile %1").arg(i), "gsm");
        NetworkManagerPlatform platform(bus);
        QVERIFY(platform.available());
        QStringList names;
        QCOMPARE(platform.listEntries(names), error);
        QCOMPARE(names, expected);
        FakeMessages messages;
        DialUpLink link(platform, messages);
        QCOMPARE(link.dialUpEntries(), expected);
        // The error code is one of the platform's own, so the platform also has to supply a text
        // for it.
        if (error != 0)
            QVERIFY(!platform.errorText(error).isEmpty());
    }

    void dialAndHangUp() {
        startMock();
        // The device, the profile and the mock must be there before the link is made, because the
        // link picks its service while MobileDial is built.
        addDevice("modem0");
        addProfile("Wired", "802-3-ethernet");
        addProfile("Mobile", "gsm");
        MobileDial dial(bus);
        DialUpLink& link = dial.link;
        QCOMPARE(link.service(), "Mobile");
        QSignalSpy status(&link, &DialUpLink::dialUpStatusChanged);
        QSignalSpy disconnected(&link, &DialUpLink::dialUpDisconnected);

        QCOMPARE(dialOutcome(link), QString()); // the mock activates at once
        // The unchanged mock reports the connection as activated straight away, so no device
        // progress comes before the final status.
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(0).toString(), "Successfully connected");
        QVERIFY(link.ownConnection());
        QList<DialUpConnection> active;
        QCOMPARE(dial.platform.listConnections(active), 0);
        QCOMPARE(active.size(), 1);
        QCOMPARE(active.at(0).entryName, "Mobile");
        // Checks the mock's own list next to the platform's answer, so a mistake in
        // listConnections() cannot hide a wrong state.
        QCOMPARE(activeConnections().size(), 1);

        DialUpLink other(dial.platform, dial.messages); // the next start of the program finds it up
        other.setService("Mobile");
        // The second link has dialled nothing itself, so its answer can come only from what the
        // platform lists.
        QVERIFY(other.isDialUpConnected());

        link.dialUpHangUp();
        QCOMPARE(disconnected.count(), 1);
        QVERIFY(activeConnections().isEmpty());
        // The list still holds the entry read before the hang-up, so the empty result also proves
        // that listConnections() drops old content.
        QCOMPARE(dial.platform.listConnections(active), 0);
        QVERIFY(active.isEmpty());
    }

    void dialFails_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("failure");
        QTest::newRow("profile deleted meanwhile") << "delete"
                                                   << "The dial-up connection does not exist";
        QTest::newRow("activation refused") << "refuse"
                                            << "No suitable device found";
    }
    void dialFails() {
        QFETCH(QString, how);
        QFETCH(QString, failure);
        startMock();
        addDevice("modem0");
        // The profile's path is kept because the "delete" row calls Delete on that very object.
        const QString profile = addProfile("Mobile", "gsm");
        MobileDial dial(bus);
        DialUpLink& link = dial.link;
        // Both changes come after MobileDial is built: the profile has to exist when the service
        // is set and must fail only at the dial.
        if (how == "delete")
            call(profile, Service + ".Settings.Connection", "Delete");
        else
            call(ManagerObject, MockInterface, "AddMethod",
                 {Service, "ActivateConnection", "ooo", "o", NoDeviceRaise});
        QSignalSpy disconnected(&link, &DialUpLink::dialUpDisconnected);
        // This outcome is the bare message, without the type prefix that the link tests put in
        // front.
        QCOMPARE(dialOutcome(link), failure);
        // A failed dial signals a disconnect although no connection ever became active.
        QCOMPARE(disconnected.count(), 1);
        QVERIFY(activeConnections().isEmpty());
    }

    void progress_data() {
        QTest::addColumn<UIntList>("deviceStates");
        QTest::addColumn<UIntList>("activeState"); // state, reason; empty for none
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("failure");
        // The first "Initializing..." comes from the start of the activation, and each of the
        // seven device states adds one text: 40 and 50 dial, 60 and 70 verify, 80 is verified, 90
        // logs on and 100 is connected. That makes eight statuses.
        QTest::newRow("device states to connected") << UIntList{40, 50, 60, 70, 80, 90, 100} << UIntList()
                                                    << QStringList{"Initializing...",
                                                                   "Dialing...",
                                                                   "Dialing...",
                                                                   "Verifying user name and password",
                                                                   "Verifying user name and password",
                                                                   "User name and password verified",
                                                                   "Logging on to Network",
                                                                   "Successfully connected"}
                                                    << "";
        // The active connection's own state 2 completes the dial even though the device has only
        // reached 40.
        QTest::newRow("activated") << UIntList{40} << UIntList{2, 1}
                                   << QStringList{"Initializing...", "Dialing...", "Successfully connected"}
                                   << "";
        // The failure repeats the last status: 40 gives "Dialing...", 70 gives "Verifying...", and
        // state 4 with reason 10 reports "Verifying..." once more before the dial ends with the
        // reason's text.
        QTest::newRow("login failed")
            << UIntList{40, 70} << UIntList{4, 10}
            << QStringList{"Initializing...", "Dialing...", "Verifying user name and password",
                           "Verifying user name and password"}
            << "Authentication to the server failed";
        // Without device progress the failure repeats "Initializing...", and reason 0 has no cause
        // to name, so a general text is used.
        QTest::newRow("deactivated, no reason")
            << UIntList{} << UIntList{4, 0} << QStringList{"Initializing...", "Initializing..."}
            << "The connection attempt ended without a reason given";
    }
    void progress() {
        QFETCH(UIntList, deviceStates);
        QFETCH(UIntList, activeState);
        QFETCH(QStringList, statuses);
        QFETCH(QString, failure);
        startMock();
        const QString modem = addDevice("modem0");
        // A second device that does not belong to the dial; its signal must leave no status
        // behind.
        const QString other = addDevice("eth0");
        addProfile("Mobile", "gsm");
        activateOnlyHalfway();
        MobileDial dial(bus);
        DialUpLink& link = dial.link;
        QStringList seen;
        // Lets only the first status start the sequence. The signals sent below cause statuses
        // themselves and would otherwise start it again.
        bool driven = false;
        connect(&link, &DialUpLink::dialUpStatusChanged, this, [&](const QString& text) {
            seen << text;
            if (driven)
                return;
            driven = true;
            // The delay of 0 lets the status handler return first, so the signals go out from the
            // event loop while the dial is waiting.
            QTimer::singleShot(0, this, [&] {
                // Another device's progress is none of this dial's business.
                emit(other, DeviceInterface, "StateChanged", "uuu", {40u, 30u, 0u});
                // The active connection starts without devices, so the platform learns only here
                // that the modem carries the dial. Without this step the modem's signals would be
                // as foreign as those of eth0.
                setProperty(DialPath, ActiveInterface, "Devices",
                            QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(modem)}));
                // The signal carries the new state, the previous one and a reason. For the states
                // 40 and 70 the loop sends (40, 30, 0) and then (70, 40, 0).
                uint previous = 30;
                for (uint state : deviceStates) {
                    emit(modem, DeviceInterface, "StateChanged", "uuu", {state, previous, 0u});
                    previous = state;
                }
                if (!activeState.isEmpty())
                    emit(DialPath, ActiveInterface, "StateChanged", "uu", {activeState[0], activeState[1]});
            });
        });
        QCOMPARE(dialOutcome(link), failure);
        QCOMPARE(seen, statuses);
        if (!failure.isEmpty()) // the failed attempt was deactivated
            QVERIFY(activeConnections().isEmpty());
    }

    // Anyone on the bus may send a signal with NetworkManager's path and
    // interface; only NetworkManager's own count.
    void othersSignalsIgnored() {
        startMock();
        addDevice("modem0");
        addProfile("Mobile", "gsm");
        activateOnlyHalfway();
        MobileDial dial(bus);
        DialUpLink& link = dial.link;
        // A connection of its own gives the sender another unique bus name; a signal sent over the
        // shared connection would not stand for a separate program.
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other-sender");
        QStringList seen;
        connect(&link, &DialUpLink::dialUpStatusChanged, this, [&](const QString& text) {
            seen << text;
            if (seen.size() > 1)
                return;
            QTimer::singleShot(0, this, [&] {
                // Same path, interface and contents as the activation in progress(). Accepting it
                // would finish the dial with "Successfully connected" and fail the test.
                QDBusMessage fake = QDBusMessage::createSignal(DialPath, ActiveInterface, "StateChanged");
                fake << 2u << 1u; // "activated"
                QVERIFY(other.send(fake));
                // Past the fake in the bus's order, NetworkManager's own news.
                QDBusMessage ping = QDBusMessage::createMethodCall(Service, ManagerObject,
                                                                   "org.freedesktop.DBus.Peer", "Ping");
                // The blocking call uses the same connection as the fake, and the bus keeps the
                // order of messages from one sender. Once the reply is there, the fake has been
                // passed on, so the genuine failure comes after it.
                other.call(ping);
                emit(DialPath, ActiveInterface, "StateChanged", "uu", {4u, 10u});
            });
        });
        QCOMPARE(dialOutcome(link), "Authentication to the server failed");
        QVERIFY(!seen.contains("Successfully connected"));
        // Named connections stay in Qt's list until they are removed, so the name is given up
        // here.
        QDBusConnection::disconnectFromBus("other-sender");
    }

    void ipDetails_data() {
        QTest::addColumn<bool>("withConfig");
        QTest::addColumn<QList<QVariantMap>>("addresses");
        QTest::addColumn<bool>("connected");
        QTest::newRow("has an address")
            << true << QList<QVariantMap>{{{"address", "10.64.0.2"}, {"prefix", 32u}}} << true;
        // An IPv4 configuration with an empty address list is not enough; the connection counts
        // only with an address.
        QTest::newRow("no address yet") << true << QList<QVariantMap>() << false;
        QTest::newRow("no IPv4 configuration") << false << QList<QVariantMap>() << false;
    }
    void ipDetails() {
        QFETCH(bool, withConfig);
        QFETCH(QList<QVariantMap>, addresses);
        QFETCH(bool, connected);
        startMock();
        addDevice("modem0");
        const QString mobile = addProfile("Mobile", "gsm");
        addProfile("Other", "gsm");
        // Activates the profile directly on the mock instead of through a link, so the link below
        // merely finds it up. The two "/" paths leave the device and the specific object open.
        const QDBusMessage reply =
            call(ManagerObject, Service, "ActivateConnection",
                 {QVariant::fromValue(QDBusObjectPath(mobile)), QVariant::fromValue(QDBusObjectPath("/")),
                  QVariant::fromValue(QDBusObjectPath("/"))});
        const QString active = reply.arguments().value(0).value<QDBusObjectPath>().path();
        QVERIFY(!active.isEmpty());
        if (withConfig) {
            const QString config = "/org/freedesktop/NetworkManager/IP4Config/7";
            // Creates a configuration object that holds only the address list. The empty method
            // list must have the registered type, since an empty array still has to state its
            // element type on D-Bus.
            call(MainObject, MockInterface, "AddObject",
                 {config, Service + ".IP4Config",
                  QVariant::fromValue(QVariantMap{{"AddressData", QVariant::fromValue(addresses)}}),
                  QVariant::fromValue(QList<MockMethod>())});
            // Links the active connection to the configuration. In the row without one, neither
            // the object nor this property is added.
            call(active, MockInterface, "AddProperty",
                 {ActiveInterface, "Ip4Config",
                  QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(config))))});
        }
        NetworkManagerPlatform platform(bus);
        FakeMessages messages;
        DialUpLink link(platform, messages);
        link.setService("Other"); // not the one that is up: only an address counts
        QCOMPARE(link.isDialUpConnected(), connected);
    }
};

QTEST_GUILESS_MAIN(TestNetworkManagerPlatform)
#include "test_networkmanagerplatform.moc"
