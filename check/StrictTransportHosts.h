// SPDX-License-Identifier: MIT
#pragma once

#include "check/SecureHosts.h"

#include <QString>

#include <map>
#include <optional>

class Clock;

// A Strict-Transport-Security value as read: how long the host is to be
// spoken to over TLS only, and whether its subdomains are too.
struct StrictTransportPolicy {
    qint64 maxAgeSeconds = 0;
    bool includeSubDomains = false;
};

// Reads a Strict-Transport-Security value: ";"-separated directives whose
// names are read without letter case, values as tokens or quoted strings.
// max-age must be there once, as digits; includeSubDomains takes no value;
// other directives are passed over. A value that breaks any of this (no
// max-age, a directive named twice, a stray character) is no policy at all.
std::optional<StrictTransportPolicy> parseStrictTransport(const QString& value);

// The hosts that asked, over a verified TLS connection, to be spoken to over
// TLS only, each until its max-age runs out. They are kept in a file of their
// own, one host a line, read when the object is made and written whole (and
// atomically, readable by the user only) whenever the list changes, so they
// hold across restarts (a repeated policy only when its end has moved on by a
// tenth of its max-age). Address literals are kept as names are.
class StrictTransportHosts : public SecureHosts {
public:
    // The file in the per-user state folder: "$XDG_STATE_HOME/orlntf/strict-transport",
    // or "~/.local/state/orlntf/strict-transport" when that variable names no absolute folder.
    static QString userFilePath();

    // Reads the hosts from filePath (none when it is missing or unreadable);
    // entries already expired are dropped.
    StrictTransportHosts(QString filePath, const Clock& clock);

    bool secureOnly(const QString& host) const override;
    void noteStrictTransport(const QString& host, const QString& value) override;

    QString filePath() const { return m_filePath; }
    // How many hosts are remembered, expired ones included until they are next looked at.
    std::size_t size() const { return m_hosts.size(); }

    // A server can only name itself, but a redirect chain can visit many hosts:
    // past this many, the entry nearest its end makes way for a new one.
    static constexpr std::size_t MaxHosts = 1000;

private:
    struct Entry {
        qint64 expiresAt = 0; // seconds since the epoch
        bool includeSubDomains = false;
        qint64 savedExpiresAt = 0; // the end the file holds
    };
    void load();
    void save();
    qint64 nowSeconds() const;

    QString m_filePath;
    const Clock& m_clock;
    std::map<QString, Entry> m_hosts;
};
