// SPDX-License-Identifier: MIT
#pragma once

#include "core/AccountResult.h"

#include <QString>

#include <array>
#include <stdexcept>

class HttpClient;

constexpr int MaxClientSlots = 21;

// One HTTP session per profile position. A slot whose owned is clear holds no
// usable client, whatever client still points to.
struct ClientSlot {
    HttpClient* client = nullptr;
    bool owned = false;
    QString formQuery;
};

// The process-wide record through which the check, the notifier, the new-mail
// window and the delete exchange their state. UI thread only.
struct CheckState {
    std::array<ClientSlot, MaxClientSlots> clientSlots{};
    int currentSlot = 0;
    int accountNewCount = 0;
    int totalNewCount = 0;
    QString lastCheckTime;
    QString currentProfile;
    QString currentUser;
    QString currentPassword;
    QString loginUrl;
    QString checkStatusText;
    bool checkFailed = false;
    QString checkErrorText;
    // The first failure of the account being checked (None while it has not failed).
    FailureReason accountFailure = FailureReason::None;
    QString accountFailureText;
    bool newMailPending = false;
    bool noMailPending = false;
    bool soundPending = false;
    bool soundPlaying = false;
    bool listReady = false;
    bool manualCheck = false;
    bool firstShow = false;

    // Marks the check failed for the current profile. The account's first
    // failure is its reason: what follows from it (an inbox request without a
    // folder) says nothing new.
    void recordFailure(FailureReason reason, const QString& detail) {
        checkFailed = true;
        checkErrorText = QStringLiteral("Error in checking ") + currentProfile;
        if (accountFailure == FailureReason::None) {
            accountFailure = reason;
            accountFailureText = detail;
        }
    }

    // Slots are numbered from 1, like the positions of the profile descriptions.
    ClientSlot& slot(int position) {
        if (position < 1 || position > MaxClientSlots)
            throw std::out_of_range("client slot out of range");
        return clientSlots[static_cast<std::size_t>(position - 1)];
    }
};
