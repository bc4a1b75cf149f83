// SPDX-License-Identifier: MIT
// The tray icon as a StatusNotifierItem, seen from a host: a stand-in
// watcher (another process on the private session bus) and a probe on a
// connection of its own that calls the item as a tray host does.
#include "app/DBusMenuExporter.h"
#include "app/StatusNotifierItem.h"
#include "app/StatusNotifierTrayHost.h"
#include "app/TrayController.h"
#include "app/TrayDBusTypes.h"
#include "app/TrayIcon.h"
#include "app/TrayMenu.h"
#include "app/XEmbedTrayHost.h"
#include "core/Looks.h"
#include "core/Version.h"
#include "tests/support/Fakes.h"
#include "tests/support/FakeStepTimer.h"
#include "tests/support/TrayControllerFixture.h"

#include <QAction>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QtTest>

// Turns a D-Bus signal into a Qt one a spy can wait for.
class SignalCounter : public QObject {
    Q_OBJECT
public Q_SLOTS:
    // Takes no arguments, so it can be connected to a D-Bus signal whatever that signal carries.
    void count() { Q_EMIT arrived(); }
Q_SIGNALS:
    void arrived();
};

// Collects the menu's ItemsPropertiesUpdated signals.
class MenuUpdates : public QObject {
    Q_OBJECT
public Q_SLOTS:
    // Takes the raw message and decodes its first argument, the changed items. Lists from several
    // signals are joined in order of arrival, so a change split over two signals is not lost.
    void updated(const QDBusMessage& message) {
        updates << qdbus_cast<DBusMenuItemPropertiesList>(message.arguments().value(0));
        Q_EMIT arrived();
    }
Q_SIGNALS:
    void arrived();

public:
    DBusMenuItemPropertiesList updates;
};

