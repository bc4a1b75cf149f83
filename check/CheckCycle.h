// SPDX-License-Identifier: MIT
#pragma once

#include "check/HttpClient.h"
#include "core/Activity.h"
#include "core/CheckSchedule.h"
#include "core/CheckState.h"
#include "core/Clock.h"
#include "core/Facilities.h"
#include "core/MailGrid.h"
#include "core/Options.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <vector>

class ProfileStore;
class DialUpLink;
class QLocale;

// Everything one check reads and changes, owned by the program.
struct CheckCycleDeps {
    CheckState& state;
    Activity& activity;      // what runs now, and whether the program is ending
    AccountResults& results; // each profile's last result, kept from check to check
    Options& opts;
    ProfileStore& profiles;
    MailGrid& grid;
    QStringList& pageLines; // the scanner's line buffers: the page fetched, the rows found
    QStringList& rowLines;
    TrayControl& tray;
    SoundPlayer& sound;
    DialUpLink* dialUp; // null where no dial-up link is present
    ConnectingView& connecting;
    BusyCursor& cursor;
    UserMessages& messages;
    CheckSchedule& schedule;
    QTimer& notifyTimer;
    QObject* clientOwner; // parent of the HTTP clients (the main window)
    const Clock& clock;   // the time of day of lastCheckTime
};

// The check over all profiles: CheckCycle::run and checkNow of the main window.
class CheckCycle : public QObject {
    Q_OBJECT
public:
    explicit CheckCycle(CheckCycleDeps deps, QObject* parent = nullptr);

    // One check. Not started over a running one, nor once the program is ending;
    // one asked for while a delete runs is held and started when the delete ends.
    void run();
    // The user asked for a check: sets manualCheck, then runs it.
    void checkNow();
    // Ends the requests under way at once as failed requests (the program is ending).
    // Sets nothing itself: the caller moves the activity's end on first, and the
    // running check then ends at the top of its next account.
    void abortRequests();
    // Destroys the client of every slot whose owned is set (main window closing) and
    // clears owned. A client whose request still waits, or any client while a check
    // or a delete is running, is only taken out of its slot and freed later, once
    // idle (at the next check or call), or with its parent.
    void destroyClients();

    // The bounds every client of a later check is made with.
    void setRequestBounds(const HttpClient::Bounds& bounds) { m_bounds = bounds; }

    // The login URL of the current user and password, both percent-encoded.
    static QString buildLoginUrl(const QString& user, const QString& password);

    // The results of the profiles the last check visited (or tried to), in order.
    QList<AccountResult> lastCheckResults() const;

    // The locale's long time format (hours, minutes, seconds) without its time zone.
    static QString longTimeFormatWithoutZone(const QLocale& locale);
    // The time of day as lastCheckTime holds it.
    static QString timeOfDayText(const QTime& time);

Q_SIGNALS:
    // A dial starts: the program's visible window comes forward before the
    // connecting dialog shows.
    void bringToFrontRequested();

private:
    enum class Ending { Finished, BeforeLoop, Terminated };
    Ending runCheck();
    // Dials when the options ask for it; false when the check is to end here.
    bool dial();
    void checkProfile(int position);
    // Keeps the outcome of the account just checked in the check state.
    void recordAccountResult(const QString& name);
    // Destroys every owned client and clears owned in all slots. A client whose
    // request still waits (or every one, with keepAll) only leaves its slot and is
    // freed by a later sweep once it is idle; the owner frees what remains at the end.
    void releaseOwnedClients(bool keepAll);
    void sweepRetiredClients();

    CheckCycleDeps m;
    HttpClient::Bounds m_bounds;
    qint64 m_listedRoom = 0; // what the message rows of this check may still take
    bool m_cursorBusy = false;
    bool m_dialogShown = false;
    std::vector<QPointer<HttpClient>> m_retired; // clients taken out while busy
    std::vector<QString> m_checkedThisRun;
};
