// SPDX-License-Identifier: MIT
// The tray's rules apart from any tray: the looks, the clicks and the pointer
// watch, and where the menu opens.
#include "app/TrayClicks.h"
#include "app/TrayLooks.h"
#include "app/TrayMenu.h"
#include "core/Looks.h"
#include "tests/support/FakeStepTimer.h"

#include <QtTest>

class TestTrayLogic : public QObject {
    Q_OBJECT

    struct Rig : TrayClicks::Platform {
        FakeStepTimer animation, click, poll;
        qint64 now = 0;
        QPoint cursor{500, 500};
        QRect geometry{100, 100, 24, 24};
        TrayLooks tray{animation};
        std::unique_ptr<TrayClicks> clicks;
        QStringList pictures, hints, events;
        explicit Rig(bool locatable = true) {
            makeClicks(locatable);
            QObject::connect(&tray, &TrayLooks::pictureChanged, [this](const QString& p) { pictures << p; });
            QObject::connect(&tray, &TrayLooks::hintChanged, [this](const QString& h) { hints << h; });
            // As the tray controller's first show leaves it.
            tray.setIcon("DICON");
            tray.setDisabledIcon("DICON");
            tray.setState(TrayState::Enabled);
            pictures.clear();
        }
        void makeClicks(bool locatable) {
            clicks = std::make_unique<TrayClicks>(click, poll, *this, locatable);
            QObject::connect(clicks.get(), &TrayClicks::clicked, [this] { events << "click"; });
            QObject::connect(clicks.get(), &TrayClicks::doubleClicked, [this] { events << "dblclick"; });
            QObject::connect(clicks.get(), &TrayClicks::pointerEntered, [this] { events << "enter"; });
        }
        qint64 elapsed() const override { return now; }
        QPoint pointer() const override { return cursor; }
        QRect iconGeometry() const override { return geometry; }
        // The picture shown now and after each of a number of animation steps.
        QStringList steps(int n) {
            QStringList shown{tray.picture()};
            for (int i = 0; i < n; ++i) {
                animation.fire();
                shown << tray.picture();
            }
            return shown;
        }
    };

private Q_SLOTS:
    void looks_data() {
        QTest::addColumn<int>("look"); // -1 checking, -2 no mail, -3 failed, else new mail N
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("interval");
        QTest::addColumn<bool>("timer");
        QTest::addColumn<bool>("attention");
        QTest::newRow("checking") << -1 << QStringList{"EICON", "FICON", "EICON", "FICON"} << 300 << true
                                  << false;
        QTest::newRow("new mail 1") << 1 << QStringList{"DICON", "GICON", "DICON", "GICON"} << 500 << true
                                    << true;
        QTest::newRow("new mail 9") << 9 << QStringList{"DICON", "OICON", "DICON", "OICON"} << 500 << true
                                    << true;
        QTest::newRow("new mail 10") << 10 << QStringList{"DICON", "PICON", "DICON", "PICON"} << 500 << true
                                     << true;
        QTest::newRow("new mail 57") << 57 << QStringList{"DICON", "PICON", "DICON", "PICON"} << 500 << true
                                     << true;
        // A one-picture look stands still: no timer keeps the process busy.
        QTest::newRow("no mail") << -2 << QStringList(4, "RICON") << 1000 << false << false;
        QTest::newRow("failed") << -3 << QStringList(4, "SICON") << 1000 << false << false;
    }
    void looks() {
        QFETCH(int, look);
        QFETCH(QStringList, shown);
        QFETCH(int, interval);
        QFETCH(bool, timer);
        QFETCH(bool, attention);
        Rig r;
        QSignalSpy attentionChanges(&r.tray, &TrayLooks::attentionChanged);
        switch (look) {
        case -1:
            checkingLook(r.tray);
            break;
        case -2:
            noMailLook(r.tray);
            break;
        case -3:
            failedLook(r.tray);
            break;
        default:
            newMailLook(r.tray, look);
        }
        QCOMPARE(r.tray.picture(), shown.first()); // the first entry at once
        QCOMPARE(r.animation.running, timer);
        if (timer)
            QCOMPARE(r.animation.interval, interval);
        QCOMPARE(r.steps(3), shown);
        if (!timer)
            QCOMPARE(r.pictures, QStringList{shown.first()}); // set once, never again
        // Only the new-mail look asks for attention, announced once.
        QCOMPARE(r.tray.needsAttention(), attention);
        QCOMPARE(attentionChanges.size(), attention ? 1 : 0);
        // The next check's look takes it back at once.
        checkingLook(r.tray);
        QVERIFY(!r.tray.needsAttention());
        idleLook(r.tray);
        QVERIFY(!r.animation.running);
        QCOMPARE(r.tray.picture(), QString("DICON"));
    }

