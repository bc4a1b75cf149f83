// SPDX-License-Identifier: MIT
#include "mailwin/MailDeleter.h"

#include "check/AccountSessions.h"
#include "check/HttpClient.h"
#include "core/Activity.h"
#include "core/CheckOutcome.h"
#include "core/Config.h"
#include "core/Facilities.h"
#include "core/MailList.h"
#include "store/ProfileStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace {

const QString DeleteButtonField = QStringLiteral("&del.x=Delete&");
const QString OutOfDateText =
    QStringLiteral("The list is out of date: check mail again before deleting these messages.");

} // namespace

struct MailDeleter::Group {
    enum class Kind {
        Sends,     // the request goes through the profile's session
        Silent,    // the profile is on another server: nothing to send, the messages go
        OutOfDate, // no session of the last check for the profile: nothing sent, the messages stay
    };
    QString profile;
    quint64 record = 0; // the profile record the session must belong to
    Kind kind = Kind::OutOfDate;
    QString request;
    QList<MailMessage> taken; // the messages this group took off the list
};

MailDeleter::MailDeleter(CheckOutcome& outcome, Activity& activity, AccountSessions& sessions, MailList& list,
                         ProfileStore& profiles, BusyCursor& cursor, UserMessages& messages, QObject* parent)
    : QObject(parent), m_outcome(outcome), m_activity(activity), m_sessions(sessions), m_list(list),
      m_profiles(profiles), m_cursor(cursor), m_messages(messages) {}

void MailDeleter::run(const QList<MailMessage>& messages) {
    if (m_activity.deleteRunning())
        return;
    // Shown once the delete has ended, so the box holds up neither it nor a check.
    if (deleteMessages(messages) && !m_activity.ending())
        m_messages.showError(OutOfDateText);
}

bool MailDeleter::deleteMessages(const QList<MailMessage>& messages) {
    const Activity::Scope running = m_activity.deleteScope();
    // A session let go meanwhile (the program closing) stays alive while a request may use it.
    const AccountSessions::Hold hold(m_sessions);
    m_list.setSortLocked(true);
    struct CleanUp {
        MailDeleter& d;
        ~CleanUp() {
            d.m_cursor.setNormal();
            d.m_list.setSortLocked(false);
            QFile::remove(systemFilePath(ScratchFileName));
        }
    } cleanUp{*this};

    bool outOfDate = false;
    Q_EMIT progressChanged(0);
    std::optional<Group> group;
    for (const MailMessage& mail : messages) {
        if (m_activity.ending())
            return outOfDate;
        Q_EMIT progressChanged(0);
        if (!group || mail.profile != group->profile) {
            if (group)
                outOfDate |= finish(*group);
            if (m_activity.ending())
                return outOfDate;
            m_cursor.setBusy();
            group = openGroup(mail);
        } else if (group->kind == Group::Kind::Sends) {
            group->request += QLatin1Char('&') + mail.msg;
        }
        if (group->kind == Group::Kind::OutOfDate)
            continue;

        // Off the list (unless the list has been rebuilt under us), which then repaints.
        if (m_list.remove(mail))
            group->taken.append(mail);
        QCoreApplication::processEvents();
        m_outcome.setTotalNewCount(m_outcome.totalNewCount() - 1);
    }
    if (group && !m_activity.ending())
        outOfDate |= finish(*group);
    return outOfDate;
}

MailDeleter::Group MailDeleter::openGroup(const MailMessage& first) {
    Group group;
    group.profile = first.profile;
    // By the description's one record now listed: a profile deleted or renamed
    // since the check, one added anew under the same description, and a
    // description listed twice find no session of the check.
    group.record = m_profiles.recordKey(first.profile);
    const std::optional<Profile> profile = m_profiles.readProfile(first.profile);
    if (!profile || !m_sessions.deleteSession(first.profile, group.record))
        return group;
    if (profile->server != webMailHost()) {
        group.kind = Group::Kind::Silent;
        return group;
    }
    group.kind = Group::Kind::Sends;
    group.request = m_sessions.deleteQuery(first.profile) + DeleteButtonField + first.msg;
    return group;
}

bool MailDeleter::finish(Group& group) {
    if (group.kind == Group::Kind::OutOfDate)
        return true;
    if (group.kind == Group::Kind::Silent)
        return false;
    // A handler run while the rows were taken off may have deleted the profile
    // or let its session go: then nothing is sent, and the rows come back (last).
    HttpClient* session = m_profiles.recordKey(group.profile) == group.record
                              ? m_sessions.deleteSession(group.profile, group.record)
                              : nullptr;
    if (!session) {
        m_list.append(group.taken);
        m_outcome.setTotalNewCount(m_outcome.totalNewCount() + static_cast<int>(group.taken.size()));
        return true;
    }
    if (!session->busy())
        send(group, *session);
    return false;
}

void MailDeleter::onAnswerPiece(HttpClient* client, qint64 length) {
    // The share of this one piece in the announced length, halves to even.
    const qint64 total = client ? client->contentLength() : -1;
    // Stays 0 when the total is unknown or zero. A piece of 125 bytes out of 1000 is 12.5 and
    // gives 12; 375 bytes is 37.5 and gives 38.
    int percent = 0;
    if (total > 0)
        percent = static_cast<int>(
            std::nearbyint(100.0 * static_cast<double>(length) / static_cast<double>(total)));
    Q_EMIT progressChanged(std::clamp(percent, 0, 100));
}

void MailDeleter::send(Group& group, HttpClient& session) {
    QPointer<HttpClient> client = &session;

    // Whatever happens, the client gives the file and the progress handler back.
    QFile answer(systemFilePath(DeleteAnswerFileName));
    struct Release {
        QPointer<HttpClient>& client;
        QFile& file;
        ~Release() {
            if (client) {
                client->bodySink = nullptr;
                client->onDocData = nullptr;
            }
            file.close();
        }
    } release{client, answer};

    client->onDocData = [this](HttpClient* sender, const char*, qint64 length) {
        onAnswerPiece(sender, length);
    };
    client->url = group.request;
    if (answer.exists() && !answer.remove())
        throw std::runtime_error(QStringLiteral("Cannot replace %1: %2")
                                     .arg(answer.fileName(), answer.errorString())
                                     .toStdString());
    if (!answer.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error(QStringLiteral("Cannot create file %1: %2")
                                     .arg(answer.fileName(), answer.errorString())
                                     .toStdString());
    client->bodySink = &answer;
    Q_EMIT progressChanged(0);
    try {
        client->blockingGet();
    } catch (const HttpError&) {
        // The server's answer is not examined; a failed request is not reported.
    }
}
