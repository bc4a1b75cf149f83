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

    // Guards of the one thread: a check or a delete waits with a local event
    // loop, so other handlers run in the middle of it.
    bool checkRunning = false;
    bool deleteInProgress = false;
    bool checkAfterDelete = false; // a check was asked for while a delete ran
    bool terminating = false;      // the program is ending; requests under way fail
};
