// SPDX-License-Identifier: MIT
#pragma once

#include "core/MailList.h"

#include <QList>
#include <QObject>
#include <QString>

class AccountSessions;
class Activity;
class BusyCursor;
class CheckOutcome;
class HttpClient;
class ProfileStore;
class UserMessages;

// Deletes messages on the web-mail server and takes them off the list. Each
// run of the given messages of one profile (in the order given, the list's;
// messages left out between them do not end it) becomes one GET through the
// session the last check opened for the row's own profile record, found by
// the profile's description as the check saw it: its form query,
// "&del.x=Delete&" and the messages' msg parts joined by "&". The answers go to
// temp2.html and are not examined; a request that fails is passed over.
//
// A run whose profile has no such session now (the profile was deleted,
// renamed or added anew since the check, its description names two records,
// or its session is gone) sends nothing: its messages stay listed, and once
// the delete has ended one message asks the user to check mail again.
class MailDeleter : public QObject {
    Q_OBJECT
public:
    MailDeleter(CheckOutcome& outcome, Activity& activity, AccountSessions& sessions, MailList& list,
                ProfileStore& profiles, BusyCursor& cursor, UserMessages& messages,
                QObject* parent = nullptr);

    // Deletes `messages` (the marked rows, in the list's order), copies taken
    // beforehand, so marks changed while requests wait change nothing about
    // what is deleted. Each is taken off the list as it is reached. Returns
    // when every request has been answered or has failed. Marks the delete as
    // running and locks the list's sort for its duration.
    // Any failure other than a failed request (the answer file cannot be made)
    // ends the delete at once and is thrown on, after the same clean-up.
    // Does nothing while a delete runs; stops at the next message once the program is ending.
    void run(const QList<MailMessage>& messages);

Q_SIGNALS:
    // The progress bar's position, 0 to 100: 0 at the start and at every
    // message, then each piece of an answer's share of its announced length.
    void progressChanged(int percent);

private:
    struct Group;
    // The delete itself; true when some messages were kept for want of their session.
    bool deleteMessages(const QList<MailMessage>& messages);
    Group openGroup(const MailMessage& first);
    // Sends the group's request; true when it turned out of date first.
    bool finish(Group& group);
    void send(Group& group, HttpClient& session);
    void onAnswerPiece(HttpClient* client, qint64 length);

    CheckOutcome& m_outcome; // each message taken off counts one new message less
    Activity& m_activity;
    AccountSessions& m_sessions;
    MailList& m_list;
    ProfileStore& m_profiles;
    BusyCursor& m_cursor;
    UserMessages& m_messages;
};
