// SPDX-License-Identifier: MIT
#include "core/ErrorText.h"

#include <exception>

// Rethrows the exception being handled to find its type, so a single catch-all handler can get a
// text for it.
QString currentErrorText() {
    QString text;
    try {
        if (const std::exception_ptr error = std::current_exception())
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    return text.isEmpty() ? UnknownErrorText : text;
}
