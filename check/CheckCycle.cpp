// SPDX-License-Identifier: MIT
#include "check/CheckCycle.h"

#include "check/AccountFetch.h"
#include "check/HttpClient.h"
#include "core/Config.h"
#include "core/Looks.h"
#include "core/ProfileName.h"
#include "core/UnwindThenShow.h"
#include "dialup/DialUpLink.h"
#include "store/ProfileStore.h"

#include <QDateTime>
#include <QLocale>
#include <QLoggingCategory>
#include <QTime>

#include <algorithm>

Q_LOGGING_CATEGORY(lcCheck, "orlntf.check", QtCriticalMsg)

namespace {

QString percentEncoded(const QString& text) {
    // Everything but the unreserved characters (letters, digits, "-", ".", "_", "~"), as UTF-8 bytes.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

bool isBlank(QChar c) {
    return c.isSpace();
}

} // namespace

CheckCycle::CheckCycle(CheckCycleDeps deps, QObject* parent) : QObject(parent), m(deps) {}

QString CheckCycle::buildLoginUrl(const QString& user, const QString& password) {
    return QStringLiteral("http://") + webMailHost() + QStringLiteral("/prog/login?user=") +
           percentEncoded(user) + QStringLiteral("&pass=") + percentEncoded(password);
}

QString CheckCycle::longTimeFormatWithoutZone(const QLocale& locale) {
    // The long format carries the zone as a run of "t"; drop it with the blank that
    // separates it from the rest, and any brackets left empty around it.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    bool dropLeadingBlank = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            dropLeadingBlank = false;
            continue;
        }
        if (!quoted && c == QLatin1Char('t')) {
            while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('t'))
                ++i;
            while (!out.isEmpty() && isBlank(out.back()))
                out.chop(1);
            const QChar next = i + 1 < format.size() ? format.at(i + 1) : QChar();
            if (!out.isEmpty() && ((out.back() == QLatin1Char('(') && next == QLatin1Char(')')) ||
                                   (out.back() == QLatin1Char('[') && next == QLatin1Char(']')))) {
                out.chop(1);
                ++i;
                while (!out.isEmpty() && isBlank(out.back()))
                    out.chop(1);
            }
            dropLeadingBlank = out.isEmpty();
            continue;
        }
        if (dropLeadingBlank && !quoted && isBlank(c))
            continue;
        dropLeadingBlank = false;
        out += c;
    }
    out = out.trimmed();
    if (out.isEmpty())
        out = QStringLiteral("HH:mm:ss");
    return out;
}

QString CheckCycle::timeOfDayText(const QTime& time) {
    const QLocale locale;
    return locale.toString(time, longTimeFormatWithoutZone(locale));
}

void CheckCycle::checkNow() {
    m_manualCheck = true;
    run();
}

void CheckCycle::run() {
    Activity& activity = m.activity;
    // The waits of a check pump events, so this can be reached from inside a
    // running check; a second cycle would destroy clients whose requests wait.
    if (activity.checkRunning() || activity.ending())
        return;
    if (activity.deleteRunning()) {
        activity.holdCheckUntilDeleteEnds();
        return;
    }

    Ending ending = Ending::Finished;
    bool failed = false;
    {
        // The error box does not wait for the user: the check ends, and the
        // timer is re-armed below, while it is still up.
        const Activity::Scope running = activity.checkScope();
        failed = !unwindThenShowError(
            m.messages, [&] { ending = runCheck(); },
            [&] {
                if (m_dialogShown || m_cursorBusy) {
                    m.connecting.hideDialog();
                    m.cursor.setNormal();
                    m_dialogShown = false;
                    m_cursorBusy = false;
                }
            });
        if (failed)
            idleLook(m.tray);
    }
    // Only the check in which it was set reads it; a user's request ends with its check.
    m_manualCheck = false;
    if ((failed || ending == Ending::BeforeLoop) && !activity.ending())
        m.schedule.resume();
}

