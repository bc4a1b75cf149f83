// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What the error box says for the exception being handled: the exception's own
// text, or UnknownErrorText for anything that is not a std::exception or says
// nothing. Call only inside a catch block.
QString currentErrorText();

inline const QString UnknownErrorText = QStringLiteral("An unknown error occurred");
