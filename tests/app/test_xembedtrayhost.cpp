// SPDX-License-Identifier: MIT
// The XEmbed tray over QSystemTrayIcon: what its activations and Qt's X11 tray
// window's presses mean, and what the icon shows.
#include "app/XEmbedTrayHost.h"
#include "tests/support/FakeStepTimer.h"

#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QtTest>
#include <QWidget>

Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)

class TestXEmbedTrayHost : public QObject {
    Q_OBJECT

    // The host with its single click waiting on a fake timer.
    struct Rig {
        FakeStepTimer* clickWait = new FakeStepTimer;
        XEmbedTrayHost host{
            TrayHost::Timers{std::unique_ptr<StepTimer>(clickWait), std::make_unique<FakeStepTimer>()}};
        QSignalSpy clicks{&host, &TrayHost::clicked};
        QSignalSpy doubles{&host, &TrayHost::doubleClicked};
        QSystemTrayIcon* icon() { return host.findChild<QSystemTrayIcon*>(); }
    };

private Q_SLOTS:
    void trayButtons_data() {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<bool>("clickPending");
        QTest::addColumn<int>("doubleClicks");
        QTest::newRow("left") << QSystemTrayIcon::Trigger << true << 0;
        QTest::newRow("right") << QSystemTrayIcon::Context << true << 0;
        QTest::newRow("middle") << QSystemTrayIcon::MiddleClick << true << 0;
        QTest::newRow("double") << QSystemTrayIcon::DoubleClick << false << 1;
        QTest::newRow("unknown") << QSystemTrayIcon::Unknown << false << 0;
    }
    // Every button's press waits for the single click; a double click fires at once.
    void trayButtons() {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(bool, clickPending);
        QFETCH(int, doubleClicks);
        Rig r;
        r.host.show();
        Q_EMIT r.icon()->activated(reason);
        QCOMPARE(r.clickWait->running, clickPending);
        QCOMPARE(r.clicks.size(), 0);
        QCOMPARE(r.doubles.size(), doubleClicks);
        r.clickWait->fire();
        QCOMPARE(r.clicks.size(), clickPending ? 1 : 0);
    }

    void trayWindowPresses_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("doubleClick");
        for (const auto& [name, button] :
             {std::pair{"left", Qt::LeftButton}, std::pair{"right", Qt::RightButton},
              std::pair{"middle", Qt::MiddleButton}}) {
            QTest::addRow("%s click", name) << button << false;
            QTest::addRow("%s double click", name) << button << true;
        }
    }
    // Mouse events on Qt's X11 tray window: a double click of any button is
    // one double click and no single click; a click of any button is a single
    // click after the wait.
    void trayWindowPresses() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, doubleClick);
        Rig r;
        QWidget trayWindow;
        trayWindow.setObjectName("QSystemTrayIconSys");
        trayWindow.resize(22, 22);
        trayWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&trayWindow));
        if (doubleClick)
            QTest::mouseDClick(trayWindow.windowHandle(), button);
        else
            QTest::mouseClick(trayWindow.windowHandle(), button);
        QCOMPARE(r.clickWait->running, !doubleClick);
        r.clickWait->fire();
        QCOMPARE(r.doubles.size(), doubleClick ? 1 : 0);
        QCOMPARE(r.clicks.size(), doubleClick ? 0 : 1);
    }

    // The host takes the icon whatever happens, but a tray is there only while
    // Qt has its X11 tray window (it makes one only for a tray that runs).
    void presentOnlyWithQtsTrayWindow() {
        Rig r;
        QVERIFY(r.host.available());
        QVERIFY(!r.host.present());
        r.host.show();
        QVERIFY(!r.host.present());
        {
            QWidget trayWindow;
            trayWindow.setObjectName("QSystemTrayIconSys");
            QVERIFY(r.host.present());
        }
        QVERIFY(!r.host.present());
    }

    void otherWindowsPressesAreNotTheTray() {
        Rig r;
        QWidget window;
        window.resize(22, 22);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton);
        QVERIFY(!r.clickWait->running);
        QCOMPARE(r.doubles.size(), 0);
    }

    // The icon is made when first shown, with what was set before; later
    // changes reach it, and hiding takes it out of the tray.
    void showsWhatWasSet() {
        Rig r;
        r.host.setPicture("DICON");
        r.host.setToolTip("You have no mail at 10:00:00");
        QVERIFY(!r.icon());
        r.host.show();
        QVERIFY(r.icon()->isVisible());
        QCOMPARE(r.icon()->icon().cacheKey(), TrayHost::picture("DICON").cacheKey());
        QCOMPARE(r.icon()->toolTip(), QString("You have no mail at 10:00:00"));
        r.host.setPicture("rICON");
        r.host.setToolTip("Checking Erin");
        QCOMPARE(r.icon()->icon().cacheKey(), TrayHost::picture("RICON").cacheKey());
        QCOMPARE(r.icon()->toolTip(), QString("Checking Erin"));
        r.host.hide();
        QVERIFY(!r.icon()->isVisible());
    }
};

QTEST_MAIN(TestXEmbedTrayHost)
#include "test_xembedtrayhost.moc"