    void restarts_data() {
        QTest::addColumn<int>("first");     // look animating before (new-mail count)
        QTest::addColumn<bool>("checking"); // then: the checking look, else the same new-mail look again
        QTest::addColumn<QStringList>("shown");
        // A changed interval restarts at the first entry at once.
        QTest::newRow("checking over new mail") << 3 << true << QStringList{"EICON", "FICON", "EICON"};
        // The same state and interval change nothing: the animation runs on.
        QTest::newRow("same look again") << 3 << false << QStringList{"IICON", "DICON", "IICON"};
    }
    void restarts() {
        QFETCH(int, first);
        QFETCH(bool, checking);
        QFETCH(QStringList, shown);
        Rig r;
        newMailLook(r.tray, first);
        r.animation.fire(); // now on the count picture
        QCOMPARE(r.tray.picture(), QString("IICON"));
        if (checking)
            checkingLook(r.tray);
        else
            newMailLook(r.tray, first);
        QCOMPARE(r.steps(2), shown);
    }

    void namesAreUpperCased() {
        Rig r;
        setAnimatedLook(r.tray, {"eicon", "Ficon"}, 300);
        QCOMPARE(r.steps(1), (QStringList{"EICON", "FICON"}));
        QCOMPARE(r.pictures, (QStringList{"EICON", "FICON"}));
    }

    void sameStateChangesNothing() {
        Rig r;
        r.tray.setState(TrayState::Enabled);
        QVERIFY(r.pictures.isEmpty());
        noMailLook(r.tray);
        r.pictures.clear();
        r.tray.setState(TrayState::Animated);
        r.tray.setInterval(1000);
        QVERIFY(r.pictures.isEmpty());
        QVERIFY(!r.animation.running);
    }

    void hint_data() {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("shown");
        const QString long70 = "Error in checking " + QString(52, 'x');
        QTest::newRow("short") << "You have no mail at 10:00:00"
                               << "You have no mail at 10:00:00";
        QTest::newRow("63") << long70.left(63) << long70.left(63);
        QTest::newRow("70 cut to 63") << long70 << long70.left(63);
    }
    void hint() {
        QFETCH(QString, hint);
        QFETCH(QString, shown);
        Rig r;
        r.tray.setHint(hint);
        QCOMPARE(r.hints, QStringList{shown});
        r.tray.setHint(hint); // the same text again is no change
        QCOMPARE(r.hints.size(), 1);
    }

    void clicks_data() {
        QTest::addColumn<int>("doubleClickInterval"); // the desktop's
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("events");
        // Script steps: "p<ms>" a press of any button at that time, "d<ms>" the
        // platform's own double click report, "w" the single-click wait ends.
        QTest::newRow("one press") << 400 << "p0 w" << QStringList{"click"};
        QTest::newRow("two presses within the interval") << 400 << "p0 p390" << QStringList{"dblclick"};
        // Qt's X11 tray: press, press, then its own double-click report.
        QTest::newRow("two presses and the report") << 400 << "p0 p200 d200 w" << QStringList{"dblclick"};
        QTest::newRow("a press and the report") << 400 << "p0 d200 w" << QStringList{"dblclick"};
        QTest::newRow("second press too late") << 250 << "p0 p300 w" << QStringList{"click"};
        QTest::newRow("two clicks apart") << 400 << "p0 w p900 w" << QStringList{"click", "click"};
        QTest::newRow("slow desktop interval") << 600 << "p0 p550" << QStringList{"dblclick"};
        QTest::newRow("third press") << 400 << "p0 p100 p200 w" << QStringList{"dblclick", "click"};
    }
    void clicks() {
        QFETCH(int, doubleClickInterval);
        QFETCH(QString, script);
        QFETCH(QStringList, events);
        Rig r;
        r.clicks->setDoubleClickInterval(doubleClickInterval);
        for (const QString& step : script.split(' ')) {
            r.now = step.mid(1).toLongLong();
            if (step.startsWith('p')) {
                r.clicks->pressed();
                if (r.click.running) // the single click waits as long as a double click may take
                    QCOMPARE(r.click.interval, qMax(400, doubleClickInterval));
            } else if (step.startsWith('d')) {
                r.clicks->doublePressed();
            } else {
                r.click.fire();
            }
        }
        r.click.fire(); // a click fires once
        QCOMPARE(r.events, events);
    }

