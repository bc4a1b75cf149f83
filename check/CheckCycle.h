// SPDX-License-Identifier: MIT
#pragma once

#include "CheckState.h"
#include "Facilities.h"
#include "MailGrid.h"
#include "Options.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

class ProfileStore;
class DialUpLink;

// Everything one check reads and changes, owned elsewhere (mostly by the main window).
struct CheckCycleDeps {
    CheckState& State;
    Options& Opts;
    ProfileStore& Profiles;
    MailGrid& Grid;
    QStringList& PageLines; // the new-mail window's hidden line buffers
    QStringList& RowLines;
    TrayControl& Tray;
    SoundPlayer& Sound;
    DialUpLink* DialUp; // null where no dial-up link is present
    ConnectingView& Connecting;
    BusyCursor& Cursor;
    UserMessages& Messages;
    QTimer& Timer1;
    QTimer& Timer6;
    QObject* ClientOwner; // parent of the HTTP clients (the main window)
    std::function<void()> BringToFront;
};

// The check over all profiles: Timer1Timer and CheckEmail1Click of the main window.
class CheckCycle {
public:
    explicit CheckCycle(CheckCycleDeps deps);

    // One check. Not started over a running one; one asked for while a delete
    // runs is remembered (CheckAfterDelete) and started when the delete ends.
    void Timer1Timer();
    // The user asked for a check: sets ManualCheck, then runs it.
    void CheckEmail1Click();
    // Ends the requests under way at once as failed requests (the program is ending).
    void AbortRequests();
    // Destroys the client of every slot whose Owned is set (main window closing).
    void DestroyClients();

    // The login URL of the current user and password, both percent-encoded.
    static QString BuildLoginUrl(const QString& user, const QString& password);

private:
    CheckCycleDeps m;
};
