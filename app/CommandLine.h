// SPDX-License-Identifier: MIT
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What the command line asks for, read before anything else is made: the
// program takes no arguments of its own beyond --help and --version, and Qt's
// own platform options pass through to the application object.
struct CommandLineAction {
    bool run = false; // go on and start the tray program
    int exitCode = 0; // when not run: the status to end with
    QString toStdout; // when not run: what to print, each with its newline
    QString toStderr;
};

// args are the arguments after the program's name; env is the environment the
// display is looked up in.
CommandLineAction readCommandLine(const QString& programName, const QStringList& args,
                                  const QProcessEnvironment& env);
