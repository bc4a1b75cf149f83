// SPDX-License-Identifier: MIT
#pragma once

#include "core/StepTimer.h"
#include "notify/NotificationService.h"

#include <QString>

#include <functional>
#include <memory>

// Tells the user, once per run, that the program is running on a desktop that
// shows no tray icons: when the icon is in no tray a while after start, in a
// desktop notification, or on standard error where no notification service
// shows it. The program goes on as ever; a tray that comes later shows the icon.
class NoTrayNotice {
public:
    static constexpr int WaitMs = 10000;
    static const QString Summary;
    static const QString Body;
    static const QString ErrorLine; // with its line end

    struct Deps {
        NotificationService& service;
        std::function<bool()> iconInATray;
        StepTimer* timer = nullptr;                          // the wait; a real one when null
        std::function<void(const QString&)> writeError = {}; // standard error when empty
    };
    explicit NoTrayNotice(Deps deps);
    ~NoTrayNotice();
    NoTrayNotice(const NoTrayNotice&) = delete;
    NoTrayNotice& operator=(const NoTrayNotice&) = delete;

    // The program has started: the wait begins (again only if nothing was told yet).
    void start();
    bool told() const { return m_told; }

private:
    void waitOver();
    void shown(uint id);

    NotificationService& m_service;
    std::function<bool()> m_iconInATray;
    std::unique_ptr<StepTimer> m_ownTimer;
    StepTimer& m_timer;
    std::function<void(const QString&)> m_writeError;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // for the service's late answer
    bool m_told = false;
};
