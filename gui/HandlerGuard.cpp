// SPDX-License-Identifier: MIT
#include "gui/HandlerGuard.h"

#include "core/ErrorText.h"
#include "gui/MessageBox.h"

bool runGuarded(const std::function<void()>& handler, UserMessages* messages) {
    QString text;
    try {
        handler();
        return true;
    } catch (...) {
        text = currentErrorText();
    }
    try {
        if (messages)
            messages->showError(text);
        else
            MessageBox::critical(text);
    } catch (...) {
        // Showing the error failed too; there is nobody left to tell.
    }
    return false;
}