CheckCycle::Ending CheckCycle::runCheck() {
    CheckOutcome& outcome = m.outcome;
    const Options& o = m.opts;

    m.sound.stop();
    outcome.clearFailure();
    outcome.setTotalNewCount(0);
    m.schedule.pause();
    m.mailList.clear();
    m_listedRoom = MaxListedBytes;
    m_checkedThisRun.clear();

    if (m.profiles.profileCount() == 0)
        return Ending::BeforeLoop;

    const bool dialUpInUse = !o.dedicatedLine;
    // The link is asked even for a check the user asked for, as the rule reads.
    if (o.checkOnlyWhenOnline && dialUpInUse && !(m.dialUp && m.dialUp->isDialUpConnected()) &&
        !m_manualCheck)
        return Ending::BeforeLoop;
    if (dialUpInUse && o.selectedDialUpEntry != 0 && m.dialUp) {
        if (!dial())
            return Ending::BeforeLoop;
    }

    checkingLook(m.tray);
    // Each check logs in afresh: the sessions of the last one go. No delete and
    // no other check runs now (see the guards above).
    m.sessions.clear();
    const AccountSessions::Hold hold(m.sessions);

    askSecretsAgain();

    const int last = std::min(m.profiles.profileCount(), MaxCheckedProfiles);
    for (int position = 1; position <= last; ++position) {
        if (m.activity.ending())
            return Ending::Terminated;
        checkProfile(position);
    }
    if (m.activity.ending())
        return Ending::Terminated;

    const bool own = m.dialUp && m.dialUp->ownConnection();
    if (m.opts.forceHangUp && own)
        m.dialUp->dialUpHangUp();
    idleLook(m.tray);
    outcome.setLastCheckTime(timeOfDayText(m.clock.now().time()));

    using Pending = CheckOutcome::Pending;
    if (outcome.totalNewCount() >= 1) {
        if (m.opts.playSound && !m.opts.soundFile.isEmpty())
            outcome.setPending(Pending::Sound);
        if (m.opts.playSound && m.opts.soundFile.isEmpty())
            m.sound.beep();
        outcome.setPending(Pending::NewMail);
    } else {
        if (!m.opts.stayConnected && m.dialUp && m.dialUp->ownConnection())
            m.dialUp->dialUpHangUp();
        outcome.setPending(Pending::NoMail);
    }
    m.notifyTimer.start();
    return Ending::Finished;
}

// Each check asks the secret store afresh: one that gave up on a silent service
// in the last check asks it again, and a proxy password it could not give
// before is asked for once more.
void CheckCycle::askSecretsAgain() {
    SecretStore& secrets = m.profiles.secrets();
    secrets.beginRound();
    Options& o = m.opts;
    if (!o.proxyPasswordUnavailable || !o.proxyPassword.isEmpty() || !o.useProxy || o.proxyHost.isEmpty())
        return;
    const SecretLookup proxy = secrets.lookup(SecretStore::proxyEntry());
    if (proxy.result == SecretLookup::Result::Unreadable)
        return;
    o.proxyPassword = proxy.secret;
    o.proxyPasswordUnavailable = false;
}

bool CheckCycle::dial() {
    DialUpLink& link = *m.dialUp;
    m.connecting.setCaption(QStringLiteral("Connecting to ") + link.service());
    m.cursor.setBusy();
    m_cursorBusy = true;
    if (!link.isDialUpConnected()) {
        Q_EMIT bringToFrontRequested();
        m.connecting.showInFront();
        m_dialogShown = true;
    }
    bool connected = true;
    try {
        link.dialUpConnect();
    } catch (...) {
        // Any failure of the dial ends the check without a word.
        connected = false;
    }
    m.connecting.hideDialog();
    m.cursor.setNormal();
    m_dialogShown = false;
    m_cursorBusy = false;
    return connected;
}

