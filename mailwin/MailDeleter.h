// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class AccountSessions;
class Activity;
class BusyCursor;
class HttpClient;
class MailGrid;
class ProfileStore;
struct CheckState;

// Deletes marked messages on the web-mail server and takes them off the list.
// Each run of marked rows of one profile (in the list's order; unmarked rows
// between them do not end it) becomes one GET through the session the last
// check left for the row's profile, found by the profile's name: its form query,
// "&del.x=Delete&" and the rows' Msg cells joined by "&". The answers go to
// temp2.html and are not examined; a request that fails is passed over.
class MailDeleter : public QObject {
    Q_OBJECT
public:
    // One row of the list as it was when the delete was asked for.
    struct ListedMail {
        bool marked = false;
        QString profile;
        QString msg;
    };

    MailDeleter(CheckState& state, Activity& activity, AccountSessions& sessions, MailGrid& grid,
                ProfileStore& profiles, BusyCursor& cursor, QObject* parent = nullptr);

    // The data rows of the grid with their marks, in the list's order.
    static QList<ListedMail> listedMail(const MailGrid& grid);

    // Deletes the marked rows of `rows`, a copy of the list taken beforehand, so
    // marks changed or a list sorted while requests wait change nothing about
    // what is deleted. Returns when every request has been answered or has
    // failed. Marks the delete as running and locks the grid's sort for its duration.
    // Any failure other than a failed request (the answer file cannot be made)
    // ends the delete at once and is thrown on, after the same clean-up.
    // Does nothing while a delete runs; stops at the next row once the program is ending.
    void run(const QList<ListedMail>& rows);

Q_SIGNALS:
    // The progress bar's position, 0 to 100: 0 at every row, then each piece of
    // an answer's share of its announced length.
    void progressChanged(int percent);
    // totalNewCount after a row has been taken off.
    void countChanged(int totalNewCount);

private:
    struct Group;
    void send(Group& group);
    void onAnswerPiece(HttpClient* client, qint64 length);

    CheckState& m_state;
    Activity& m_activity;
    AccountSessions& m_sessions;
    MailGrid& m_grid;
    ProfileStore& m_profiles;
    BusyCursor& m_cursor;
};
