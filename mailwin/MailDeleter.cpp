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

} // namespace

struct MailDeleter::Group {
    QString profile;
    bool builds = false; // the group sends a request
    QString request;
};

MailDeleter::MailDeleter(CheckOutcome& outcome, Activity& activity, AccountSessions& sessions, MailList& list,
                         ProfileStore& profiles, BusyCursor& cursor, QObject* parent)
    : QObject(parent), m_outcome(outcome), m_activity(activity), m_sessions(sessions), m_list(list),
      m_profiles(profiles), m_cursor(cursor) {}

void MailDeleter::run(const QList<MailMessage>& messages) {
    if (m_activity.deleteRunning())
        return;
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

    Q_EMIT progressChanged(0);
    std::optional<Group> group;
    for (const MailMessage& mail : messages) {
        if (m_activity.ending())
            return;
        Q_EMIT progressChanged(0);
        if (!group || mail.profile != group->profile) {
            if (group)
                send(*group);
            if (m_activity.ending())
                return;
            const std::optional<Profile> profile = m_profiles.readProfile(mail.profile);
            Group next;
            next.profile = mail.profile;
            m_cursor.setBusy();
            if (profile && profile->server == webMailHost() && m_sessions.find(mail.profile)) {
                next.builds = true;
                next.request = m_sessions.deleteQuery(mail.profile) + DeleteButtonField + mail.msg;
            }
            group = std::move(next);
        } else if (group->builds) {
            group->request += QLatin1Char('&') + mail.msg;
        }

        // Off the list (unless the list has been rebuilt under us), which then repaints.
        m_list.remove(mail);
        QCoreApplication::processEvents();
        m_outcome.setTotalNewCount(m_outcome.totalNewCount() - 1);
    }
    if (group && !m_activity.ending())
        send(*group);
}

void MailDeleter::onAnswerPiece(HttpClient* client, qint64 length) {
    // The share of this one piece in the announced length, halves to even.
    const qint64 total = client ? client->contentLength() : -1;
    int percent = 0;
    if (total > 0)
        percent = static_cast<int>(
            std::nearbyint(100.0 * static_cast<double>(length) / static_cast<double>(total)));
    Q_EMIT progressChanged(std::clamp(percent, 0, 100));
}

void MailDeleter::send(Group& group) {
    if (!group.builds)
        return;
    // The session may have gone since the group began (the program closing).
    QPointer<HttpClient> client = m_sessions.find(group.profile);
    if (!client || client->busy())
        return;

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