void CheckCycle::checkProfile(int position) {
    const QStringList& names = m.profiles.profileNames();
    // A position without a name is a profile still being added in the options
    // dialog; an empty name would be looked up as the first profile of the table.
    if (position > names.size() || names.at(position - 1).isEmpty())
        return;
    const QString name = names.at(position - 1);

    // By position: a description listed twice names two records, each with its own password.
    const std::optional<Profile> profile = m.profiles.profileAt(position - 1);
    m.tray.setHint(QStringLiteral("Checking ") + name);
    if (!profile || !profile->checked)
        return;

    const auto failedBeforeFetch = [&](FailureReason reason, const QString& detail) {
        AccountFetchResult fetched;
        fetched.recordFailure(reason, detail);
        recordAccountResult(name, fetched);
    };
    // An empty password is never sent in place of one the secret store keeps
    // but could not give (a locked collection, a refused prompt): neither the
    // account's nor, when the proxy is used, the proxy's.
    const Options& o = m.opts;
    const bool viaProxy = !o.proxyHost.isEmpty() && o.useProxy;
    if (profile->passwordUnavailable ||
        (viaProxy && o.proxyPasswordUnavailable && o.proxyPassword.isEmpty())) {
        qCInfo(lcCheck).noquote() << "Error in checking" << name << "-"
                                  << failureReasonText(FailureReason::SecretUnavailable);
        failedBeforeFetch(FailureReason::SecretUnavailable,
                          failureReasonText(FailureReason::SecretUnavailable));
        return;
    }

    // The page file is named after the profile: a name another program wrote
    // that is not a plain file name is never used as one.
    if (!isPlainProfileName(name)) {
        failedBeforeFetch(FailureReason::Other, NotPlainNameText);
        return;
    }

    // A profile listed twice logs in afresh the second time, as every account does.
    HttpClient& client = m.sessions.open(name, m.profiles.recordKeyAt(position - 1));
    if (viaProxy) {
        client.proxy = o.proxyHost;
        client.proxyPort = o.proxyPort;
        client.proxyUsername = o.proxyUser;
        client.proxyPassword = o.proxyPassword;
    } else {
        client.proxy.clear();
    }
    const AccountFetchResult fetched =
        fetchAccount(AccountFetch{.client = client,
                                  .profile = name,
                                  .loginAddress = buildLoginUrl(profile->name, profile->password),
                                  .mailList = m.mailList,
                                  .pageLines = m.pageLines,
                                  .rowLines = m.rowLines,
                                  .lastVerdict = m_lastVerdict,
                                  .listedRoom = m_listedRoom,
                                  .programEnding = [this] { return m.activity.ending(); }});
    m_lastVerdict = fetched.verdict;
    m_listedRoom -= fetched.listedBytes;
    m.sessions.setDeleteQuery(name, fetched.deleteQuery);
    m.outcome.setTotalNewCount(m.outcome.totalNewCount() + fetched.newCount);
    recordAccountResult(name, fetched);
}

void CheckCycle::recordAccountResult(const QString& name, const AccountFetchResult& fetched) {
    AccountResult result;
    result.profile = name;
    result.newCount = fetched.newCount;
    result.checkedAt = m.clock.now();
    if (fetched.failed()) {
        // The check as a whole failed; the tray names the last account that did.
        m.outcome.setFailed(QStringLiteral("Error in checking ") + name);
        result.outcome = AccountResult::Outcome::Failed;
        result.reason = fetched.failure;
        result.detail = fetched.failureText;
    } else {
        result.outcome =
            fetched.newCount > 0 ? AccountResult::Outcome::NewMail : AccountResult::Outcome::NoNewMail;
    }
    m.results.record(result);
    m_checkedThisRun.push_back(name);
}

QList<AccountResult> CheckCycle::lastCheckResults() const {
    QList<AccountResult> results;
    for (const QString& name : m_checkedThisRun) {
        if (const AccountResult* result = m.results.find(name))
            results.append(*result);
    }
    return results;
}