    // What each StatusNotifierItem host sends for one double click, and for
    // gestures apart: every Activate the gesture sends after the first is
    // absorbed, so it runs the primary command once.
    void activations_data() {
        QTest::addColumn<int>("doubleClickInterval");
        QTest::addColumn<QString>("script"); // "a<ms>": an Activate at that time
        QTest::addColumn<int>("commands");
        QTest::newRow("KDE, Xfce, LXQt: one per press") << 400 << "a0 a120" << 1;
        // The third 35 us after the second: the same millisecond.
        QTest::newRow("waybar: one per press and one per double press") << 400 << "a0 a120 a120" << 1;
        QTest::newRow("GNOME: one per double click") << 400 << "a0" << 1;
        QTest::newRow("two double clicks apart") << 400 << "a0 a120 a900 a1020" << 2;
        QTest::newRow("GNOME: two double clicks apart") << 400 << "a0 a500" << 2;
        // The interval runs from the Activate that ran the command, not from the last one.
        QTest::newRow("a press chain is no one gesture") << 400 << "a0 a300 a600" << 2;
        QTest::newRow("right at the interval") << 400 << "a0 a400" << 1;
        QTest::newRow("slow desktop interval") << 700 << "a0 a650" << 1;
        QTest::newRow("quick desktop interval") << 100 << "a0 a120" << 2;
    }
    void activations() {
        QFETCH(int, doubleClickInterval);
        QFETCH(QString, script);
        QFETCH(int, commands);
        Rig r(false);
        r.clicks->setDoubleClickInterval(doubleClickInterval);
        for (const QString& step : script.split(' ')) {
            r.now = step.mid(1).toLongLong();
            r.clicks->activated();
            // No single click waits: the host's own menu is the menu there.
            QVERIFY(!r.click.running);
        }
        QCOMPARE(r.events, QStringList(commands, "dblclick"));
    }

    // While the sound plays, each Activate is also the pointer's arrival.
    void activationStopsTheSound() {
        Rig r(false);
        r.geometry = {};
        r.clicks->setPointerWatch(true);
        r.clicks->activated();
        r.now = 120;
        r.clicks->activated();
        QCOMPARE(r.events, (QStringList{"enter", "dblclick", "enter"}));
    }

