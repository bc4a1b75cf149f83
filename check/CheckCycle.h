// SPDX-License-Identifier: MIT
#pragma once

#include "check/AccountFetch.h"
#include "check/AccountSessions.h"
#include "check/PageScanner.h"
#include "core/Activity.h"
#include "core/CheckOutcome.h"
#include "core/CheckSchedule.h"
#include "core/Clock.h"
#include "core/Facilities.h"
#include "core/MailList.h"
#include "core/Options.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <vector>

class ProfileStore;
class DialUpLink;
class QLocale;

// Everything one check reads and changes, owned by the program.
struct CheckCycleDeps {
    CheckOutcome& outcome;     // what the check comes to, kept until the next one
    Activity& activity;        // what runs now, and whether the program is ending
    AccountSessions& sessions; // each profile's HTTP session, kept for the delete
    AccountResults& results;   // each profile's last result, kept from check to check
    Options& opts;
    ProfileStore& profiles;
    MailList& mailList;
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
    const Clock& clock; // the time of day the check ends
};

// The check over all profiles, run by the schedule or by the tray menu.
class CheckCycle : public QObject {
    Q_OBJECT
public:
    explicit CheckCycle(CheckCycleDeps deps, QObject* parent = nullptr);

    // One check. Not started over a running one, nor once the program is ending;
    // one asked for while a delete runs is held and started when the delete ends.
    void run();
    // The user asked for a check: runs it as one (see manualCheck()).
    void checkNow();
    // The check running was asked for by the user: it goes out even where the
    // options say to check only while online and the line is down.
    bool manualCheck() const { return m_manualCheck; }
    // The login URL of an account's user and password, both percent-encoded.
    static QString buildLoginUrl(const QString& user, const QString& password);

    // The results of the profiles the last check visited (or tried to), in order.
    QList<AccountResult> lastCheckResults() const;

    // The locale's long time format (hours, minutes, seconds) without its time zone.
    static QString longTimeFormatWithoutZone(const QLocale& locale);
    // The time of day as the check's outcome keeps it.
    static QString timeOfDayText(const QTime& time);

Q_SIGNALS:
    // A dial starts: the program's visible window comes forward before the
    // connecting dialog shows.
    void bringToFrontRequested();

private:
    enum class Ending { Finished, BeforeLoop, Terminated };
    Ending runCheck();
    // Dials when the options ask for it; false when the check is to end here.
    void askSecretsAgain();
    bool dial();
    void checkProfile(int position);
    // Keeps the outcome of the account just checked.
    void recordAccountResult(const QString& name, const AccountFetchResult& fetched);

    CheckCycleDeps m;
    qint64 m_listedRoom = 0; // what the message rows of this check may still take
    // The scanner's verdict on the last account scanned, from check to check.
    InboxVerdict m_lastVerdict = InboxVerdict::None;
    bool m_manualCheck = false;
    bool m_cursorBusy = false;
    bool m_dialogShown = false;
    std::vector<QString> m_checkedThisRun;
};
