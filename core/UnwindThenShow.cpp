// SPDX-License-Identifier: MIT
#include "core/UnwindThenShow.h"

#include "core/ErrorText.h"

bool unwindThenShowError(UserMessages& messages, const std::function<void()>& work,
                         const std::function<void()>& unwind) {
    QString error;
    bool failed = false;
    try {
        work();
    } catch (...) {
        failed = true;
        error = currentErrorText();
    }
    unwind();
    if (failed)
        messages.showError(error);
    return !failed;
}
