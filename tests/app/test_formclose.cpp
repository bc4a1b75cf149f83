// SPDX-License-Identifier: MIT
// The main window's close with the real check cycle behind it.
#include "app/TrayController.h"
#include "check/CheckCycle.h"
#include "check/HttpClient.h"
#include "core/MailGrid.h"
#include "store/ProfileStore.h"
#include "store/SecretStore.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/Fakes.h"
#include "tests/support/FakeSecretStore.h"

#include <QPointer>
#include <QtTest>

// Closes a TrayController wired to a real CheckCycle and checks which HTTP clients are destroyed.
// The form's release signal is connected to the cycle's destroyClients, and both work on the slots
// of the fixture's one CheckState, where the owned flag decides whether a client goes.
class TestFormClose : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void destroysOnlyOwnedClients() {
        CheckFixture fixture;
        CheckState& state = fixture.state;
        FakeShell shell;
        TrayController form(TrayControllerDeps{.state = state,
                                               .activity = fixture.activity,
                                               .schedule = fixture.schedule,
                                               .options = fixture.options,
                                               .grid = fixture.grid,
                                               .sound = fixture.sound,
                                               .shell = shell,
                                               .messages = fixture.messages});
        // Built after the form because it takes the form and its notify timer; as a local it is
        // also destroyed before them.
        CheckCycle cycle(fixture.deps(systemClock(), nullptr, form.notifyTimer(), &form));
        QObject::connect(&form, &TrayController::releaseClientsRequested, &cycle,
                         &CheckCycle::destroyClients);

        // Slot 1 holds its client; slot 2 only remembers one it no longer owns.
        QPointer<HttpClient> owned = new HttpClient(&form);
        // The form is the parent, so a client that survives the close is still deleted with it.
        QPointer<HttpClient> notOwned = new HttpClient(&form);
        state.slot(1) = {owned, true, "q1"};
        state.slot(2) = {notOwned, false, "q2"};

        form.onClosed();

        // A QPointer turns null once its object is deleted. No event loop runs in between, so the
        // deletion must be complete when onClosed returns.
        QVERIFY(!owned);
        QVERIFY(notOwned);
        QVERIFY(!state.slot(1).owned);
        QCOMPARE(state.slot(2).formQuery, QString("q2"));
    }
};

QTEST_MAIN(TestFormClose)
#include "test_formclose.moc"
