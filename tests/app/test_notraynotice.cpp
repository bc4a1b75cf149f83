// SPDX-License-Identifier: MIT
// The notice of a desktop without tray icons, over the real tray icon in a
// fake tray, a recording notification service and the wait's fake timer.
#include "app/TrayIcon.h"
#include "notify/NoTrayNotice.h"
#include "tests/support/FakeNotificationService.h"
#include "tests/support/FakeStepTimer.h"
#include "tests/support/FakeTrayHost.h"

#include <QTest>

class TestNoTrayNotice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // trayAtTheEnd: what the tray is when the wait is over: "none" (it
    // answered: no icons here), "silent" (it never answered), "there", or
    // "gone" (it was there and went before the wait was over), or "waiting"
    // (a tray that takes the icon to show it once a real one comes).
    // answer: the service's id for the notification; 0 where none showed it.
    void toldOnce_data() {
        QTest::addColumn<QString>("trayAtTheEnd");
        QTest::addColumn<uint>("answer");
        QTest::addColumn<bool>("notified");
        QTest::addColumn<QString>("stderrText");
        QTest::newRow("no tray") << "none" << 7u << true << QString();
        QTest::newRow("a tray that never answers") << "silent" << 7u << true << QString();
        QTest::newRow("a tray that went again") << "gone" << 7u << true << QString();
        QTest::newRow("a tray waiting for a real one") << "waiting" << 7u << true << QString();
        QTest::newRow("no tray, no notification service") << "none" << 0u << true << NoTrayNotice::ErrorLine;
        QTest::newRow("a tray before the wait is over") << "there" << 7u << false << QString();
    }
    void toldOnce() {
        QFETCH(QString, trayAtTheEnd);
        QFETCH(uint, answer);
        QFETCH(bool, notified);
        QFETCH(QString, stderrText);
        FakeTrayHost* host = nullptr;
        TrayIcon tray(fakeTrayHosts(&host));
        host->setThere(false, false);
        tray.activate();
        FakeNotificationService service;
        FakeStepTimer wait;
        QString written;
        NoTrayNotice notice({.service = service,
                             .iconInATray = [&tray] { return tray.inATray(); },
                             .timer = &wait,
                             .writeError = [&written](const QString& text) { written += text; }});
        notice.start();
        QCOMPARE(wait.interval, 10000);
        QVERIFY(wait.isActive());

        if (trayAtTheEnd == "none")
            host->setThere(true, false);
        if (trayAtTheEnd == "there" || trayAtTheEnd == "gone")
            host->setThere(true, true);
        if (trayAtTheEnd == "gone")
            host->setThere(true, false);
        if (trayAtTheEnd == "waiting") {
            host->setWaitingForATray(true);
            host->setThere(true, true);
            QVERIFY(host->shown);
        }
        wait.fire();
        QVERIFY(!wait.isActive());
        QCOMPARE(service.sent.size(), notified ? 1 : 0);
        if (notified) {
            const NotificationService::Request& sent = service.sent.first().request;
            QCOMPARE(sent.summary, NoTrayNotice::Summary);
            QCOMPARE(sent.body, NoTrayNotice::Body);
            QVERIFY(sent.summary.contains("Orlavin E-Mail Notify"));
            QVERIFY(sent.body.contains("no tray icons"));
            QVERIFY(sent.actions.isEmpty());
            service.answer(answer);
        }
        QCOMPARE(written, stderrText);

        // Never a second time in the run.
        notice.start();
        wait.fire();
        QCOMPARE(service.sent.size(), notified ? 1 : 0);
        QCOMPARE(written, stderrText);

        // A tray that comes now shows the icon.
        host->setWaitingForATray(false);
        host->setThere(true, true);
        QVERIFY(host->shown);
        QVERIFY(tray.inATray());
    }

    // The service's answer may come after the program let the notice go.
    void answerAfterTheNoticeIsGone() {
        FakeNotificationService service;
        FakeStepTimer wait;
        QString written;
        {
            NoTrayNotice notice({.service = service,
                                 .iconInATray = [] { return false; },
                                 .timer = &wait,
                                 .writeError = [&written](const QString& text) { written += text; }});
            notice.start();
            wait.fire();
        }
        service.answer(0);
        QVERIFY(written.isEmpty());
    }
};

QTEST_MAIN(TestNoTrayNotice)
#include "test_notraynotice.moc"
