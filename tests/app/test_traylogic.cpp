// SPDX-License-Identifier: MIT
#include "FakeStepTimer.h"
#include "Looks.h"
#include "TrayLogic.h"

#include <QtTest>

Q_DECLARE_METATYPE(TrayState)

class TestTrayLogic : public QObject {
    Q_OBJECT

    struct Rig {
        FakeStepTimer animation, click, poll;
        TrayLogic tray{animation, click, poll};
        QStringList pictures, hints, events;
        QPoint cursor{500, 500};
        QRect geometry{100, 100, 24, 24};
        Rig() {
            tray.onPicture = [this](const QString& p) { pictures << p; };
            tray.onHint = [this](const QString& h) { hints << h; };
            tray.onClick = [this] { events << "click"; };
            tray.onDblClick = [this] { events << "dblclick"; };
            tray.onMouseEnter = [this] { events << "enter"; };
            tray.cursorPos = [this] { return cursor; };
            tray.iconGeometry = [this] { return geometry; };
            // As the main window's first show leaves it.
            tray.setIcon("DICON");
            tray.setDisabledIcon("DICON");
            tray.setState(TrayState::Enabled);
            pictures.clear();
        }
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
        QTest::newRow("checking") << -1 << QStringList{"EICON", "FICON", "EICON", "FICON"} << 300 << true;
        QTest::newRow("new mail 1") << 1 << QStringList{"DICON", "GICON", "DICON", "GICON"} << 500 << true;
        QTest::newRow("new mail 9") << 9 << QStringList{"DICON", "OICON", "DICON", "OICON"} << 500 << true;
        QTest::newRow("new mail 10") << 10 << QStringList{"DICON", "PICON", "DICON", "PICON"} << 500 << true;
        QTest::newRow("new mail 57") << 57 << QStringList{"DICON", "PICON", "DICON", "PICON"} << 500 << true;
        // A one-picture look stands still: no timer keeps the process busy.
        QTest::newRow("no mail") << -2 << QStringList(4, "RICON") << 1000 << false;
        QTest::newRow("failed") << -3 << QStringList(4, "SICON") << 1000 << false;
    }
    void looks() {
        QFETCH(int, look);
        QFETCH(QStringList, shown);
        QFETCH(int, interval);
        QFETCH(bool, timer);
        Rig r;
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
        QCOMPARE(r.tray.state(), TrayState::Animated);
        QCOMPARE(r.tray.picture(), shown.first()); // the first entry at once
        QCOMPARE(r.animation.running, timer);
        if (timer)
            QCOMPARE(r.animation.interval, interval);
        QCOMPARE(r.steps(3), shown);
        if (!timer)
            QCOMPARE(r.pictures, QStringList{shown.first()}); // set once, never again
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
        QCOMPARE(r.tray.hint(), hint);
        r.tray.setHint(hint); // the same text again is no change
        QCOMPARE(r.hints.size(), 1);
    }

    void clicks_data() {
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("single press, any button") << false << QStringList{"click"};
        // A double click arrives as a press and then the double click.
        QTest::newRow("double click") << true << QStringList{"dblclick"};
    }
    void clicks() {
        QFETCH(bool, doubleClick);
        QFETCH(QStringList, events);
        Rig r;
        r.tray.pressed();
        QCOMPARE(r.click.interval, 400);
        QVERIFY(r.events.isEmpty()); // nothing before the wait has passed
        if (doubleClick)
            r.tray.doubleClicked();
        r.click.fire();
        QCOMPARE(r.events, events);
        r.click.fire(); // the click fires once
        QCOMPARE(r.events, events);
    }

    void pointerWatch() {
        Rig r;
        QVERIFY(!r.poll.running); // nothing is polled while no sound plays
        r.tray.setPointerWatch(true);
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
        r.tray.setPointerWatch(false);
        QVERIFY(!r.poll.running);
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
        r.tray.setPointerWatch(true);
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
        r.tray.setPointerWatch(true);
        r.poll.fire();
        QVERIFY(r.events.isEmpty());
    }

    void noGeometryClickCountsAsEntry() {
        Rig r;
        r.geometry = QRect();
        r.tray.pressed();
        QVERIFY(r.events.isEmpty()); // no sound: only the click, later
        r.tray.setPointerWatch(true);
        r.poll.fire();
        QVERIFY(r.events.isEmpty());
        r.tray.pressed();
        QCOMPARE(r.events, QStringList{"enter"});
    }
};

QTEST_GUILESS_MAIN(TestTrayLogic)
#include "test_traylogic.moc"
