// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// One field per key of the settings file, named after its key, holding the
// value for a missing key until the file is loaded.
struct Options {
    bool AutoCheck = true;
    int Time = 10; // minutes, 1..1440
    bool PlayCheck = false;
    QString Playfile;
    bool Loopcheck = false;
    bool ProxyCheck = false;
    QString Proxy;
    QString Proxyport;
    QString Proxyuser;
    QString Proxypasswd; // at rest in the secret store, never in the file
    bool StartCheck = true;
    bool Internet = false; // true: dedicated connection; false: dial-up
    int RAS = 0;           // 0 "None", k the k-th dial-up entry
    bool NoHangup = false;
    bool Hangup = false;
    bool CheckOnline = false;
    bool DbClickCheck = false;

    // Not stored: the entry selected in the dialog's connection list right now.
    int RASSelection = 0;
};
