// SPDX-License-Identifier: MIT
// A dial against a NetworkManager that is slow to answer, or never answers: a
// small stand-in on its own connection to the test's private session bus holds
// back the answers to the methods it is told to. The program's windows, the
// tray's menu and Cancel must all keep answering while a call waits.
#include "app/TrayMenu.h"
#include "dialup/ConnectingDialog.h"
#include "dialup/ConnectingHandlers.h"
#include "dialup/DialUpLink.h"
#include "dialup/NetworkManagerPlatform.h"
#include "dialup/NmTypes.h"
#include "tests/support/DialOutcome.h"
#include "tests/support/Fakes.h"
#include "tests/support/TrayControllerFixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

const QString Service = "org.freedesktop.NetworkManager";
const QString ManagerPath = "/org/freedesktop/NetworkManager";
const QString ProfilePath = "/org/freedesktop/NetworkManager/Settings/1";
const QString ActivePath = "/org/freedesktop/NetworkManager/ActiveConnection/1";

// NetworkManager with one modem profile, "Mobile". An activation stays at
// "activating". delays holds back the answer to a method by that many
// milliseconds, or for good with Never.
class NetworkManagerStandIn : public QDBusVirtualObject {
public:
    static constexpr int Never = -1;

    NetworkManagerStandIn()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "nm-stand-in")) {}
    ~NetworkManagerStandIn() override {
        m_bus.unregisterObject(ManagerPath, QDBusConnection::UnregisterTree);
        m_bus.unregisterService(Service);
        QDBusConnection::disconnectFromBus("nm-stand-in");
    }
    bool start() {
        return m_bus.registerVirtualObject(ManagerPath, this, QDBusConnection::SubPath) &&
               m_bus.registerService(Service);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        calls << member;
        const int delay = delays.value(member, 0);
        if (delay == Never) {
            message.setDelayedReply(true);
            m_unanswered << message;
            return true;
        }
        if (delay == 0) {
            QDBusConnection(connection).send(answer(message));
            return true;
        }
        message.setDelayedReply(true);
        QTimer::singleShot(delay, [this, message, connection] {
            QDBusConnection(connection).send(answer(message));
            ++lateAnswers;
        });
        return true;
    }

    QHash<QString, int> delays;
    QStringList calls;
    QStringList deactivated;
    int lateAnswers = 0;

private:
    QDBusMessage answer(const QDBusMessage& m) {
        const QString member = m.member();
        const QVariantList args = m.arguments();
        if (member == "ListConnections")
            return m.createReply(QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(ProfilePath)}));
        if (member == "GetSettings") {
            NmSettings settings;
            settings["connection"] = QVariantMap{{"id", "Mobile"}, {"type", "gsm"}};
            return m.createReply(QVariant::fromValue(settings));
        }
        if (member == "Get" && args.value(1) == "ActiveConnections") {
            QList<QDBusObjectPath> active;
            if (m_active)
                active << QDBusObjectPath(ActivePath);
            return m.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(active))));
        }
        if (member == "Get" && args.value(1) == "State")
            return m.createReply(QVariant::fromValue(QDBusVariant(1u)));
        if (member == "GetAll")
            return m.createReply(QVariantMap{{"Type", "gsm"},
                                             {"Id", "Mobile"},
                                             {"Devices", QVariant::fromValue(QList<QDBusObjectPath>())}});
        if (member == "ActivateConnection") {
            m_active = true;
            return m.createReply(QVariant::fromValue(QDBusObjectPath(ActivePath)));
        }
        if (member == "DeactivateConnection") {
            m_active = false;
            deactivated << args.value(0).value<QDBusObjectPath>().path();
            return m.createReply();
        }
        return m.createErrorReply(QDBusError::UnknownMethod, member);
    }

    QDBusConnection m_bus;
    QList<QDBusMessage> m_unanswered;
    bool m_active = false;
};

// Milliseconds since start at which the watched window was first painted and last hidden.
class WindowWatch : public QObject {
public:
    explicit WindowWatch(const QElapsedTimer& clock) : m_clock(clock) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && paintedAt < 0)
            paintedAt = m_clock.elapsed();
        if (event->type() == QEvent::Hide)
            hiddenAt = m_clock.elapsed();
        return QObject::eventFilter(watched, event);
    }
    qint64 paintedAt = -1;
    qint64 hiddenAt = -1;

private:
    const QElapsedTimer& m_clock;
};

} // namespace

class TestSlowNetworkManager : public QObject {
    Q_OBJECT

    // The dial of "Mobile" with the connecting dialog shown, as a check runs it.
    struct Rig {
        NetworkManagerStandIn standIn;
        NetworkManagerPlatform platform{QDBusConnection::sessionBus()};
        FakeMessages messages;
        DialUpLink link{platform, messages};
        ConnectingDialog dialog{link};
        FakeCursor cursor;
        QElapsedTimer clock;
        WindowWatch watch{clock};

