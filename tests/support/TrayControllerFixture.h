// SPDX-License-Identifier: MIT
#pragma once

#include "app/TrayController.h"
#include "core/CheckSchedule.h"
#include "core/CheckState.h"
#include "core/Options.h"
#include "tests/support/Fakes.h"

#include <QStringList>

// The tray controller on the model and the fakes it needs; calls collects what
// a test records of the controller's requests.
struct TrayControllerFixture {
    // A slot that records the name each time it is called.
    auto record(const char* name) {
        return [this, name] { calls << name; };
    }

    CheckState state;
    Options options;
    CheckSchedule schedule{options};
    FakeSound sound{&state.soundPlaying};
    FakeShell shell;
    FakeMessages messages;
    TrayController form{TrayControllerDeps{.state = state,
                                           .schedule = schedule,
                                           .options = options,
                                           .sound = sound,
                                           .shell = shell,
                                           .messages = messages}};
    QStringList calls;
};
