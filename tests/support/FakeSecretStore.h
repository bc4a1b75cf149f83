// SPDX-License-Identifier: MIT
#pragma once

#include "SecretStore.h"

#include <map>

// Secrets in a map; can be told to fail every call, or to stand for a store
// that keeps them only for this run.
class FakeSecretStore : public SecretStore {
public:
    std::optional<QString> read(const QString& entry) override {
        if (failAll)
            return std::nullopt;
        const auto it = m_entries.find(entry);
        if (it == m_entries.end())
            return std::nullopt;
        return it->second;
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

    bool failAll = false;
    bool atRest = true;

private:
    std::map<QString, QString> m_entries;
    std::map<QString, QString> m_logins;
};