        bool ready() {
            if (!standIn.start())
                return false;
            bindConnectingHandlers(link, dialog, cursor);
            link.dialUpEntries(); // the link was made before the stand-in was there
            link.setService("Mobile");
            dialog.installEventFilter(&watch);
            standIn.calls.clear();
            return link.service() == "Mobile";
        }
        // Shows the dialog and dials; answers the failure's text.
        QString dial() {
            dialog.setCaption("Connecting to Mobile");
            clock.start();
            dialog.showInFront();
            return dialOutcome(link);
        }
    };

private Q_SLOTS:
    void initTestCase() {
        qDBusRegisterMetaType<NmSettings>();
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    // While the call waits the dialog paints, the tray's menu opens and the
    // cancel takes effect at once; a connection NetworkManager starts after
    // all is hung up when its answer comes.
    void cancelWhileACallWaits_data() {
        QTest::addColumn<QString>("slow");
        QTest::addColumn<QString>("action");
        QTest::newRow("activation, Cancel pressed") << "ActivateConnection"
                                                    << "cancel";
        QTest::newRow("activation, hung up") << "ActivateConnection"
                                             << "hang up";
        QTest::newRow("activation, the program ends") << "ActivateConnection"
                                                      << "end";
        QTest::newRow("profile list, Cancel pressed") << "GetSettings"
                                                      << "cancel";
        QTest::newRow("active connections, Cancel pressed") << "Get"
                                                            << "cancel";
    }
    void cancelWhileACallWaits() {
        QFETCH(QString, slow);
        QFETCH(QString, action);
        constexpr int AnswerMs = 3000;
        Rig r;
        QVERIFY(r.ready());
        TrayControllerFixture tray;
        r.standIn.delays[slow] = AnswerMs;
        // As the program wires them: its end cancels the dial of the check under way.
        QObject::connect(&tray.controller, &TrayController::dialCancelRequested, &r.link,
                         &DialUpLink::dialUpCancel);
        QObject::connect(&tray.controller, &TrayController::hangUpOwnConnectionRequested, &r.link,
                         &DialUpLink::hangUpOwnConnection);
        tray.activity.setCheckRunning(true);

        bool menuOpened = false;
        qint64 actedAt = -1;
        QTimer act;
        act.setInterval(20);
        QObject::connect(&act, &QTimer::timeout, [&] {
            if (r.watch.paintedAt < 0 || !r.standIn.calls.contains(slow))
                return; // not yet painted, or the slow call not yet asked
            act.stop();
            Q_EMIT tray.host->menuRequested(QPoint(5, 5));
            menuOpened = tray.controller.menu().isVisible();
            tray.controller.menu().hide();
            actedAt = r.clock.elapsed();
            if (action == "cancel")
                QTest::mouseClick(r.dialog.findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
            else if (action == "hang up")
                r.link.dialUpHangUp();
            else
                tray.controller.ending();
        });
        act.start();

        QCOMPARE(r.dial(), "Operation has been canceled");
        const qint64 endedAt = r.clock.elapsed();
        QVERIFY(actedAt >= 0);
        QVERIFY2(r.watch.paintedAt >= 0 && r.watch.paintedAt < actedAt, "painted while the call waited");
        QVERIFY(menuOpened);
        QCOMPARE(r.standIn.lateAnswers, 0); // all of it before NetworkManager answered
        QVERIFY2(endedAt - actedAt < 100,
                 qPrintable(QString("dial ended %1 ms after").arg(endedAt - actedAt)));
        if (slow == "ActivateConnection") {
            QVERIFY(!r.dialog.isVisible());
            QVERIFY2(r.watch.hiddenAt - actedAt < 100, "dialog closed at once");
            // NetworkManager started the attempt after all: it is not left running.
            QVERIFY(QTest::qWaitFor([&] { return !r.standIn.deactivated.isEmpty(); }, 10000));
            QCOMPARE(r.standIn.deactivated, QStringList{ActivePath});
        } else {
            QVERIFY(!r.standIn.calls.contains("ActivateConnection"));
        }
        QVERIFY(!r.link.linkUp());
        tray.activity.setCheckRunning(false);
    }

    // A call that never answers ends the dial by its limit, with its own text;
    // the dialog closes and no attempt is left running.
    void callNeverAnswers_data() {
        QTest::addColumn<QString>("silent");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("limitMs");
        QTest::newRow("activation: the dial's time-out") << "ActivateConnection"
                                                         << "Operation timed out" << 1000;
        QTest::newRow("profile list: the call's limit") << "GetSettings"
                                                        << "NetworkManager did not answer in time" << 300;
    }
    void callNeverAnswers() {
        QFETCH(QString, silent);
        QFETCH(QString, failure);
        QFETCH(int, limitMs);
        Rig r;
        QVERIFY(r.ready());
        r.link.timeOut = 1;
        r.platform.setCallTimeout(300);
        r.standIn.delays[silent] = NetworkManagerStandIn::Never;

        QCOMPARE(r.dial(), failure);
        const qint64 endedAt = r.clock.elapsed();
        // Qt's coarse timers may fire up to 5 % early.
        QVERIFY2(endedAt >= limitMs * 9 / 10 && endedAt < limitMs + 1000,
                 qPrintable(QString::number(endedAt)));
        QVERIFY(r.watch.paintedAt >= 0);
        QVERIFY(!r.dialog.isVisible());
        QVERIFY(!r.link.linkUp());
        QVERIFY(!r.standIn.calls.contains("DeactivateConnection")); // nothing was started
    }
};

QTEST_MAIN(TestSlowNetworkManager)
#include "test_slownetworkmanager.moc"
