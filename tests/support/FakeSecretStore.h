// SPDX-License-Identifier: MIT
#pragma once

#include "store/SecretStore.h"

#include <map>
#include <set>

// A secret store kept in memory that a test can look into and tell to fail.
class FakeSecretStore : public SecretStore {
public:
    std::optional<QString> read(const QString& entry) override {
        const SecretLookup found = lookup(entry);
        if (found.result != SecretLookup::Result::Found)
            return std::nullopt;
        return found.secret;
    }
    SecretLookup lookup(const QString& entry) override {
        if (failAll || unreadable.count(entry) > 0)
            return {SecretLookup::Result::Unreadable, QString()};
        const auto it = m_entries.find(entry);
        if (it == m_entries.end())
            return {SecretLookup::Result::NotFound, QString()};
        return {SecretLookup::Result::Found, it->second};
    }
    bool write(const QString& entry, const QString& secret) override {
        if (failAll)
            return false;
        m_entries[entry] = secret;
        return true;
    }
    bool writeWithLogin(const QString& entry, const QString& secret, const QString& login) override {
        if (!write(entry, secret))
            return false;
        m_logins[entry] = login;
        return true;
    }
    bool remove(const QString& entry) override {
        if (failAll)
            return false;
        m_entries.erase(entry);
        m_logins.erase(entry);
        return true;
    }
    bool keepsSecretsAtRest() const override { return atRest; }

    const std::map<QString, QString>& entries() const { return m_entries; }
    // The login name written with each entry (empty when none was given).
    const std::map<QString, QString>& logins() const { return m_logins; }

    // Every call fails, as a store that refuses everything.
    bool failAll = false;
    // Entries whose reads go unanswered, as behind a locked collection.
    std::set<QString> unreadable;
    // False stands for a store that fell back to memory.
    bool atRest = true;

private:
    std::map<QString, QString> m_entries;
    std::map<QString, QString> m_logins;
};
