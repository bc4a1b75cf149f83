// SPDX-License-Identifier: MIT
#pragma once

// The guards of the one thread: a check or a delete waits with a local event
// loop, so other handlers run in the middle of it. UI thread only.
struct CheckState {
    bool checkRunning = false;
    bool deleteInProgress = false;
    bool checkAfterDelete = false; // a check was asked for while a delete ran
    bool terminating = false;      // the program is ending; requests under way fail
};
