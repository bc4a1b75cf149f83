// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// One field per key of the settings file, named after its key, holding the
// value for a missing key until the file is loaded.
struct Options {
    bool autoCheck = true;
    int time = 10; // minutes, 1..1440
    bool playCheck = false;
    QString playfile;
    bool loopcheck = false;
    bool proxyCheck = false;
    QString proxy;
    QString proxyport;
    QString proxyuser;
    QString proxypasswd; // at rest in the secret store, never in the file
    // The secret store could not give the proxy password at load (a locked
    // collection): while proxypasswd stays empty, saving leaves the entry alone.
    bool proxyPasswordUnavailable = false;
    bool startCheck = true;
    bool internet = false; // true: dedicated connection; false: dial-up
    int ras = 0;           // 0 "None", k the k-th dial-up entry
    bool noHangup = false;
    bool hangup = false;
    bool checkOnline = false;
    bool dbClickCheck = false;

    // Not stored: the entry this run dials: RAS from the start (0 when that
    // entry is gone), then the dialog's choice.
    int rasSelection = 0;

    bool operator==(const Options&) const = default;
};
