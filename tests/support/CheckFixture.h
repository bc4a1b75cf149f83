// SPDX-License-Identifier: MIT
#pragma once

#include "check/CheckCycle.h"
#include "core/AccountResult.h"
#include "core/Activity.h"
#include "core/CheckOutcome.h"
#include "core/CheckSchedule.h"
#include "core/Clock.h"
#include "core/MailList.h"
#include "core/Options.h"
#include "store/ProfileStore.h"
#include "tests/support/Fakes.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FakeStepTimer.h"
#include "tests/support/TestFolder.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

// What a check cycle works on, in a program folder of its own: the model, the
// accounts' sessions, the scanner's buffers, the check schedule and the notify
// timer, and fakes of the tray, the sound, the connecting window, the cursor
// and the boxes.
struct CheckFixture {
    CheckFixture() {
        options.dedicatedLine = true; // a dedicated connection unless a test says otherwise
        notifyTimer.setInterval(500);
        notifyTimer.setSingleShot(true);
    }

    // The cycle's dependencies, with the fixture's notify timer.
    CheckCycleDeps deps(const Clock& clock, DialUpLink* dialUp = nullptr) {
        return deps(clock, dialUp, notifyTimer);
    }
    // The same with the notify timer of a tray controller.
    CheckCycleDeps deps(const Clock& clock, DialUpLink* dialUp, QTimer& notify) {
        return CheckCycleDeps{.outcome = outcome,
                              .activity = activity,
                              .sessions = sessions,
                              .results = results,
                              .opts = options,
                              .profiles = profiles,
                              .mailList = mailList,
                              .pageLines = pageLines,
                              .rowLines = rowLines,
                              .tray = tray,
                              .sound = sound,
                              .dialUp = dialUp,
                              .connecting = connecting,
                              .cursor = cursor,
                              .messages = errorBoxes ? *errorBoxes : static_cast<UserMessages&>(messages),
                              .schedule = schedule,
                              .notifyTimer = notify,
                              .clock = clock};
    }

    TestFolder folder;
    CheckOutcome outcome;
    Activity activity;
    AccountSessions sessions;
    AccountResults results; // each profile's last result
    Options options;
    FakeSecretStore secrets;
    ProfileStore profiles{secrets};
    MailList mailList;
    QStringList pageLines;
    QStringList rowLines;
    FakeTray tray;
    FakeSound sound;
    FakeConnectingView connecting;
    FakeCursor cursor;
    FakeMessages messages;
    UserMessages* errorBoxes = nullptr; // where the cycle shows its errors instead, when set
    FakeStepTimer checkTimer;           // the schedule's
    CheckSchedule schedule{options, checkTimer};
    QTimer notifyTimer;
    QObject owner; // receiver of the tests' own connections
};
