// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The user's XDG autostart entry that starts the program with the desktop
// session: "<config home>/autostart/orlntf.desktop". Its presence is the
// setting; nothing about it is kept anywhere else.
class AutostartEntry {
public:
    // configHome: the user's XDG configuration folder; programFile: the file
    // the entry starts.
    AutostartEntry(QString configHome, QString programFile);

    // The configuration folder as the desktop defines it: $XDG_CONFIG_HOME when
    // it is an absolute path, otherwise ~/.config.
    static QString userConfigHome();

    QString filePath() const;

    // Whether the desktop will start the program at log-in: the entry exists
    // and is not marked hidden (the way desktops record "turned off").
    bool isEnabled() const;
    // Writes the entry (replacing it whole); false with a message on failure.
    bool enable(QString* error = nullptr);
    // Removes the entry; true when it is gone afterwards.
    bool disable(QString* error = nullptr);

    // The entry's text for a program file.
    static QString entryText(const QString& programFile);
    // The program file as one argument of an Exec line; empty when the path
    // cannot be written there (a line break or another control character).
    static QString execArgument(const QString& programFile);
    // The program file as the TryExec value: a desktop skips the entry when that file is gone
    // (the program removed), instead of failing to start it at every log-in.
    static QString tryExecValue(const QString& programFile);

private:
    QString m_configHome;
    QString m_programFile;
};
