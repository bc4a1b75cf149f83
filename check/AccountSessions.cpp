// SPDX-License-Identifier: MIT
#include "check/AccountSessions.h"

#include <algorithm>

// Keeps one HTTP client per profile description and puts off destroying a client that may still be
// in use. open() retires the old entry, has session() build a new one and stamps it with the
// record key that deleteSession() later compares. Clients let go move from the session map to a
// released list, which destroyReleased() empties of idle clients once no Hold is left. The delete
// query must be set after open(), since retiring drops it with the entry.
AccountSessions::~AccountSessions() = default;

HttpClient& AccountSessions::session(const QString& profile) {
    Session& entry = m_sessions[profile];
    if (!entry.client) {
        entry.client = std::make_unique<HttpClient>();
        entry.client->onCookie = acceptCookie;
        entry.client->bounds = m_bounds;
        entry.client->secureHosts = m_secureHosts;
    }
    return *entry.client;
}

HttpClient& AccountSessions::open(const QString& profile, quint64 record) {
    // try_emplace leaves an existing flag alone: the first open stores false, the second turns it
    // true, and later ones keep it true until clear().
    const auto [opened, first] = m_openedTwice.try_emplace(profile, false);
    if (!first)
        opened->second = true;
    // Must come before session(), which would otherwise hand back the old client with its cookies.
    retire(profile);
    HttpClient& client = session(profile);
    m_sessions[profile].record = record;
    return client;
}

HttpClient* AccountSessions::deleteSession(const QString& profile, quint64 record) const {
    const auto it = m_sessions.find(profile);
    if (record == 0 || it == m_sessions.end() || it->second.record != record ||
        it->second.deleteQuery.isEmpty())
        return nullptr;
    // After opens for records 1 and 2 under one description, the entry holds record 2, yet even a
    // request for 2 gets null.
    if (const auto opened = m_openedTwice.find(profile); opened != m_openedTwice.end() && opened->second)
        return nullptr;
    return it->second.client.get();
}

HttpClient* AccountSessions::find(const QString& profile) const {
    const auto it = m_sessions.find(profile);
    return it == m_sessions.end() ? nullptr : it->second.client.get();
}

QString AccountSessions::deleteQuery(const QString& profile) const {
    const auto it = m_sessions.find(profile);
    return it == m_sessions.end() ? QString() : it->second.deleteQuery;
}

// Never creates an entry, so a query arriving after its session was retired is dropped.
void AccountSessions::setDeleteQuery(const QString& profile, const QString& query) {
    const auto it = m_sessions.find(profile);
    if (it != m_sessions.end())
        it->second.deleteQuery = query;
}

void AccountSessions::retire(const QString& profile) {
    if (const auto it = m_sessions.find(profile); it != m_sessions.end()) {
        letGo(std::move(it->second.client));
        m_sessions.erase(it);
    }
    destroyReleased();
}

void AccountSessions::clear() {
    for (auto& [profile, entry] : m_sessions)
        letGo(std::move(entry.client));
    m_sessions.clear();
    m_openedTwice.clear();
    destroyReleased();
}

void AccountSessions::abortRequests() {
    // Each abort unwinds a wait: the lists may change under the loop, so the
    // clients to abort are gathered first.
    std::vector<QPointer<HttpClient>> busy;
    for (const auto& [profile, entry] : m_sessions) {
        if (entry.client && entry.client->busy())
            busy.emplace_back(entry.client.get());
    }
    for (const std::unique_ptr<HttpClient>& client : m_released) {
        if (client->busy())
            busy.emplace_back(client.get());
    }
    // An earlier abort may have led to the destruction of a later client; its QPointer is then
    // null and is skipped.
    for (const QPointer<HttpClient>& client : busy) {
        if (client)
            client->abort();
    }
}

// Null clients stay out of the released list, whose loops dereference each element unchecked.
void AccountSessions::letGo(std::unique_ptr<HttpClient> client) {
    if (client)
        m_released.push_back(std::move(client));
}

// With nested holds, only the end of the last one destroys anything.
void AccountSessions::endHold() {
    --m_holds;
    destroyReleased();
}

void AccountSessions::destroyReleased() {
    if (m_holds > 0)
        return;
    // A client whose request still waits is destroyed once it has returned:
    // at the next retire or clear, or with this object.
    std::erase_if(m_released, [](const std::unique_ptr<HttpClient>& client) { return !client->busy(); });
}
