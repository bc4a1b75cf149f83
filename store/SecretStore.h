// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>

// What a read of one entry found.
struct SecretLookup {
    enum class Result {
        Found,
        NotFound,   // the store answered: there is no such entry
        Unreadable, // the store did not answer it: a locked collection, a refused prompt
    };
    Result result = Result::NotFound;
    QString secret; // when found
};

// The per-user secret store holding the profile passwords and the proxy password.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The secret of an entry; nullopt when there is none or it cannot be read.
    virtual std::optional<QString> read(const QString& entry) = 0;
    // Like read, but tells a missing entry from one that could not be read.
    virtual SecretLookup lookup(const QString& entry);
    virtual bool write(const QString& entry, const QString& secret) = 0;
    // The same, and the store shows the login name that the secret belongs to
    // (a profile's login name, the proxy's user name) beside it.
    virtual bool writeWithLogin(const QString& entry, const QString& secret, const QString& login) {
        static_cast<void>(login);
        return write(entry, secret);
    }
    virtual bool remove(const QString& entry) = 0;

    // Entry names: one per profile description (as the table gives it back), one for the proxy.
    // Profile entries carry a prefix that the proxy entry lacks, so no
    // description can name the proxy's entry.
    static QString profileEntry(const QString& description);
    static QString proxyEntry();
    // What a keyring manager shows as the name of an entry: the program and
    // the profile, or the proxy.
    static QString entryLabel(const QString& entry);

    // Whether what was written so far outlives this run. A store that fell back
    // to memory says false; callers then keep their own copy on disk as it was.
    virtual bool keepsSecretsAtRest() const { return true; }
};

// Kept in memory only: the fallback when no secret service answers. Nothing
// written here outlives this run.
class MemorySecretStore : public SecretStore {
public:
    std::optional<QString> read(const QString& entry) override;
    SecretLookup lookup(const QString& entry) override;
    bool write(const QString& entry, const QString& secret) override;
    bool remove(const QString& entry) override;
    bool keepsSecretsAtRest() const override { return false; }
    // Whether the entry was removed (its secret made empty) since this store was made.
    bool removedInThisRun(const QString& entry) const;

private:
    std::map<QString, QString> m_entries;
    std::set<QString> m_removed;
};

// The freedesktop Secret Service, service "ORLNTF". Jobs are asynchronous; each
// call waits for its job with a local event loop, so the program stays responsive
// behind a password prompt. When no secret service answers, it says so once
// through onUnavailable and from then on keeps secrets in memory only.
//
// Every item written gets the label of its entry and the attributes "profile"
// (a profile's description) and "login" (where there is a login name), so a
// keyring manager tells the items apart. Items written before, labelled with the
// service's name alone, are found all the same and relabelled when next written.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("ORLNTF"));
    std::optional<QString> read(const QString& entry) override;
    SecretLookup lookup(const QString& entry) override;
    bool write(const QString& entry, const QString& secret) override;
    bool writeWithLogin(const QString& entry, const QString& secret, const QString& login) override;
    bool remove(const QString& entry) override;
    bool unavailable() const { return m_unavailable; }
    bool keepsSecretsAtRest() const override { return !m_unavailable; }
    std::function<void(const QString& message)> onUnavailable;

private:
    void markUnavailable(const QString& reason);
    SecretLookup memoryLookup(const QString& entry);
    // Gives the items of an entry their label and attributes; best effort.
    void describeItems(const QString& entry, const QString& login);
    QString m_service;
    bool m_unavailable = false;
    MemorySecretStore m_memory;
};
