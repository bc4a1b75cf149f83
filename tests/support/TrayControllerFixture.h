// SPDX-License-Identifier: MIT
#pragma once

#include "app/TrayController.h"
#include "app/TrayIcon.h"
#include "core/Activity.h"
#include "core/CheckOutcome.h"
#include "core/CheckSchedule.h"
#include "core/Options.h"
#include "tests/support/Fakes.h"
#include "tests/support/FakeTrayHost.h"

#include <QStringList>

// The tray controller on the model and the fakes it needs; calls collects what
// a test records of the controller's requests. The icon is in the given trays,
// or else in one fake tray (host).
struct TrayControllerFixture {
    explicit TrayControllerFixture(std::vector<std::unique_ptr<TrayHost>> hosts = {},
                                   bool menusNeedAWindow = false)
        : menuOnlyOverWindows(menusNeedAWindow),
          tray(hosts.empty() ? fakeTrayHosts(&host) : std::move(hosts)) {}
    // A slot that records the name each time it is called.
    auto record(const char* name) {
        return [this, name] { calls << name; };
    }

    bool menuOnlyOverWindows;
    FakeTrayHost* host = nullptr;
    TrayIcon tray;
    CheckOutcome outcome;
    Activity activity;
    Options options;
    CheckSchedule schedule{options};
    FakeSound sound;
    FakeShell shell;
    FakeMessages messages;
    TrayController controller{TrayControllerDeps{.outcome = outcome,
                                                 .tray = tray,
                                                 .activity = activity,
                                                 .schedule = schedule,
                                                 .options = options,
                                                 .sound = sound,
                                                 .shell = shell,
                                                 .messages = messages,
                                                 .menuOnlyOverWindows = menuOnlyOverWindows}};
    QStringList calls;
};
