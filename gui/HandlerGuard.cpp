// SPDX-License-Identifier: MIT
#include "HandlerGuard.h"

#include "MessageBox.h"

#include <QString>

#include <exception>

bool runGuarded(const std::function<void()>& handler, UserMessages* messages) {
    QString text;
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("An unknown error occurred");
    }
    if (text.isEmpty())
        text = QStringLiteral("An unknown error occurred");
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
