// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <array>
#include <stdexcept>

class HttpClient;

constexpr int MaxClientSlots = 21;

// One HTTP session per profile position. A slot whose Owned is clear holds no
// usable client, whatever Client still points to.
struct ClientSlot {
    HttpClient* Client = nullptr;
    bool Owned = false;
    QString FormQuery;
};

// The process-wide record through which the check, the notifier, the new-mail
// window and the delete exchange their state. UI thread only.
struct CheckState {
    std::array<ClientSlot, MaxClientSlots> ClientSlots{};
    int CurrentSlot = 0;
    int ProfileCount = 0;
    int AccountNewCount = 0;
    int TotalNewCount = 0;
    QString LastCheckTime;
    QString CurrentProfile;
    QString CurrentUser;
    QString CurrentPassword;
    QString LoginUrl;
    QString CheckStatusText;
    bool CheckFailed = false;
    QString CheckErrorText;
    bool NewMailPending = false;
    bool NoMailPending = false;
    bool SoundPending = false;
    bool SoundPlaying = false;
    bool ListReady = false;
    bool ManualCheck = false;
    bool FirstShow = false;

    // Guards of the one thread: a check or a delete waits with a local event
    // loop, so other handlers run in the middle of it.
    bool CheckRunning = false;
    bool DeleteInProgress = false;
    bool CheckAfterDelete = false; // a check was asked for while a delete ran
    bool Terminating = false;      // the program is ending; requests under way fail

    // Slots are numbered from 1, like the positions of ProfileNames.
    ClientSlot& Slot(int position) {
        if (position < 1 || position > MaxClientSlots)
            throw std::out_of_range("client slot out of range");
        return ClientSlots[static_cast<std::size_t>(position - 1)];
    }
};
