// SPDX-License-Identifier: MIT
#include "CheckCycle.h"

#include "Config.h"
#include "DialUpLink.h"
#include "Looks.h"
#include "ProfileName.h"
#include "ProfileStore.h"
#include "AccountFetch.h"
#include "HttpClient.h"

#include <QLocale>
#include <QTime>

#include <algorithm>

namespace {

// Sets a guard flag for as long as the object lives, whatever ends the scope.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

QString errorText(const std::exception& error) {
    if (const auto* dial = dynamic_cast<const DialUpFailure*>(&error))
        return dial->Message;
    if (const auto* http = dynamic_cast<const HttpError*>(&error))
        return http->Reason;
    return QString::fromUtf8(error.what());
}

QString percentEncoded(const QString& text) {
    // Everything but the unreserved characters (letters, digits, "-", ".", "_", "~"), as UTF-8 bytes.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

bool isBlank(QChar c) {
    return c.isSpace();
}

} // namespace

CheckCycle::CheckCycle(CheckCycleDeps deps) : m(std::move(deps)) {}

QString CheckCycle::BuildLoginUrl(const QString& user, const QString& password) {
    return QStringLiteral("http://") + WebMailHost() + QStringLiteral("/prog/login?user=") +
           percentEncoded(user) + QStringLiteral("&pass=") + percentEncoded(password);
}

QString CheckCycle::LongTimeFormatWithoutZone(const QLocale& locale) {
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

QString CheckCycle::TimeOfDayText() {
    const QLocale locale;
    return locale.toString(QTime::currentTime(), LongTimeFormatWithoutZone(locale));
}

void CheckCycle::CheckEmail1Click() {
    m.State.ManualCheck = true;
    Timer1Timer();
}

void CheckCycle::Timer1Timer() {
    CheckState& s = m.State;
    // The waits of a check pump events, so this can be reached from inside a
    // running check; a second cycle would destroy clients whose requests wait.
    if (s.CheckRunning || s.Terminating)
        return;
    if (s.DeleteInProgress) {
        s.CheckAfterDelete = true;
        return;
    }

    Ending ending = Ending::Finished;
    QString failure;
    bool failed = false;
    {
        FlagScope running(s.CheckRunning);
        try {
            ending = runCheck();
        } catch (const std::exception& error) {
            failed = true;
            failure = errorText(error);
        } catch (...) {
            failed = true;
            failure = QStringLiteral("Unknown error while checking mail");
        }
        // Still marked as running while the error box is up: a check asked for
        // meanwhile is not started under it.
        if (failed) {
            if (m_dialogShown || m_cursorBusy) {
                m.Connecting.HideDialog();
                m.Cursor.SetNormal();
                m_dialogShown = false;
                m_cursorBusy = false;
            }
            m.Messages.ShowError(failure);
            IdleLook(m.Tray);
        }
    }
    // Only the check in which it was set reads it; a user's request ends with its check.
    s.ManualCheck = false;
    if ((failed || ending == Ending::BeforeLoop) && m.Opts.AutoCheck && !s.Terminating)
        m.Timer1.start();
}

CheckCycle::Ending CheckCycle::runCheck() {
    CheckState& s = m.State;
    const Options& o = m.Opts;

    m.Sound.nreset();
    s.CheckFailed = false;
    s.CheckErrorText.clear();
    s.TotalNewCount = 0;
    m.Timer1.stop();
    m.Grid.Reset();

    if (m.Profiles.ProfileNames.isEmpty())
        return Ending::BeforeLoop;

    const bool dialUpInUse = !o.Internet;
    // The link is asked even for a check the user asked for, as the rule reads.
    if (o.CheckOnline && dialUpInUse && !(m.DialUp && m.DialUp->IsDialUpConnected()) && !s.ManualCheck)
        return Ending::BeforeLoop;
    if (dialUpInUse && o.RASSelection != 0 && m.DialUp) {
        if (!dial())
            return Ending::BeforeLoop;
    }

    CheckingLook(m.Tray);
    // No delete and no other check runs now (see the guards above), so only a
    // client still inside a request is kept back.
    releaseOwnedClients(false);

    // Never more positions than there are client slots.
    const int last = std::min(s.ProfileCount, MaxClientSlots);
    for (int position = 1; position <= last; ++position) {
        if (s.Terminating)
            return Ending::Terminated;
        checkProfile(position);
    }
    if (s.Terminating)
        return Ending::Terminated;

    m.Grid.RemoveLastRow();
    const bool own = m.DialUp && m.DialUp->OwnConnection();
    if (m.Opts.Hangup && own)
        m.DialUp->DialUpHangUp();
    IdleLook(m.Tray);
    s.LastCheckTime = TimeOfDayText();

    if (s.TotalNewCount >= 1) {
        if (m.Opts.PlayCheck && !m.Opts.Playfile.isEmpty())
            s.SoundPending = true;
        if (m.Opts.PlayCheck && m.Opts.Playfile.isEmpty())
            m.Sound.Beep();
        s.NewMailPending = true;
    } else {
        if (!m.Opts.NoHangup && m.DialUp && m.DialUp->OwnConnection())
            m.DialUp->DialUpHangUp();
        s.NoMailPending = true;
    }
    m.Timer6.start();
    return Ending::Finished;
}

bool CheckCycle::dial() {
    DialUpLink& link = *m.DialUp;
    m.Connecting.SetCaption(QStringLiteral("Connecting to ") + link.Service());
    m.Cursor.SetBusy();
    m_cursorBusy = true;
    if (!link.IsDialUpConnected()) {
        if (m.BringToFront)
            m.BringToFront();
        m.Connecting.ShowInFront();
        m_dialogShown = true;
    }
    bool connected = true;
    try {
        link.DialUpConnect();
    } catch (...) {
        // Any failure of the dial ends the check without a word.
        connected = false;
    }
    m.Connecting.HideDialog();
    m.Cursor.SetNormal();
    m_dialogShown = false;
    m_cursorBusy = false;
    return connected;
}

void CheckCycle::checkProfile(int position) {
    CheckState& s = m.State;
    s.CurrentSlot = position;
    const QStringList& names = m.Profiles.ProfileNames;
    // A position without a name is a profile still being added in the options
    // dialog; an empty name would be looked up as the first profile of the table.
    if (position > names.size() || names.at(position - 1).isEmpty())
        return;
    const QString name = names.at(position - 1);

    const std::optional<Profile> profile = m.Profiles.ReadProfile(name);
    s.CurrentProfile = name;
    m.Tray.SetHint(QStringLiteral("Checking ") + name);
    s.CurrentUser = profile ? profile->Name : QString();
    s.CurrentPassword = profile ? profile->Password : QString();
    if (!profile || !profile->Checked)
        return;

    // The page file is named after the profile: a name another program wrote
    // that is not a plain file name is never used as one.
    if (!IsPlainProfileName(name)) {
        s.CheckFailed = true;
        s.CheckErrorText = QStringLiteral("Error in checking ") + name;
        return;
    }

    auto* client = new HttpClient(m.ClientOwner);
    ClientSlot& slot = s.Slot(position);
    slot.Client = client;
    slot.Owned = true;
    client->OnCookie = acceptCookie;

    s.LoginUrl = BuildLoginUrl(s.CurrentUser, s.CurrentPassword);
    const Options& o = m.Opts;
    if (!o.Proxy.isEmpty() && o.ProxyCheck) {
        client->Proxy = o.Proxy;
        client->ProxyPort = o.Proxyport;
        client->ProxyUsername = o.Proxyuser;
        client->ProxyPassword = o.Proxypasswd;
    } else {
        client->Proxy.clear();
    }
    client->URL = s.LoginUrl;
    fetchAccount(s, m.Grid, m.PageLines, m.RowLines);
    s.TotalNewCount += s.AccountNewCount;
}

void CheckCycle::AbortRequests() {
    for (ClientSlot& slot : m.State.ClientSlots) {
        if (slot.Owned && slot.Client && slot.Client->Busy())
            slot.Client->Abort();
    }
    for (const QPointer<QObject>& retired : m_retired) {
        auto* client = static_cast<HttpClient*>(retired.data());
        if (client && client->Busy())
            client->Abort();
    }
}

void CheckCycle::DestroyClients() {
    const CheckState& s = m.State;
    // While a check or a delete is on the stack, even an idle client may be used
    // again by it before it returns: then the clients only leave their slots.
    releaseOwnedClients(s.CheckRunning || s.DeleteInProgress);
}

void CheckCycle::releaseOwnedClients(bool keepAll) {
    if (!keepAll)
        sweepRetiredClients();
    for (ClientSlot& slot : m.State.ClientSlots) {
        if (slot.Owned && slot.Client) {
            if (keepAll || slot.Client->Busy()) {
                m_retired.emplace_back(slot.Client);
            } else {
                delete slot.Client;
                slot.Client = nullptr;
            }
        }
        slot.Owned = false;
    }
}

void CheckCycle::sweepRetiredClients() {
    std::vector<QPointer<QObject>> keep;
    for (const QPointer<QObject>& retired : m_retired) {
        auto* client = static_cast<HttpClient*>(retired.data());
        if (!client)
            continue;
        if (client->Busy()) {
            keep.push_back(retired);
            continue;
        }
        for (ClientSlot& slot : m.State.ClientSlots) {
            if (slot.Client == client)
                slot.Client = nullptr;
        }
        delete client;
    }
    m_retired = std::move(keep);
}
