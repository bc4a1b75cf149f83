// SPDX-License-Identifier: MIT
#pragma once

#include "core/AccountResult.h"
#include "notify/NotificationService.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class MailList;

// What the user asked to be told of.
struct NotificationChoices {
    bool newMail = true;
    bool accountFailures = true;
};

// One message of a check, as a notification lists it. key tells it apart from
// the other messages, check after check; where it is empty the sender and the
// subject do.
struct MessageLine {
    QString sender;
    QString subject;
    QString key{};
};

// Decides what the desktop is told after each check and keeps the program to
// one notification on screen: each one replaces the one before.
//  - new mail: the count and the messages that no notification announced
//    yet, then the others, clicking it opens the list; the same new mail found
//    again by later checks is not announced again;
//  - an account that starts failing (or fails for another reason), and one
//    that works again; the same failure check after check is told once. These
//    carry the desktop's error icon.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxListedMessages = 5;
    static constexpr const char* ErrorIcon = "dialog-error";

    explicit DesktopNotifications(NotificationService& service, QObject* parent = nullptr);

    // After a check: the results of the accounts it checked, the new mail it
    // found in all, the messages in the order of the list.
    void checkEnded(const QList<AccountResult>& results, int totalNewCount,
                    const QList<MessageLine>& messages, NotificationChoices choices);
    // The new-mail window was shown: its notification has done its work.
    void newMailWindowShown();

    // The messages of the list, in its order (newest first).
    static QList<MessageLine> messagesOf(const MailList& list);
    // Text made safe for the service's markup: shown as written, never read as markup.
    static QString escaped(const QString& text);

    // The id of the program's notification on screen; 0 when none is known.
    uint currentId() const { return m_id; }

Q_SIGNALS:
    // The user clicked the new-mail notification.
    void openNewMailRequested();

private:
    void send(NotificationService::Request request, bool aboutNewMail);
    void onActionInvoked(uint id, const QString& key);
    void onClosed(uint id);

    NotificationService& m_service;
    QMap<QString, QString> m_failing; // profile -> the reason it was last told to fail with
    QSet<QString> m_announced;        // keys of the messages the last new-mail notification announced
    int m_announcedCount = 0;         // and the count it gave
    uint m_id = 0;
    bool m_showsNewMail = false;   // the notification on screen is the new-mail one
    bool m_waiting = false;        // a notification was sent and its id has not come back
    bool m_closeWhenShown = false; // the window was shown while the id was on its way
    std::optional<std::pair<NotificationService::Request, bool>> m_next; // sent once the id is back
};
