// SPDX-License-Identifier: MIT
// The tray controller's close with the accounts' sessions behind it.
#include "app/TrayController.h"
#include "app/TrayIcon.h"
#include "check/AccountSessions.h"
#include "check/HttpClient.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/Fakes.h"
#include "tests/support/FakeTrayHost.h"

#include <QPointer>
#include <QtTest>

// Closes the tray controller and checks that the accounts' sessions go with it. The controller
// only emits a release request; a slot connected in the test clears the sessions, and the checks
// then look for leftovers.
class TestTrayClose : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void destroysTheSessions() {
        CheckFixture fixture;
        FakeShell shell;
        FakeTrayHost* host = nullptr;
        TrayIcon tray(fakeTrayHosts(&host));
        TrayController controller(TrayControllerDeps{.outcome = fixture.outcome,
                                                     .tray = tray,
                                                     .activity = fixture.activity,
                                                     .schedule = fixture.schedule,
                                                     .options = fixture.options,
                                                     .sound = fixture.sound,
                                                     .shell = shell,
                                                     .messages = fixture.messages});
        AccountSessions& sessions = fixture.sessions;
        // Sender and receiver share a thread, so the slot runs inside the emit, before the
        // controller's close goes on.
        QObject::connect(&controller, &TrayController::releaseClientsRequested, &controller,
                         [&] { sessions.clear(); });
        // A QPointer turns null when its object is destroyed, so it can be tested after the close,
        // where a plain pointer would dangle.
        QPointer<HttpClient> first = &sessions.session("A");
        QPointer<HttpClient> second = &sessions.session("B");
        sessions.setDeleteQuery("A", "q1");

        controller.onClosed();

        QVERIFY(!first);
        QVERIFY(!second);
        QVERIFY(!sessions.find("A"));
        // The query "q1" set for A must be gone too; QString equality treats null and empty alike,
        // so either passes.
        QCOMPARE(sessions.deleteQuery("A"), QString());
    }
};

QTEST_MAIN(TestTrayClose)
#include "test_trayclose.moc"
