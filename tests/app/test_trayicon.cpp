// SPDX-License-Identifier: MIT
// The tray icon over fake trays: which tray shows it, what each tray is given
// to show, and the gestures of the tray showing it.
#include "app/TrayIcon.h"
#include "core/Looks.h"
#include "tests/support/FakeTrayHost.h"

#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

class TestTrayIcon : public QObject {
    Q_OBJECT

    // The icon in two fake trays, the first preferred.
    struct Rig {
        FakeTrayHost* first = nullptr;
        FakeTrayHost* second = nullptr;
        std::unique_ptr<TrayIcon> tray;
        Rig() {
            auto a = std::make_unique<FakeTrayHost>();
            auto b = std::make_unique<FakeTrayHost>();
            first = a.get();
            second = b.get();
            std::vector<std::unique_ptr<TrayHost>> hosts;
            hosts.push_back(std::move(a));
            hosts.push_back(std::move(b));
            tray = std::make_unique<TrayIcon>(std::move(hosts));
        }
        // "first", "second" or "none": the trays showing the icon.
        QString shown() const {
            QStringList names;
            if (first->shown)
                names << "first";
            if (second->shown)
                names << "second";
            return names.isEmpty() ? "none" : names.join(',');
        }
    };

private Q_SLOTS:
    void chooses_data() {
        QTest::addColumn<int>("firstState"); // 0 not answered yet, 1 absent, 2 there
        QTest::addColumn<int>("secondState");
        QTest::addColumn<QString>("shown");
        QTest::newRow("both there") << 2 << 2 << "first";
        QTest::newRow("first absent") << 1 << 2 << "second";
        QTest::newRow("first not answered yet") << 0 << 2 << "none";
        QTest::newRow("none there") << 1 << 1 << "none";
        QTest::newRow("second not answered yet") << 2 << 0 << "first";
    }
    void chooses() {
        QFETCH(int, firstState);
        QFETCH(int, secondState);
        QFETCH(QString, shown);
        Rig r;
        r.first->setThere(firstState > 0, firstState == 2);
        r.second->setThere(secondState > 0, secondState == 2);
        QCOMPARE(r.shown(), "none"); // not before the icon is put in a tray
        r.tray->activate();
        QCOMPARE(r.first->starts, 1);
        QCOMPARE(r.second->starts, 1);
        QCOMPARE(r.shown(), shown);
        r.tray->remove();
        QCOMPARE(r.shown(), "none");
        r.first->setThere(true, true); // a tray that comes after the end shows nothing
        QCOMPARE(r.shown(), "none");
    }

    // A tray that answers late, comes and goes: the icon moves, and every tray
    // has the current picture and hint, and the pointer watch, when it shows it.
    void followsTheTrays() {
        Rig r;
        r.first->setThere(false, false);
        r.tray->activate();
        QCOMPARE(r.shown(), "none");
        r.tray->setIcon("dicon");
        r.tray->setState(TrayState::Enabled);
        r.tray->setHint("You have no mail at 10:00:00");
        r.tray->setPointerWatch(true);
        r.first->setThere(true, false);
        QCOMPARE(r.shown(), "second");
        QCOMPARE(r.second->pictures.last(), QString("DICON"));
        QCOMPARE(r.second->toolTips.last(), QString("You have no mail at 10:00:00"));
        QVERIFY(r.second->watching());

        newMailLook(*r.tray, 3);
        r.first->setThere(true, true);
        QCOMPARE(r.shown(), "first");
        QCOMPARE(r.first->pictures.last(), QString("DICON"));
        QVERIFY(r.first->watching());
        QVERIFY(!r.second->watching());

        r.tray->setPointerWatch(false);
        r.first->setThere(true, false);
        QCOMPARE(r.shown(), "second");
        QVERIFY(!r.second->watching());
        QCOMPARE(r.first->pictures, r.second->pictures);
        QCOMPARE(r.first->toolTips, r.second->toolTips);
    }

    void menuGoesToEveryTray() {
        Rig r;
        QMenu menu;
        r.tray->setMenu(menu);
        QCOMPARE(r.first->menu, &menu);
        QCOMPARE(r.second->menu, &menu);
    }

    // The gestures of the tray that shows the icon arrive as the icon's own.
    void gestures() {
        Rig r;
        r.tray->activate();
        QSignalSpy clicks(r.tray.get(), &TrayIcon::clicked);
        QSignalSpy doubles(r.tray.get(), &TrayIcon::doubleClicked);
        QSignalSpy entries(r.tray.get(), &TrayIcon::pointerEntered);
        QSignalSpy menus(r.tray.get(), &TrayIcon::menuRequested);
        r.first->press();
        r.first->clickWait.fire();
        r.first->press();
        r.first->press();
        r.tray->setPointerWatch(true);
        r.first->clickWhereUnlocated();
        Q_EMIT r.first->menuRequested(QPoint(20, 30));
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(doubles.size(), 1);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus.at(0).at(0).toPoint(), QPoint(20, 30));
    }
};

QTEST_MAIN(TestTrayIcon)
#include "test_trayicon.moc"
