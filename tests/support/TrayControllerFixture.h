// SPDX-License-Identifier: MIT
#pragma once

#include "app/TrayController.h"
#include "app/TrayIcon.h"
#include "core/Activity.h"
#include "core/CheckOutcome.h"
#include "core/CheckSchedule.h"
#include "core/ErrorBoxes.h"
#include "core/Options.h"
#include "tests/support/Fakes.h"
#include "tests/support/FakeTrayHost.h"

#include <QStringList>

#include <memory>

// The tray controller on the model and the fakes it needs; calls collects what
// a test records of the controller's requests. The icon is in the given trays,
// or else in one fake tray (host).
struct TrayControllerFixture {
    // With a box display, the controller shows its errors in error boxes on it
    // (errorBoxes); else in `messages`.
    explicit TrayControllerFixture(std::vector<std::unique_ptr<TrayHost>> hosts = {},
                                   bool menusNeedAWindow = false, ErrorBoxDisplay* boxDisplay = nullptr)
        : menuOnlyOverWindows(menusNeedAWindow),
          tray(hosts.empty() ? fakeTrayHosts(&host) : std::move(hosts)),
          errorBoxes(boxDisplay ? std::make_unique<ErrorBoxes>(*boxDisplay) : nullptr) {}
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
    std::unique_ptr<ErrorBoxes> errorBoxes;
    TrayController controller{
        TrayControllerDeps{.outcome = outcome,
                           .tray = tray,
                           .activity = activity,
                           .schedule = schedule,
                           .options = options,
                           .sound = sound,
                           .shell = shell,
                           .messages = errorBoxes ? *errorBoxes : static_cast<UserMessages&>(messages),
                           .menuOnlyOverWindows = menuOnlyOverWindows}};
    QStringList calls;
};
