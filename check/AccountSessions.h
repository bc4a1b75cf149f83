// SPDX-License-Identifier: MIT
#pragma once

#include "check/HttpClient.h"
#include "check/SecureHosts.h"

#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <vector>

// The HTTP sessions of the accounts, one per profile, kept by the profile's
// description as the check saw it. A session is the client that holds the
// account's cookies and the inbox form query a delete continues from. The
// check opens them, each for one profile record; the delete asks for the one
// of a row's profile and gets it only while that very record is the one listed
// under the description. UI thread only.
//
// A request waits in a local event loop, so a session can be let go from a
// handler while a check or a delete still uses it further up the stack. While
// any Hold lives, and while its request waits, a session let go only leaves the
// list; it is destroyed once nothing can reach it any more.
class AccountSessions {
public:
    AccountSessions() = default;
    ~AccountSessions();
    AccountSessions(const AccountSessions&) = delete;
    AccountSessions& operator=(const AccountSessions&) = delete;

    // The bounds every session made from now on gets.
    void setBounds(const HttpClient::Bounds& bounds) { m_bounds = bounds; }
    // The hosts spoken to over TLS only, handed to every session made from now
    // on; it must outlive them. None when null.
    void setSecureHosts(SecureHosts* hosts) { m_secureHosts = hosts; }
    SecureHosts* secureHosts() const { return m_secureHosts; }

    // The profile's session, made on first use: bound to the cookie handler, with the bounds.
    // It belongs to no record: deleteSession() never gives it.
    HttpClient& session(const QString& profile);
    // A fresh session (as session() makes it) for the profile record the check
    // is about to log in, by the record's key; the description's session before
    // it goes. Once a description has been opened for a second time since the
    // last clear(), its rows may belong to either account, so it has no session
    // a delete may use until the next check.
    HttpClient& open(const QString& profile, quint64 record);
    // The session the last check opened for this record under this description,
    // once that check left its inbox form query; null otherwise: no session,
    // another record's, a description opened twice, no form query, or record 0.
    HttpClient* deleteSession(const QString& profile, quint64 record) const;
    // The profile's session, or null when it has none.
    HttpClient* find(const QString& profile) const;

    // The inbox form query of the profile's session; empty when it has none.
    QString deleteQuery(const QString& profile) const;
    void setDeleteQuery(const QString& profile, const QString& query);

    // Lets the profile's session go (see above for when it is destroyed), and
    // destroys those let go before that nothing uses any more.
    void retire(const QString& profile);
    // The same for every session.
    void clear();
    // Ends the requests under way at once as failed requests (the program is ending).
    void abortRequests();

    // Kept by a check or a delete while it runs: sessions let go meanwhile stay alive.
    class Hold {
    public:
        explicit Hold(AccountSessions& sessions) : m_sessions(sessions) { ++m_sessions.m_holds; }
        ~Hold() { m_sessions.endHold(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        AccountSessions& m_sessions;
    };

private:
    struct Session {
        std::unique_ptr<HttpClient> client;
        QString deleteQuery;
        quint64 record = 0; // the profile record it was opened for; 0 for none
    };
    // Moves a client to the released ones.
    void letGo(std::unique_ptr<HttpClient> client);
    void endHold();
    // Destroys every session let go that nothing can reach now.
    void destroyReleased();

    HttpClient::Bounds m_bounds;
    SecureHosts* m_secureHosts = nullptr;
    std::map<QString, Session> m_sessions;
    // Descriptions opened since the last clear(): true once opened a second time.
    std::map<QString, bool> m_openedTwice;
    std::vector<std::unique_ptr<HttpClient>> m_released;
    int m_holds = 0;
};