    void menuPosition_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QPoint>("position");
        const QRect full(0, 0, 1920, 1080);
        // The menu is 200 x 150.
        QTest::newRow("middle") << full << QPoint(960, 540) << QPoint(955, 540);
        QTest::newRow("top left corner") << full << QPoint(0, 0) << QPoint(0, 0);
        QTest::newRow("left edge") << full << QPoint(2, 540) << QPoint(0, 540);
        QTest::newRow("top edge") << full << QPoint(960, 0) << QPoint(955, 0);
        QTest::newRow("top right corner") << full << QPoint(1919, 0) << QPoint(1719, 0);
        QTest::newRow("right edge") << full << QPoint(1900, 540) << QPoint(1700, 540);
        QTest::newRow("bottom right corner") << full << QPoint(1919, 1079) << QPoint(1719, 929);
        QTest::newRow("bottom edge") << full << QPoint(960, 1079) << QPoint(955, 929);
        QTest::newRow("bottom left corner") << full << QPoint(0, 1079) << QPoint(0, 929);
        // The tray on a panel outside the work area.
        QTest::newRow("panel below the work area")
            << QRect(0, 0, 1920, 1040) << QPoint(1900, 1060) << QPoint(1700, 890);
        QTest::newRow("panel above the work area")
            << QRect(0, 24, 1920, 1056) << QPoint(1900, 10) << QPoint(1700, 24);
        QTest::newRow("second screen, bottom right")
            << QRect(1920, 0, 1280, 1024) << QPoint(3199, 1023) << QPoint(2999, 873);
        // No room above or below: beside the pointer instead.
        QTest::newRow("screen lower than the menu")
            << QRect(0, 0, 800, 100) << QPoint(400, 50) << QPoint(200, 0);
    }
    // The menu stays on the screen and the pointer never rests on one of its
    // rows: at most on its top frame, where a second click chooses nothing.
    void menuPosition() {
        QFETCH(QRect, screen);
        QFETCH(QPoint, pointer);
        QFETCH(QPoint, position);
        const QSize menu(200, 150);
        const QPoint at = trayMenuPosition(pointer, menu, screen);
        QCOMPARE(at, position);
        const QRect placed(at, menu);
        if (menu.height() <= screen.height())
            QVERIFY(screen.contains(placed));
        QVERIFY(!placed.adjusted(0, 1, 0, 0).contains(pointer));
    }

    void pointerWatch() {
        Rig r;
        QVERIFY(!r.poll.running); // nothing is polled while no sound plays
        r.clicks->setPointerWatch(true);
        QVERIFY(r.poll.running);
        QCOMPARE(r.poll.interval, 70);
        r.poll.fire();
        QVERIFY(r.events.isEmpty());
        r.cursor = {110, 110}; // onto the icon
        r.poll.fire();
        QCOMPARE(r.events, QStringList{"enter"});
        r.cursor = {112, 111}; // moving over it is no new entry
        r.poll.fire();
        QCOMPARE(r.events.size(), 1);
        r.clicks->setPointerWatch(false);
        QVERIFY(!r.poll.running);
    }

    // Where the icon cannot be located the pointer is not polled (no wake-ups
    // while the sound loops); a click there counts as the pointer arriving.
    void unlocatedIconIsNotPolled() {
        Rig r(false);
        r.geometry = QRect();
        r.clicks->setPointerWatch(true);
        QVERIFY(!r.poll.running);
        r.clicks->pressed();
        QCOMPARE(r.events, QStringList{"enter"});
        r.clicks->clickedWhereUnlocated(); // a request for the menu
        QCOMPARE(r.events, (QStringList{"enter", "enter"}));
        r.clicks->setPointerWatch(false);
        r.clicks->clickedWhereUnlocated();
        QCOMPARE(r.events.size(), 2);
    }

    void away_data() {
        QTest::addColumn<QPoint>("last"); // where it last was over the icon
        QTest::addColumn<QPoint>("outside");
        QTest::addColumn<bool>("enterAgain");
        // The icon is (100,100)..(123,123); the pointer leaves past its right or bottom edge.
        QTest::newRow("2 px sideways is still there") << QPoint(123, 110) << QPoint(125, 110) << false;
        QTest::newRow("3 px sideways is away") << QPoint(123, 110) << QPoint(126, 110) << true;
        QTest::newRow("2 px down is still there") << QPoint(110, 123) << QPoint(110, 125) << false;
        QTest::newRow("3 px down is away") << QPoint(110, 123) << QPoint(110, 126) << true;
    }
    void away() {
        QFETCH(QPoint, last);
        QFETCH(QPoint, outside);
        QFETCH(bool, enterAgain);
        Rig r;
        r.clicks->setPointerWatch(true);
        r.cursor = last;
        r.poll.fire();
        r.cursor = outside;
        r.poll.fire();
        r.cursor = last;
        r.poll.fire();
        QCOMPARE(r.events.count("enter"), enterAgain ? 2 : 1);
    }

    void restingPointerIsNoEntry() {
        Rig r;
        r.cursor = {110, 110};
        r.clicks->setPointerWatch(true);
        r.poll.fire();
        QVERIFY(r.events.isEmpty());
    }

    void noGeometryClickCountsAsEntry() {
        Rig r;
        r.geometry = QRect();
        r.clicks->pressed();
        QVERIFY(r.events.isEmpty()); // no sound: only the click, later
        r.click.fire();
        r.events.clear();
        r.clicks->setPointerWatch(true);
        r.poll.fire();
        QVERIFY(r.events.isEmpty());
        r.clicks->pressed();
        QCOMPARE(r.events, QStringList{"enter"});
    }
};

QTEST_GUILESS_MAIN(TestTrayLogic)
#include "test_traylogic.moc"
