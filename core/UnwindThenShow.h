// SPDX-License-Identifier: MIT
#pragma once

#include "core/Facilities.h"

#include <functional>

// Runs `work`. Whatever it throws is held while `unwind` puts things back (the
// dialog hidden, the cursor normal, the progress bar gone), which runs whatever
// happened; only then is the error's text shown, so the box never waits over a
// half-undone state. Returns false when `work` threw.
bool unwindThenShowError(UserMessages& messages, const std::function<void()>& work,
                         const std::function<void()>& unwind);
