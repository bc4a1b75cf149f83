// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The process-wide record through which the check, the notifier, the new-mail
// window and the delete exchange their state. UI thread only.
struct CheckState {
    int totalNewCount = 0;
    QString lastCheckTime;
    bool checkFailed = false;
    QString checkErrorText;
    bool newMailPending = false;
    bool noMailPending = false;
    bool soundPending = false;
    bool soundPlaying = false;
    bool listReady = false;
    bool manualCheck = false;
    bool firstShow = false;
};
