// SPDX-License-Identifier: MIT
// The NetworkManager platform against python-dbusmock's NetworkManager template,
// started on the test's private session bus.
#include "DialUpLink.h"
#include "Fakes.h"
#include "NetworkManagerPlatform.h"
#include "NmTypes.h"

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
const QString MainObject = "/org/freedesktop";
const QString ManagerObject = "/org/freedesktop/NetworkManager";
const QString ActiveInterface = "org.freedesktop.NetworkManager.Connection.Active";
const QString DeviceInterface = "org.freedesktop.NetworkManager.Device";
const QString DialPath = "/org/freedesktop/NetworkManager/ActiveConnection/Dial0";

// One method of a mock object, as dbusmock's AddObject takes them.
struct MockMethod {
    QString Name, InSig, OutSig, Code;
};
QDBusArgument& operator<<(QDBusArgument& arg, const MockMethod& m) {
    arg.beginStructure();
    arg << m.Name << m.InSig << m.OutSig << m.Code;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, MockMethod& m) {
    arg.beginStructure();
    arg >> m.Name >> m.InSig >> m.OutSig >> m.Code;
    arg.endStructure();
    return arg;
}

} // namespace

Q_DECLARE_METATYPE(MockMethod)

using UIntList = QList<uint>;

class TestNetworkManagerPlatform : public QObject {
    Q_OBJECT

    QDBusConnection bus = QDBusConnection::sessionBus();
    std::unique_ptr<QProcess> mock;

    bool Registered() { return bus.interface()->isServiceRegistered(Service).value(); }

    void StartMock() {
        mock = std::make_unique<QProcess>();
        mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock->setStandardOutputFile(QProcess::nullDevice()); // its call log would fill the pipe
        mock->start("/usr/bin/python3", {"-m", "dbusmock", "--session", "--template", "networkmanager"});
        QVERIFY2(mock->waitForStarted(), "python3-dbusmock is not installed");
        QVERIFY(QTest::qWaitFor([this] { return Registered(); }, 30000));
    }

    QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(Service, path, interface, method);
        m.setArguments(args);
        const QDBusMessage reply = bus.call(m);
        if (reply.type() == QDBusMessage::ErrorMessage)
            qWarning() << method << reply.errorName() << reply.errorMessage();
        return reply;
    }

    QString AddProfile(const QString& id, const QString& type) {
        NmSettings settings;
        settings["connection"] = QVariantMap{
            {"id", id}, {"type", type}, {"uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
        const QDBusMessage reply = Call(ManagerObject + "/Settings", Service + ".Settings", "AddConnection",
                                        {QVariant::fromValue(settings)});
        return reply.arguments().value(0).value<QDBusObjectPath>().path();
    }

    QString AddDevice(const QString& name) {
        const QDBusMessage reply =
            Call(MainObject, MockInterface, "AddEthernetDevice", {name, QString("eth_%1").arg(name), 30});
        return reply.arguments().value(0).toString();
    }

    // From now on, an activation stops at "activating"; the test drives the rest.
    void ActivateOnlyHalfway() {
        Call(ManagerObject, MockInterface, "AddMethod",
             {Service, "ActivateConnection", "ooo", "o",
              "ret = dbus.ObjectPath(self.AddActiveConnection([], args[0], '/', 'Dial0', dbus.UInt32(1)))"});
    }

    void Emit(const QString& path, const QString& interface, const QString& name, const QString& signature,
              const QVariantList& args) {
        Call(path, MockInterface, "EmitSignal", {interface, name, signature, QVariant(args)});
    }

    void SetProperty(const QString& path, const QString& interface, const QString& name,
                     const QVariant& value) {
        Call(MainObject, MockInterface, "SetProperty",
             {path, interface, name, QVariant::fromValue(QDBusVariant(value))});
    }

    QList<QDBusObjectPath> ActiveConnections() {
        const QDBusMessage reply = Call(ManagerObject, "org.freedesktop.DBus.Properties", "Get",
                                        {Service, QString("ActiveConnections")});
        return qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0).value<QDBusVariant>().variant());
    }

    static QString Connect(DialUpLink& link) {
        try {
            link.DialUpConnect();
        } catch (const DialUpFailure& e) {
            return e.Message;
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase() {
        qDBusRegisterMetaType<NmSettings>();
        qDBusRegisterMetaType<MockMethod>();
        qDBusRegisterMetaType<QList<MockMethod>>();
        qDBusRegisterMetaType<QList<QVariantMap>>();
        QVERIFY(bus.isConnected());
    }

    void cleanup() {
        if (!mock)
            return;
        mock->terminate();
        mock->waitForFinished(10000);
        mock.reset();
        QVERIFY(QTest::qWaitFor([this] { return !Registered(); }, 10000));
    }

    void noNetworkManager() {
        NetworkManagerPlatform platform(bus);
        QVERIFY(!platform.Available());
        FakeMessages messages;
        DialUpLink link(platform, messages);
        QSignalSpy disconnected(&link, &DialUpLink::DialUpDisconnected);
        QVERIFY(link.DialUpEntries().isEmpty());
        QVERIFY(!link.IsDialUpConnected());
        QCOMPARE(Connect(link), QString());
        link.DialUpHangUp();
        QCOMPARE(disconnected.count(), 0);
    }

    void entries_data() {
        QTest::addColumn<int>("gsmCount");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("error");
        QTest::newRow("modem kinds in order")
            << 0 << QStringList{"Mobile", "DSL", "CDMA", "Phone", "Line"} << 0;
        QTest::newRow("twenty-six") << 21 << QStringList()
                                    << int(NetworkManagerPlatform::ErrorTooManyEntries);
    }
    void entries() {
        QFETCH(int, gsmCount);
        QFETCH(QStringList, expected);
        QFETCH(int, error);
        StartMock();
        AddProfile("Mobile", "gsm");
        AddProfile("Wired", "802-3-ethernet");
        AddProfile("DSL", "pppoe");
        AddProfile("Home", "802-11-wireless");
        AddProfile("CDMA", "cdma");
        AddProfile("Phone", "bluetooth");
        AddProfile("Line", "adsl");
        for (int i = 0; i < gsmCount; ++i)
            AddProfile(QString("Mobile %1").arg(i), "gsm");
        NetworkManagerPlatform platform(bus);
        QVERIFY(platform.Available());
        QStringList names;
        QCOMPARE(platform.ListEntries(names), error);
        QCOMPARE(names, expected);
        FakeMessages messages;
        DialUpLink link(platform, messages);
        QCOMPARE(link.DialUpEntries(), expected);
        if (error != 0)
            QVERIFY(!platform.ErrorText(error).isEmpty());
    }

    void dialAndHangUp() {
        StartMock();
        AddDevice("modem0");
        AddProfile("Wired", "802-3-ethernet");
        AddProfile("Mobile", "gsm");
        NetworkManagerPlatform platform(bus);
        FakeMessages messages;
        DialUpLink link(platform, messages);
        link.TimeOut = 20;
        link.SetService("Mobile");
        QCOMPARE(link.Service(), "Mobile");
        QSignalSpy status(&link, &DialUpLink::DialUpStatusChanged);
        QSignalSpy disconnected(&link, &DialUpLink::DialUpDisconnected);

        QCOMPARE(Connect(link), QString()); // the mock activates at once
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(0).toString(), "Successfully connected");
        QVERIFY(link.OwnConnection());
        QList<DialUpConnection> active;
        QCOMPARE(platform.ListConnections(active), 0);
        QCOMPARE(active.size(), 1);
        QCOMPARE(active.at(0).EntryName, "Mobile");
        QCOMPARE(ActiveConnections().size(), 1);

        DialUpLink other(platform, messages); // the next start of the program finds it up
        other.SetService("Mobile");
        QVERIFY(other.IsDialUpConnected());

        link.DialUpHangUp();
        QCOMPARE(disconnected.count(), 1);
        QVERIFY(ActiveConnections().isEmpty());
        QCOMPARE(platform.ListConnections(active), 0);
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
        StartMock();
        AddDevice("modem0");
        const QString profile = AddProfile("Mobile", "gsm");
        NetworkManagerPlatform platform(bus);
        FakeMessages messages;
        DialUpLink link(platform, messages);
        link.TimeOut = 20;
        link.SetService("Mobile");
        if (how == "delete")
            Call(profile, Service + ".Settings.Connection", "Delete");
        else
            Call(ManagerObject, MockInterface, "AddMethod",
                 {Service, "ActivateConnection", "ooo", "o",
                  "raise dbus.exceptions.DBusException('No suitable device found', "
                  "name='org.freedesktop.NetworkManager.UnknownDevice')"});
        QSignalSpy disconnected(&link, &DialUpLink::DialUpDisconnected);
        QCOMPARE(Connect(link), failure);
        QCOMPARE(disconnected.count(), 1);
        QVERIFY(ActiveConnections().isEmpty());
    }

    void progress_data() {
        QTest::addColumn<UIntList>("deviceStates");
        QTest::addColumn<UIntList>("activeState"); // state, reason; empty for none
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("failure");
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
        QTest::newRow("activated") << UIntList{40} << UIntList{2, 1}
                                   << QStringList{"Initializing...", "Dialing...", "Successfully connected"}
                                   << "";
        QTest::newRow("login failed")
            << UIntList{40, 70} << UIntList{4, 10}
            << QStringList{"Initializing...", "Dialing...", "Verifying user name and password",
                           "Verifying user name and password"}
            << "Authentication to the server failed";
        QTest::newRow("deactivated, no reason")
            << UIntList{} << UIntList{4, 0} << QStringList{"Initializing...", "Initializing..."}
            << "The connection attempt ended without a reason given";
    }
    void progress() {
        QFETCH(UIntList, deviceStates);
        QFETCH(UIntList, activeState);
        QFETCH(QStringList, statuses);
        QFETCH(QString, failure);
        StartMock();
        const QString modem = AddDevice("modem0");
        const QString other = AddDevice("eth0");
        AddProfile("Mobile", "gsm");
        ActivateOnlyHalfway();
        NetworkManagerPlatform platform(bus);
        FakeMessages messages;
        DialUpLink link(platform, messages);
        link.TimeOut = 20;
        link.SetService("Mobile");
        QStringList seen;
        bool driven = false;
        connect(&link, &DialUpLink::DialUpStatusChanged, this, [&](const QString& text) {
            seen << text;
            if (driven)
                return;
            driven = true;
            QTimer::singleShot(0, this, [&] {
                // Another device's progress is none of this dial's business.
                Emit(other, DeviceInterface, "StateChanged", "uuu", {40u, 30u, 0u});
                SetProperty(DialPath, ActiveInterface, "Devices",
                            QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(modem)}));
                uint previous = 30;
                for (uint state : deviceStates) {
                    Emit(modem, DeviceInterface, "StateChanged", "uuu", {state, previous, 0u});
                    previous = state;
                }
                if (!activeState.isEmpty())
                    Emit(DialPath, ActiveInterface, "StateChanged", "uu", {activeState[0], activeState[1]});
            });
        });
        QCOMPARE(Connect(link), failure);
        QCOMPARE(seen, statuses);
        if (!failure.isEmpty()) // the failed attempt was deactivated
            QVERIFY(ActiveConnections().isEmpty());
    }

    void ipDetails_data() {
        QTest::addColumn<bool>("withConfig");
        QTest::addColumn<QList<QVariantMap>>("addresses");
        QTest::addColumn<bool>("connected");
        QTest::newRow("has an address")
            << true << QList<QVariantMap>{{{"address", "10.64.0.2"}, {"prefix", 32u}}} << true;
        QTest::newRow("no address yet") << true << QList<QVariantMap>() << false;
        QTest::newRow("no IPv4 configuration") << false << QList<QVariantMap>() << false;
    }
    void ipDetails() {
        QFETCH(bool, withConfig);
        QFETCH(QList<QVariantMap>, addresses);
        QFETCH(bool, connected);
        StartMock();
        AddDevice("modem0");
        const QString mobile = AddProfile("Mobile", "gsm");
        AddProfile("Other", "gsm");
        const QDBusMessage reply =
            Call(ManagerObject, Service, "ActivateConnection",
                 {QVariant::fromValue(QDBusObjectPath(mobile)), QVariant::fromValue(QDBusObjectPath("/")),
                  QVariant::fromValue(QDBusObjectPath("/"))});
        const QString active = reply.arguments().value(0).value<QDBusObjectPath>().path();
        QVERIFY(!active.isEmpty());
        if (withConfig) {
            const QString config = "/org/freedesktop/NetworkManager/IP4Config/7";
            Call(MainObject, MockInterface, "AddObject",
                 {config, Service + ".IP4Config",
                  QVariant::fromValue(QVariantMap{{"AddressData", QVariant::fromValue(addresses)}}),
                  QVariant::fromValue(QList<MockMethod>())});
            Call(active, MockInterface, "AddProperty",
                 {ActiveInterface, "Ip4Config",
                  QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(config))))});
        }
        NetworkManagerPlatform platform(bus);
        FakeMessages messages;
        DialUpLink link(platform, messages);
        link.SetService("Other"); // not the one that is up: only an address counts
        QCOMPARE(link.IsDialUpConnected(), connected);
    }
};

QTEST_GUILESS_MAIN(TestNetworkManagerPlatform)
#include "test_networkmanagerplatform.moc"
