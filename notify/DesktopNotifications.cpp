// SPDX-License-Identifier: MIT
#include "notify/DesktopNotifications.h"

#include "core/MailList.h"
#include "core/Notifier.h"

#include <QPointer>

// Turns the outcome of a mail check into at most one desktop notification. checkEnded() compares
// the results with m_failing, composes a request and hands it to send(), which lets one request
// travel to the service at a time and parks a later one in m_next. The service's answer fills
// m_id, and the clicks and closings that come back as signals are matched against that id.
// newMailWindowShown() takes a new-mail notification down, at once or as soon as its id is known.
DesktopNotifications::DesktopNotifications(NotificationService& service, QObject* parent)
    : QObject(parent), m_service(service) {
    connect(&m_service, &NotificationService::actionInvoked, this, &DesktopNotifications::onActionInvoked);
    connect(&m_service, &NotificationService::notificationClosed, this, &DesktopNotifications::onClosed);
}

// Line breaks and tabs are control characters too, so a subject that holds one cannot start a line
// of its own in the body.
QString DesktopNotifications::escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        default:
            // A control character would break the line layout; a page may hold any.
            out += c.category() == QChar::Other_Control ? QChar(QLatin1Char(' ')) : c;
        }
    }
    return out;
}

namespace {
QString keyOf(const MessageLine& line) {
    return line.key.isEmpty() ? line.sender + QChar(0x1f) + line.subject : line.key;
}
} // namespace

QList<MessageLine> DesktopNotifications::messagesOf(const MailList& list) {
    QList<MessageLine> lines;
    for (const MailMessage& message : list.messages()) {
        // What the page shows of a message; its link and form field may carry
        // the session, which changes from check to check.
        const QChar sep(0x1f);
        MessageLine line{message.sender, message.subject,
                         message.profile + sep + message.sender + sep + message.subject + sep + message.date +
                             sep + message.size};
        if (line.sender.isEmpty() && line.subject.isEmpty())
            continue;
        lines.append(line);
    }
    return lines;
}

void DesktopNotifications::checkEnded(const QList<AccountResult>& results, int totalNewCount,
                                      const QList<MessageLine>& messages, NotificationChoices choices) {
    QStringList failingNames;
    QStringList failureLines;
    QStringList recoveredNames;
    for (const AccountResult& result : results) {
        const auto known = m_failing.constFind(result.profile);
        if (result.failed()) {
            const QString reason = result.reasonText();
            if (known != m_failing.constEnd() && known.value() == reason)
                continue;
            m_failing.insert(result.profile, reason);
            failingNames.append(result.profile);
            failureLines.append(escaped(result.profile + QStringLiteral(": ") + reason));
        } else if (known != m_failing.constEnd()) {
            m_failing.remove(result.profile);
            recoveredNames.append(result.profile);
        }
    }

    // The messages no notification announced yet come first.
    QList<MessageLine> fresh;
    QList<MessageLine> announced;
    for (const MessageLine& line : messages)
        (m_announced.contains(keyOf(line)) ? announced : fresh).append(line);
    const bool unannounced = !fresh.isEmpty() || (messages.isEmpty() && totalNewCount != m_announcedCount);
    const bool tellMail = choices.newMail && totalNewCount > 0 && unannounced;
    const bool tellFailures =
        choices.accountFailures && (!failingNames.isEmpty() || !recoveredNames.isEmpty());
    if (!tellMail && !tellFailures)
        return;

    QStringList body;
    NotificationService::Request request;
    if (tellMail) {
        request.summary = newMailHeading(totalNewCount);
        const QList<MessageLine> listed = fresh + announced;
        for (qsizetype i = 0; i < listed.size() && i < MaxListedMessages; ++i)
            body.append(escaped(listed.at(i).sender + QStringLiteral(": ") + listed.at(i).subject));
        request.actions = {QStringLiteral("default"), QStringLiteral("View Message Header")};
        m_announced.clear();
        for (const MessageLine& line : messages)
            m_announced.insert(keyOf(line));
        m_announcedCount = totalNewCount;
    } else if (!failingNames.isEmpty()) {
        request.summary = QStringLiteral("Error in checking ") + failingNames.join(QStringLiteral(", "));
        request.icon = QString::fromLatin1(ErrorIcon);
    } else {
        request.summary =
            QStringLiteral("Checking works again for ") + recoveredNames.join(QStringLiteral(", "));
    }
    if (tellFailures) {
        body.append(failureLines);
        for (const QString& name : recoveredNames)
            body.append(escaped(name + QStringLiteral(": works again")));
    }
    request.body = body.join(QLatin1Char('\n'));
    send(std::move(request), tellMail);
}

void DesktopNotifications::send(NotificationService::Request request, bool aboutNewMail) {
    // Until the service has said which id the last one got, a new one could
    // not replace it: it waits for the id.
    if (m_waiting) {
        // Overwrites a request already parked: of three quick calls, the first and the third are
        // sent.
        m_next.emplace(std::move(request), aboutNewMail);
        return;
    }
    request.replacesId = m_id;
    m_waiting = true;
    m_showsNewMail = aboutNewMail;
    m_closeWhenShown = false;
    // The answer may arrive after this object is gone; the guarded pointer is then null.
    const QPointer<DesktopNotifications> self(this);
    m_service.notify(request, [self](uint id) {
        if (!self)
            return;
        // Both must be set before newMailWindowShown() below: still waiting, it would just set its
        // flag again, and without the id it could not close anything.
        self->m_waiting = false;
        self->m_id = id;
        if (id == 0)
            self->m_showsNewMail = false;
        if (self->m_closeWhenShown && self->m_showsNewMail)
            self->newMailWindowShown();
        if (self->m_next) {
            // Taken out and cleared before sending, so the same request is not found here again by
            // the next answer.
            auto next = std::move(*self->m_next);
            self->m_next.reset();
            self->send(std::move(next.first), next.second);
        }
    });
}

void DesktopNotifications::newMailWindowShown() {
    if (!m_showsNewMail)
        return;
    if (m_waiting) {
        m_closeWhenShown = true;
        return;
    }
    if (m_id != 0)
        m_service.close(m_id);
    // Forgotten without waiting for the closed signal, so the next request does not ask to replace
    // this one.
    m_id = 0;
    m_showsNewMail = false;
}

void DesktopNotifications::onActionInvoked(uint id, const QString& key) {
    // The service's signals also concern other programs' notifications, and 0 means that none of
    // ours is known.
    if (id == 0 || id != m_id || !m_showsNewMail)
        return;
    if (key == QLatin1String("default"))
        Q_EMIT openNewMailRequested();
}

void DesktopNotifications::onClosed(uint id) {
    if (id == 0 || id != m_id)
        return;
    m_id = 0;
    m_showsNewMail = false;
}
