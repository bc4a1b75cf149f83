// SPDX-License-Identifier: MIT
// The main window's close with the real check cycle behind it.
#include "CheckCycle.h"
#include "Fakes.h"
#include "MailGrid.h"
#include "ProfileStore.h"
#include "SecretStore.h"
#include "TrayController.h"
#include "HttpClient.h"

#include <QPointer>
#include <QtTest>

class TestFormClose : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void destroysOnlyOwnedClients() {
        TrayController form;
        CheckState& state = form.State();
        MemorySecretStore secrets;
        ProfileStore profiles(secrets, state.ProfileCount);
        Options options;
        MailGrid grid;
        QStringList pageLines, rowLines;
        FakeTray tray;
        FakeSound sound;
        FakeConnectingView connecting;
        FakeCursor cursor;
        FakeMessages messages;
        CheckCycle cycle(CheckCycleDeps{state,
                                        options,
                                        profiles,
                                        grid,
                                        pageLines,
                                        rowLines,
                                        tray,
                                        sound,
                                        nullptr,
                                        connecting,
                                        cursor,
                                        messages,
                                        form.Timer1(),
                                        form.Timer6(),
                                        &form,
                                        {}});
        form.Links.DestroyClients = [&cycle] { cycle.DestroyClients(); };

        // Slot 1 holds its client; slot 2 only remembers one it no longer owns.
        QPointer<HttpClient> owned = new HttpClient(&form);
        QPointer<HttpClient> notOwned = new HttpClient(&form);
        state.Slot(1) = {owned, true, "q1"};
        state.Slot(2) = {notOwned, false, "q2"};

        form.FormClose();

        QVERIFY(!owned);
        QVERIFY(notOwned);
        QVERIFY(!state.Slot(1).Owned);
        QCOMPARE(state.Slot(2).FormQuery, QString("q2"));
    }
};

QTEST_MAIN(TestFormClose)
#include "test_formclose.moc"
