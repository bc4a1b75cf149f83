// SPDX-License-Identifier: MIT
// The main window's close with the real check cycle behind it.
#include "CheckCycle.h"
#include "Fakes.h"
#include "FakeSecretStore.h"
#include "HttpClient.h"
#include "MailGrid.h"
#include "ProfileStore.h"
#include "SecretStore.h"
#include "TrayController.h"

#include <QPointer>
#include <QtTest>

class TestFormClose : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void destroysOnlyOwnedClients() {
        CheckState state;
        FakeSecretStore secrets;
        ProfileStore profiles(secrets);
        Options options;
        MailGrid grid;
        QStringList pageLines, rowLines;
        FakeTray tray;
        FakeSound sound;
        FakeConnectingView connecting;
        FakeCursor cursor;
        FakeShell shell;
        FakeMessages messages;
        TrayController form(TrayControllerDeps{.state = state,
                                               .options = options,
                                               .grid = grid,
                                               .sound = sound,
                                               .shell = shell,
                                               .messages = messages});
        CheckCycle cycle(CheckCycleDeps{.state = state,
                                        .opts = options,
                                        .profiles = profiles,
                                        .grid = grid,
                                        .pageLines = pageLines,
                                        .rowLines = rowLines,
                                        .tray = tray,
                                        .sound = sound,
                                        .dialUp = nullptr,
                                        .connecting = connecting,
                                        .cursor = cursor,
                                        .messages = messages,
                                        .checkTimer = form.checkTimer(),
                                        .notifyTimer = form.notifyTimer(),
                                        .clientOwner = &form,
                                        .clock = systemClock()});
        QObject::connect(&form, &TrayController::releaseClientsRequested, &cycle,
                         &CheckCycle::destroyClients);

        // Slot 1 holds its client; slot 2 only remembers one it no longer owns.
        QPointer<HttpClient> owned = new HttpClient(&form);
        QPointer<HttpClient> notOwned = new HttpClient(&form);
        state.slot(1) = {owned, true, "q1"};
        state.slot(2) = {notOwned, false, "q2"};

        form.onClosed();

        QVERIFY(!owned);
        QVERIFY(notOwned);
        QVERIFY(!state.slot(1).owned);
        QCOMPARE(state.slot(2).formQuery, QString("q2"));
    }
};

QTEST_MAIN(TestFormClose)
#include "test_formclose.moc"
