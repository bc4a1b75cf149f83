// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The options that are not tied to one account. Each field starts with the
// value a missing key of the settings file gives (store/Settings.cpp holds the
// keys); the program's start fills them from the file.
struct Options {
    bool autoCheck = true;         // check on the check timer
    int checkIntervalMinutes = 10; // between automatic checks, 1..1440
    bool playSound = false;        // a sound when a check finds new mail
    QString soundFile;             // the wave file of that sound; empty: the platform's beep
    bool loopSound = false;        // the sound repeats until it is stopped
    bool useProxy = false;         // the web-mail requests go through the HTTP proxy
    QString proxyHost;
    QString proxyPort; // kept and passed on as text
    QString proxyUser;
    QString proxyPassword; // at rest in the secret store, never in the file
    // The secret store could not give the proxy password at load (a locked
    // collection): while proxyPassword stays empty, saving leaves the entry alone.
    bool proxyPasswordUnavailable = false;
    bool checkAtStartup = true;       // one check shortly after the start
    bool dedicatedLine = false;       // true: a dedicated connection; false: dial-up
    int dialUpEntry = 0;              // 0 "None", k the k-th dial-up entry; the last one chosen
    bool stayConnected = false;       // no hang-up after a check that found no new mail
    bool forceHangUp = false;         // hang up after every check; never true with stayConnected
    bool checkOnlyWhenOnline = false; // on dial-up, a check the user did not ask for needs a line up
    bool doubleClickChecks = false;   // a double-click on the tray icon starts a check

    // Not stored: the entry this run dials: dialUpEntry from the start (0 when
    // that entry is gone), then the dialog's choice, 0 when "None" is chosen.
    int selectedDialUpEntry = 0;

    bool operator==(const Options&) const = default;
};