namespace {
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");

// The stand-in watcher: a process owning org.kde.StatusNotifierWatcher that
// reports a host and prints each registration.
class StandInWatcher {
public:
    // The script's error output goes straight to the test's own, so its failures can be read
    // there. Standard output stays apart for lines().
    StandInWatcher() { m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel); }
    ~StandInWatcher() { stop(); }
    // Returns true once the script has printed "ready". The collected output is emptied first: on
    // a restart, a "ready" or "registered" line of the previous run would otherwise satisfy a wait
    // at once.
    bool start(const QStringList& options = {}) {
        m_output.clear();
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral(ORLNTF_SNI_STAND_IN), QStringLiteral("watcher")} +
                            options);
        return waitForLine(QStringLiteral("ready"));
    }
    // Does nothing when the process has already ended, so a test may stop the watcher itself and
    // leave the destructor to call this again.
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        // The watcher needs nothing from this process to end.
        m_process.waitForFinished(10000);
    }
    // Waits (running the event loop, so the item can answer) for a line.
    bool waitForLine(const QString& line, int ms = 10000) {
        // Looks through everything printed since start(), so a line that came before the call is
        // found too. The line must match as a whole.
        QElapsedTimer t;
        t.start();
        while (!lines().contains(line)) {
            if (t.elapsed() > ms || m_process.state() == QProcess::NotRunning)
                return false;
            // Each turn waits 200 ms at most, so the time limit and an ended process are noticed
            // even when no output comes. The call can therefore last slightly longer than ms.
            QSignalSpy spy(&m_process, &QProcess::readyReadStandardOutput);
            spy.wait(200);
        }
        return true;
    }
    QStringList lines() {
        // The bytes are gathered and decoded from the beginning each time, so a line that arrives
        // in two reads is whole on the next call. Until then its first part stands as the last
        // entry.
        m_output += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

// A tray host's calls, from a connection of their own.
class Probe {
public:
    // The named connection has its own address on the bus, apart from the one the item uses. Qt
    // hands out the same connection again for a name in use, so only one Probe should exist at a
    // time; the destructor frees the name for the next test. The types must be registered before
    // any reply is cast to them.
    Probe() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("probe"))) {
        registerTrayDBusTypes();
    }
    ~Probe() { QDBusConnection::disconnectFromBus(QStringLiteral("probe")); }

    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(service(), path, interface, method);
        m.setArguments(args);
        return wait(m_bus.asyncCall(m, 10000));
    }
    // Sends the calls one after the other without waiting between them, as a
    // host does for the presses of one double click.
    void callRepeatedly(const QString& path, const QString& interface, const QString& method,
                        const QVariantList& args, int times) {
        QDBusMessage m = QDBusMessage::createMethodCall(service(), path, interface, method);
        m.setArguments(args);
        QList<QDBusPendingCall> pending;
        for (int i = 0; i < times; ++i)
            pending << m_bus.asyncCall(m, 10000);
        for (const QDBusPendingCall& call : pending)
            wait(call);
    }
    QVariant property(const QString& name) {
        const QDBusMessage reply = call(QString::fromLatin1(StatusNotifierItem::ItemPath),
                                        QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {ItemInterface, name});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    SniPixmapList pixmaps() { return qdbus_cast<SniPixmapList>(property(QStringLiteral("IconPixmap"))); }
    SniToolTip toolTip() { return qdbus_cast<SniToolTip>(property(QStringLiteral("ToolTip"))); }
    QList<DBusMenuLayoutItem> menu() {
        call(QString::fromLatin1(StatusNotifierItem::MenuPath), MenuInterface, QStringLiteral("AboutToShow"),
             {0});
        const QDBusMessage reply = call(QString::fromLatin1(StatusNotifierItem::MenuPath), MenuInterface,
                                        QStringLiteral("GetLayout"), {0, -1, QStringList()});
        const auto root = qdbus_cast<DBusMenuLayoutItem>(reply.arguments().value(1));
        QList<DBusMenuLayoutItem> items;
        for (const QVariant& child : root.children)
            items << qdbus_cast<DBusMenuLayoutItem>(child);
        return items;
    }
    void menuEvent(int id, const QString& event) {
        call(QString::fromLatin1(StatusNotifierItem::MenuPath), MenuInterface, QStringLiteral("Event"),
             {id, event, QVariant::fromValue(QDBusVariant(QString())), 0u});
    }
    // Waits for the item's signal (NewIcon, NewToolTip).
    bool waitForSignal(const char* name, int ms = 5000) {
        SignalCounter counter;
        m_bus.connect(service(), QString::fromLatin1(StatusNotifierItem::ItemPath), ItemInterface,
                      QString::fromLatin1(name), &counter, SLOT(count()));
        QSignalSpy spy(&counter, &SignalCounter::arrived);
        const bool got = spy.wait(ms);
        m_bus.disconnect(service(), QString::fromLatin1(StatusNotifierItem::ItemPath), ItemInterface,
                         QString::fromLatin1(name), &counter, SLOT(count()));
        return got;
    }

    // Runs what, then waits for the item's signal.
    template <typename F> bool signalAfter(const char* name, F what) {
        SignalCounter counter;
        const QString path = QString::fromLatin1(StatusNotifierItem::ItemPath);
        m_bus.connect(service(), path, ItemInterface, QString::fromLatin1(name), &counter, SLOT(count()));
        QSignalSpy spy(&counter, &SignalCounter::arrived);
        what();
        const bool got = spy.wait(5000);
        m_bus.disconnect(service(), path, ItemInterface, QString::fromLatin1(name), &counter, SLOT(count()));
        return got;
    }

    // Runs what, then waits for the menu's ItemsPropertiesUpdated.
    template <typename F> bool waitForMenuUpdate(F what, DBusMenuItemPropertiesList& updates) {
        MenuUpdates receiver;
        const QString path = QString::fromLatin1(StatusNotifierItem::MenuPath);
        // The receiver is connected before the action runs, since the signal may come as part of
        // it.
        m_bus.connect(service(), path, MenuInterface, QStringLiteral("ItemsPropertiesUpdated"), &receiver,
                      SLOT(updated(QDBusMessage)));
        what();
        QSignalSpy spy(&receiver, &MenuUpdates::arrived);
        // The action may run the event loop itself, as menu() does while waiting for its replies.
        // The signal can then arrive before the spy exists, and waiting for another would time
        // out, so the receiver's list is checked first.
        const bool got = !receiver.updates.isEmpty() || spy.wait(5000);
        m_bus.disconnect(service(), path, MenuInterface, QStringLiteral("ItemsPropertiesUpdated"), &receiver,
                         SLOT(updated(QDBusMessage)));
        updates = receiver.updates;
        return got;
    }

    static QString service() {
        // The item lives in this test process, so its name carries the test's own process id: for
        // process 4242 it is "org.kde.StatusNotifierItem-4242-1".
        return QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
    }

private:
    static QDBusMessage wait(QDBusPendingCall pending) {
        QDBusPendingCallWatcher watcher(pending);
        // The second call of callTwice() may have been answered while the first was waited for;
        // then there is nothing left to wait for.
        if (!watcher.isFinished()) {
            QSignalSpy spy(&watcher, &QDBusPendingCallWatcher::finished);
            spy.wait(10000);
        }
        return watcher.reply();
    }

    QDBusConnection m_bus;
};

