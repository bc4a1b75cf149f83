// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>
#include <map>
#include <optional>

// The per-user secret store holding the profile passwords and the proxy password.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The secret of an entry; nullopt when there is none.
    virtual std::optional<QString> Read(const QString& entry) = 0;
    virtual bool Write(const QString& entry, const QString& secret) = 0;
    virtual bool Remove(const QString& entry) = 0;

    // Entry names: one per profile description (as the table gives it back), one for the proxy.
    // Profile entries carry a prefix that the proxy entry lacks, so no
    // description can name the proxy's entry.
    static QString ProfileEntry(const QString& description);
    static QString ProxyEntry();

    // Whether what was written so far outlives this run. A store that fell back
    // to memory says false; callers then keep their own copy on disk as it was.
    virtual bool KeepsSecretsAtRest() const { return true; }
};

// Kept in memory only: the test fake, and the fallback when no secret service answers.
class MemorySecretStore : public SecretStore {
public:
    std::optional<QString> Read(const QString& entry) override;
    bool Write(const QString& entry, const QString& secret) override;
    bool Remove(const QString& entry) override;
    const std::map<QString, QString>& Entries() const { return m_entries; }
    bool KeepsSecretsAtRest() const override { return AtRest; }
    // A fake that fails every call, for tests of the failure paths.
    bool FailAll = false;
    // A fake that stands for the in-memory fallback.
    bool AtRest = true;

private:
    std::map<QString, QString> m_entries;
};

// The freedesktop Secret Service, service "ORLNTF". Jobs are asynchronous; each
// call waits for its job with a local event loop, so the program stays responsive
// behind a password prompt. When no secret service answers, it says so once
// through OnUnavailable and from then on keeps secrets in memory only.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("ORLNTF"));
    std::optional<QString> Read(const QString& entry) override;
    bool Write(const QString& entry, const QString& secret) override;
    bool Remove(const QString& entry) override;
    bool Unavailable() const { return m_unavailable; }
    bool KeepsSecretsAtRest() const override { return !m_unavailable; }
    std::function<void(const QString& message)> OnUnavailable;

private:
    void markUnavailable(const QString& reason);
    QString m_service;
    bool m_unavailable = false;
    MemorySecretStore m_memory;
};
