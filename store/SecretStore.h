// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>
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
    // A new round of reads begins (a check): a store that gave up on a silent
    // service asks it again.
    virtual void beginRound() {}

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
    // Drops what is known of the entry, as if this store had never seen it.
    void forget(const QString& entry);
    // Whether the entry was removed (its secret made empty) since this store was made.
    bool removedInThisRun(const QString& entry) const;

private:
    std::map<QString, QString> m_entries;
    std::set<QString> m_removed;
};

// How long the secret service is waited for.
struct SecretServiceTimeLimits {
    int callMs = 10000;   // one call to the service
    int promptMs = 60000; // the user's answer to an unlock prompt
    // How long a service that ran out of time is left alone when no new round
    // begins (no checks run, the options are saved).
    int restMs = 60000;
};

// The freedesktop Secret Service (org.freedesktop.secrets on the session bus),
// spoken directly over D-Bus with a plain session: whatever serves that API on
// this desktop (gnome-keyring, KWallet, KeePassXC) holds the passwords. Every
// call is asynchronous and waits with a local event loop under a time limit, so
// the program stays responsive behind a password prompt.
//
// A read says NotFound only when the service answered and the collection the
// items are kept in is unlocked. A locked collection whose prompt was dismissed
// or could not be shown, a service that is gone or fails, or one silent past
// its time limit: all are Unreadable. After a call ran out of time the store
// answers Unreadable at once until beginRound() (or for a while when no round
// begins), so one check waits at most once; the next round asks again, and a prompt still open from the last
// one is waited for again rather than opened twice.
//
// When there is no secret service at all (none on the bus, none to start), it
// says so once through onUnavailable and keeps what is written in memory only;
// each later call asks the bus again, so a service that appears is used.
//
// Every item has the label of its entry and the attributes "server" (the
// service name), "user" (the entry), "profile" (a profile's description) and
// "login" (where there is a login name), so a keyring manager tells the items
// apart. Items written by earlier versions are found by server and user alike
// and relabelled when next written.
class SecretServiceStore : public SecretStore {
public:
    using TimeLimits = SecretServiceTimeLimits;
    explicit SecretServiceStore(QString service = QStringLiteral("ORLNTF"), TimeLimits limits = {});
    ~SecretServiceStore() override;
    SecretServiceStore(const SecretServiceStore&) = delete;
    SecretServiceStore& operator=(const SecretServiceStore&) = delete;

    std::optional<QString> read(const QString& entry) override;
    SecretLookup lookup(const QString& entry) override;
    bool write(const QString& entry, const QString& secret) override;
    bool writeWithLogin(const QString& entry, const QString& secret, const QString& login) override;
    bool remove(const QString& entry) override;
    void beginRound() override;
    // The last call found no secret service at all.
    bool unavailable() const { return m_noService; }
    bool keepsSecretsAtRest() const override { return !m_noService; }
    std::function<void(const QString& message)> onUnavailable;

private:
    class Client;
    SecretLookup memoryLookup(const QString& entry);
    void noService();
    QString m_service;
    std::unique_ptr<Client> m_client;
    bool m_noService = false;
    bool m_saidNoService = false;
    MemorySecretStore m_memory;
};