// The tray controller with what it asks for recorded, its icon in the real
// trays: the StatusNotifierItem one (its single click waiting on a fake timer)
// and the XEmbed one.
struct Rig : TrayControllerFixture {
    Rig() : Rig(new FakeStepTimer) {}
    ~Rig() { controller.menu().hide(); }
    // The item is on the bus, the XEmbed icon hidden; or the other way round.
    bool itemShown() const {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(Probe::service());
    }
    bool xembedShown() const {
        const auto* icon = tray.findChild<QSystemTrayIcon*>();
        return icon && icon->isVisible();
    }
    bool waitForItem() {
        return QTest::qWaitFor([&] { return itemShown() && !xembedShown(); }, 10000);
    }
    bool waitForXEmbed() {
        return QTest::qWaitFor([&] { return xembedShown() && !itemShown(); }, 10000);
    }
    FakeStepTimer& clickWait;

private:
    explicit Rig(FakeStepTimer* itemClickWait)
        : TrayControllerFixture(trays(itemClickWait)), clickWait(*itemClickWait) {
        TrayController* f = &controller;
        QObject::connect(f, &TrayController::showMailWindowRequested, record("ShowMail"));
        QObject::connect(f, &TrayController::hideMailWindowRequested, record("HideMail"));
        QObject::connect(f, &TrayController::showOptionsRequested, record("ShowOptions"));
        QObject::connect(f, &TrayController::checkRequested, record("Check"));
        QObject::connect(f, &TrayController::checkNowRequested, record("ManualCheck"));
        QObject::connect(f, &TrayController::bringToFrontRequested, record("Front"));
    }
    static std::vector<std::unique_ptr<TrayHost>> trays(FakeStepTimer* itemClickWait) {
        std::vector<std::unique_ptr<TrayHost>> hosts;
        hosts.push_back(std::make_unique<StatusNotifierTrayHost>(
            QDBusConnection::sessionBus(),
            TrayHost::Timers{std::unique_ptr<StepTimer>(itemClickWait), std::make_unique<FakeStepTimer>()}));
        hosts.push_back(std::make_unique<XEmbedTrayHost>());
        return hosts;
    }
};

SniPixmapList expectedPixmaps(const QString& picture) {
    return sniPixmaps(TrayHost::picture(picture));
}

// Compares entry by entry, so the order of the sizes counts. Two empty lists are equal.
bool samePixmaps(const SniPixmapList& a, const SniPixmapList& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].width != b[i].width || a[i].height != b[i].height || a[i].bytes != b[i].bytes)
            return false;
    return true;
}

// Which of the named pictures the item shows now.
QString shownPicture(Probe& probe, const QStringList& candidates) {
    // Reads the icon once for all comparisons; an animation that moves on meanwhile cannot mix two
    // frames.
    const SniPixmapList shown = probe.pixmaps();
    for (const QString& c : candidates)
        if (samePixmaps(shown, expectedPixmaps(c)))
            return c;
    // Matches no expected frame name, so an unknown picture fails the comparison and shows up in
    // its message.
    return QStringLiteral("(other)");
}
} // namespace

class TestStatusNotifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus (tests/isolate.sh)");
        // The desktop's double-click interval must leave room for two calls.
        QVERIFY(QGuiApplication::styleHints()->mouseDoubleClickInterval() >= 100);
    }

    void registersWithTheWatcher() {
        StandInWatcher watcher;
        QVERIFY(watcher.start());
        Rig r;
        QVERIFY(
            watcher.waitForLine(QStringLiteral("registered %1 /StatusNotifierItem").arg(Probe::service())));
        QVERIFY(r.waitForItem());
        Probe probe;
        QCOMPARE(probe.property("Title").toString(), QString("ORLNTF"));
        QCOMPARE(probe.property("Id").toString(), QString("ORLNTF"));
        QCOMPARE(probe.property("Status").toString(), QString("Active"));
        QCOMPARE(probe.property("ItemIsMenu").toBool(), false);
        QCOMPARE(probe.property("Menu").value<QDBusObjectPath>().path(), QString("/MenuBar"));
        QCOMPARE(probe.toolTip().title, ProgramTitle);
        // A screen reader hears the hint, whichever picture shows.
        QCOMPARE(probe.property("IconAccessibleDesc").toString(), ProgramTitle);
        QCOMPARE(probe.property("AttentionAccessibleDesc").toString(), ProgramTitle);
        // One icon only: the XEmbed side stays hidden.
        QVERIFY(!r.xembedShown());
    }

    void iconFollowsTheLooks_data() {
        QTest::addColumn<QString>("look");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<QString>("status");
        QTest::newRow("checking") << "checking" << QStringList{"EICON", "FICON"} << "Active";
        QTest::newRow("3 new") << "new3" << QStringList{"DICON", "IICON"} << "NeedsAttention";
        QTest::newRow("12 new") << "new12" << QStringList{"DICON", "PICON"} << "NeedsAttention";
        QTest::newRow("no mail") << "none" << QStringList{"RICON"} << "Active";
        QTest::newRow("failed") << "failed" << QStringList{"SICON"} << "Active";
        QTest::newRow("idle") << "idle" << QStringList{"DICON"} << "Active";
    }
    // Every frame of the look reaches the host, each announced by NewIcon.
    void iconFollowsTheLooks() {
        QFETCH(QString, look);
        QFETCH(QStringList, frames);
        QFETCH(QString, status);
        StandInWatcher watcher;
        QVERIFY(watcher.start());
        Rig r;
        QVERIFY(r.waitForItem());
        r.controller.onFirstShow();
        if (look == "idle")
            checkingLook(r.tray); // something else first, so the idle look is a change
        Probe probe;
        if (look == "checking")
            checkingLook(r.tray);
        else if (look == "new3")
            newMailLook(r.tray, 3);
        else if (look == "new12")
            newMailLook(r.tray, 12);
        else if (look == "none")
            noMailLook(r.tray);
        else if (look == "failed")
            failedLook(r.tray);
        else
            idleLook(r.tray);
        const QStringList all{"DICON", "EICON", "FICON", "IICON", "PICON", "RICON", "SICON"};
        // The pictures must tell the frames apart.
        for (qsizetype i = 1; i < all.size(); ++i)
            QVERIFY(!samePixmaps(expectedPixmaps(all[i - 1]), expectedPixmaps(all[i])));
        QSet<QString> seen{shownPicture(probe, all)};
        QElapsedTimer t;
        t.start();
        while (seen.size() < frames.size() && t.elapsed() < 5000) {
            if (probe.waitForSignal("NewIcon", 2000))
                seen << shownPicture(probe, all);
        }
        QCOMPARE(seen, QSet<QString>(frames.begin(), frames.end()));
        QCOMPARE(probe.property("Status").toString(), status);
        if (status == "NeedsAttention") {
            // The attention picture is the picture shown (held still here).
            r.tray.setInterval(60000);
            QTRY_VERIFY_WITH_TIMEOUT(samePixmaps(probe.pixmaps(), expectedPixmaps("DICON")), 5000);
            QVERIFY(samePixmaps(qdbus_cast<SniPixmapList>(probe.property("AttentionIconPixmap")),
                                expectedPixmaps("DICON")));
            // Shown again, the list is seen: the item no longer asks for attention.
            QVERIFY(probe.signalAfter("NewStatus", [&] { idleLook(r.tray); }));
            QCOMPARE(probe.property("Status").toString(), QString("Active"));
        }
    }

    void toolTipCarriesTheHint() {
        StandInWatcher watcher;
        QVERIFY(watcher.start());
        Rig r;
        QVERIFY(r.waitForItem());
        Probe probe;
        const QString hint = "Double click to view 3 new mail at 10:11:12 " + QString(40, QLatin1Char('x'));
        r.tray.setHint(hint);
        QVERIFY(probe.waitForSignal("NewToolTip") || probe.toolTip().title == hint.left(63));
        QCOMPARE(probe.toolTip().title, hint.left(63));
    }

    // Activate is the double click's command, run at once and once per
    // gesture however many calls the host sends for it; the program's own menu
    // does not open.
    void activate_data() {
        QTest::addColumn<int>("calls");
        QTest::addColumn<bool>("listReady");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("one: the new-mail window") << 1 << true << QStringList{"Front", "ShowMail"};
        QTest::newRow("two quick: the new-mail window once") << 2 << true << QStringList{"Front", "ShowMail"};
        QTest::newRow("three quick, no list: one check")
            << 3 << false << QStringList{"HideMail", "ManualCheck"};
    }
    void activate() {
        QFETCH(int, calls);
        QFETCH(bool, listReady);
        QFETCH(QStringList, links);
        StandInWatcher watcher;
        QVERIFY(watcher.start());
        Rig r;
        QVERIFY(r.waitForItem());
        r.options.doubleClickChecks = true;
        r.outcome.setListReady(listReady);
        Probe probe;
        QSignalSpy shown(&r.controller.menu(), &QMenu::aboutToShow);
        probe.callRepeatedly(QString::fromLatin1(StatusNotifierItem::ItemPath), ItemInterface, "Activate",
                             {0, 0}, calls);
        QVERIFY(!r.clickWait.running);
        QCOMPARE(r.calls, links);
        QCOMPARE(shown.size(), 0);
    }

    // The host cannot say where the icon is, so a click on it stops the
    // new-mail sound; so do the middle button and a right click the host hands
    // to the program.
    void clickStopsTheSound_data() {
        QTest::addColumn<QString>("method");
        QTest::newRow("Activate") << "Activate";
        QTest::newRow("SecondaryActivate") << "SecondaryActivate";
        QTest::newRow("ContextMenu") << "ContextMenu";
    }
    void clickStopsTheSound() {
        QFETCH(QString, method);
        StandInWatcher watcher;
        QVERIFY(watcher.start());
        Rig r;
        QVERIFY(r.waitForItem());
        r.sound.playNewMailSound("/x.wav", true);
        r.tray.setPointerWatch(true);
        Probe probe;
        probe.call(QString::fromLatin1(StatusNotifierItem::ItemPath), ItemInterface, method, {20, 30});
        QCOMPARE(r.sound.calls.last(), QString("stop"));
        QVERIFY(!r.sound.playing());
        if (method == "ContextMenu") {
            // The program's own menu, where the host said.
            QVERIFY(r.controller.menu().isVisible());
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            QCOMPARE(r.controller.menu().pos(),
                     trayMenuPosition(QPoint(20, 30), r.controller.menu().sizeHint(), screen));
        }
        if (method == "SecondaryActivate") {
            // The middle button does nothing else, and nothing once the sound is off.
            QVERIFY(!r.controller.menu().isVisible());
            QCOMPARE(r.calls, QStringList{});
            const qsizetype soundCalls = r.sound.calls.size();
            probe.call(QString::fromLatin1(StatusNotifierItem::ItemPath), ItemInterface, method, {20, 30});
            QCOMPARE(r.sound.calls.size(), soundCalls);
            QVERIFY(!r.controller.menu().isVisible());
            QCOMPARE(r.calls, QStringList{});
        }
    }

    void exportedMenu() {
        StandInWatcher watcher;
        QVERIFY(watcher.start());
        Rig r;
        QVERIFY(r.waitForItem());
        Probe probe;
        QList<DBusMenuLayoutItem> items = probe.menu();
        QStringList labels;
        QList<bool> enabled;
        for (const DBusMenuLayoutItem& item : items) {
            labels << item.properties.value("label").toString();
            enabled << item.properties.value("enabled").toBool();
            const QImage picture = QImage::fromData(item.properties.value("icon-data").toByteArray(), "PNG");
            QCOMPARE(picture.size(), QSize(16, 16));
        }
        QCOMPARE(labels, (QStringList{" Check WebMail", " Options", " View Message Header",
                                      " Visit Our Web-Site", " Exit ORLNTF"}));
        QCOMPARE(enabled, (QList<bool>{true, true, false, true, true}));

        // The host's AboutToShow brings the states up to date, as opening the
        // program's own menu does, and the change is announced.
        r.outcome.setTotalNewCount(2);
        DBusMenuItemPropertiesList updates;
        QVERIFY(probe.waitForMenuUpdate([&] { items = probe.menu(); }, updates));
        QCOMPARE(items.at(2).properties.value("enabled").toBool(), true);
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates.at(0).id, items.at(2).id);
        QCOMPARE(updates.at(0).properties.value("enabled").toBool(), true);

        // Choosing " Check WebMail" checks now, once the host has its answer.
        probe.menuEvent(items.at(0).id, "clicked");
        QTRY_COMPARE_WITH_TIMEOUT(r.calls, QStringList{"ManualCheck"}, 5000);
        // A disabled item does nothing.
        r.outcome.setTotalNewCount(0);
        items = probe.menu();
        probe.menuEvent(items.at(2).id, "clicked");
        QTest::qWait(50);
        QCOMPARE(r.calls, QStringList{"ManualCheck"});
    }

    // A watcher whose host comes later (the panel starts after the session's
    // watcher): the XEmbed side until then, the item from then on.
    void hostComesLater() {
        StandInWatcher watcher;
        QVERIFY(watcher.start({"--host-after", "1000"}));
        Rig r;
        QVERIFY(r.waitForXEmbed());
        QVERIFY(watcher.waitForLine("host registered"));
        QVERIFY(
            watcher.waitForLine(QStringLiteral("registered %1 /StatusNotifierItem").arg(Probe::service())));
        QVERIFY(r.waitForItem());
        QVERIFY(!r.xembedShown());
        const QStringList registrations = watcher.lines().filter(QRegularExpression("^registered "));
        QCOMPARE(registrations.size(), 1);
    }

    // A program started before the panel, then a panel that restarts and one
    // that goes away: each tray gets the icon with its current look and hint.
    void followsTheWatcher() {
        Rig r;
        QVERIFY(r.waitForXEmbed());
        QVERIFY(r.xembedShown());
        r.controller.onFirstShow();
        newMailLook(r.tray, 12);
        r.tray.setInterval(60000); // hold the first frame still
        r.tray.setHint("Double click to view 12 new mail at 10:11:12");

        StandInWatcher watcher;
        for (int round = 0; round < 2; ++round) {
            QVERIFY(watcher.start());
            QVERIFY2(watcher.waitForLine(
                         QStringLiteral("registered %1 /StatusNotifierItem").arg(Probe::service())),
                     qPrintable(QStringLiteral("round %1").arg(round)));
            QVERIFY(r.waitForItem());
            QVERIFY(!r.xembedShown());
            Probe probe;
            QCOMPARE(shownPicture(probe, {"DICON", "PICON"}), QString("DICON"));
            QCOMPARE(probe.toolTip().title, QString("Double click to view 12 new mail at 10:11:12"));
            watcher.stop();
            // Without a watcher the icon goes back to the XEmbed side.
            QVERIFY(r.waitForXEmbed());
            QVERIFY(r.xembedShown());
        }
    }
};

QTEST_MAIN(TestStatusNotifier)
#include "test_statusnotifier.moc"
