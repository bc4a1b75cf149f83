// SPDX-License-Identifier: MIT
#pragma once

#include "core/Facilities.h"

#include <QStringList>

// The desktop's shell: QDesktopServices first; as the fallback, the program of
// the .desktop entry that "xdg-mime query default text/html" names, started
// directly (never through a shell) with the address as one argument.
class XdgDesktopShell : public DesktopShell {
public:
    bool openUrl(const QString& address) override;
    bool startBrowser(const QString& address) override;

    // The Exec value of the [Desktop Entry] group of a .desktop file's text;
    // empty when there is none.
    static QString desktopEntryExec(const QString& desktopFileText);
    // The Exec value split into program and arguments by the desktop-entry
    // quoting rules, %u %U %f %F replaced by the address, other field codes
    // dropped, "%%" kept as "%". Without a file or URL code the address goes at
    // the end. Empty when the line holds no program.
    static QStringList execArguments(const QString& exec, const QString& address);
};
