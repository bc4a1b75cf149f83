// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// Whole-file saves that a crash cannot leave half done. The content goes to a
// temporary in the same folder, named "." + the file's name + ".orlntf-save." +
// six characters, reaches the disk, and then takes the file's place in one
// rename. The file is readable and writable by the user only.
//
// False on failure, with the system's reason in *reason; the old file is then
// untouched and the temporary gone.
bool saveAtomically(const QString& path, const QByteArray& content, QString* reason = nullptr);

// Removes the temporaries of saveAtomically for the file of that name (matched
// without letter case) left in its folder by a process that was killed during a
// save. Touches no other file. Returns how many it removed.
int removeStaleSaveTemporaries(const QString& folder, const QString& fileName);
