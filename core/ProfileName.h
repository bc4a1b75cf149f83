// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Longest description the profile table keeps.
constexpr int ProfileNameWidth = 30;

// Why a description may not be used as a profile name (and so as the name of a
// page file in the program's folder); empty when it may.
// A plain name is 1..30 characters, not "." or "..", holds no "/" and no control
// character, and is none of the system's own files (letter case ignored).
QString profileNameProblem(const QString& description);
inline bool isPlainProfileName(const QString& description) {
    return profileNameProblem(description).isEmpty();
}
