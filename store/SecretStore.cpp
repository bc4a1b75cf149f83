// SPDX-License-Identifier: MIT
#include "SecretStore.h"

#include <QEventLoop>
#include <QLoggingCategory>

#include <qt6keychain/keychain.h>

#include <memory>

Q_LOGGING_CATEGORY(lcSecrets, "orlntf.store.secrets", QtWarningMsg)

QString SecretStore::profileEntry(const QString& description) {
    return QStringLiteral("profile/") + description;
}

QString SecretStore::proxyEntry() {
    return QStringLiteral("proxy");
}

SecretLookup SecretStore::lookup(const QString& entry) {
    const std::optional<QString> secret = read(entry);
    if (!secret)
        return {SecretLookup::Result::NotFound, QString()};
    return {SecretLookup::Result::Found, *secret};
}

namespace {
std::optional<QString> foundSecret(const SecretLookup& found) {
    if (found.result != SecretLookup::Result::Found)
        return std::nullopt;
    return found.secret;
}
} // namespace

std::optional<QString> MemorySecretStore::read(const QString& entry) {
    return foundSecret(lookup(entry));
}

SecretLookup MemorySecretStore::lookup(const QString& entry) {
    if (failAll || unreadable.count(entry) > 0)
        return {SecretLookup::Result::Unreadable, QString()};
    const auto it = m_entries.find(entry);
    if (it == m_entries.end())
        return {SecretLookup::Result::NotFound, QString()};
    return {SecretLookup::Result::Found, it->second};
}

bool MemorySecretStore::write(const QString& entry, const QString& secret) {
    if (failAll)
        return false;
    m_entries[entry] = secret;
    return true;
}

bool MemorySecretStore::remove(const QString& entry) {
    if (failAll)
        return false;
    m_entries.erase(entry);
    m_removed.insert(entry);
    return true;
}

bool MemorySecretStore::removedInThisRun(const QString& entry) const {
    return m_removed.count(entry) > 0;
}

namespace {

// Runs a job to its end. The local loop keeps the program responsive while the
// secret service waits, perhaps for the user to unlock the keyring. False when
// the wait was cut short because the program is ending: the job then goes
// away by itself once it finishes, and the call counts as failed.
template <typename JobType> bool runJob(std::unique_ptr<JobType>& job) {
    bool done = false;
    QEventLoop loop;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    job->start();
    if (!done)
        loop.exec();
    if (!done) {
        job->setAutoDelete(true);
        static_cast<void>(job.release()); // the job deletes itself when it ends
    }
    return done;
}

// The errors that mean there is no secret service to talk to at all.
bool meansNoService(QKeychain::Error error) {
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

template <typename JobType> std::unique_ptr<JobType> makeJob(const QString& service, const QString& entry) {
    auto job = std::make_unique<JobType>(service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(entry);
    return job;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

std::optional<QString> KeychainSecretStore::read(const QString& entry) {
    return foundSecret(lookup(entry));
}

SecretLookup KeychainSecretStore::lookup(const QString& entry) {
    if (m_unavailable)
        return memoryLookup(entry);
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, entry);
    if (!runJob(job))
        return {SecretLookup::Result::Unreadable, QString()};
    switch (job->error()) {
    case QKeychain::NoError:
        return {SecretLookup::Result::Found, job->textData()};
    case QKeychain::EntryNotFound:
        return {SecretLookup::Result::NotFound, QString()};
    default:
        if (meansNoService(job->error())) {
            markUnavailable(job->errorString());
            return memoryLookup(entry);
        }
        qCWarning(lcSecrets) << "reading a secret failed:" << job->errorString();
        return {SecretLookup::Result::Unreadable, QString()};
    }
}

// Without a service only the secrets given in this run are known; any other
// entry may well exist in the store that cannot be reached.
SecretLookup KeychainSecretStore::memoryLookup(const QString& entry) {
    SecretLookup found = m_memory.lookup(entry);
    if (found.result == SecretLookup::Result::NotFound && !m_memory.removedInThisRun(entry))
        found.result = SecretLookup::Result::Unreadable;
    return found;
}

bool KeychainSecretStore::write(const QString& entry, const QString& secret) {
    if (m_unavailable)
        return m_memory.write(entry, secret);
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, entry);
    job->setTextData(secret);
    if (!runJob(job))
        return false;
    if (job->error() == QKeychain::NoError)
        return true;
    if (meansNoService(job->error())) {
        markUnavailable(job->errorString());
        return m_memory.write(entry, secret);
    }
    qCWarning(lcSecrets) << "storing a secret failed:" << job->errorString();
    return false;
}

bool KeychainSecretStore::remove(const QString& entry) {
    if (m_unavailable)
        return m_memory.remove(entry);
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, entry);
    if (!runJob(job))
        return false;
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
        return true;
    if (meansNoService(job->error())) {
        markUnavailable(job->errorString());
        return m_memory.remove(entry);
    }
    qCWarning(lcSecrets) << "removing a secret failed:" << job->errorString();
    return false;
}

void KeychainSecretStore::markUnavailable(const QString& reason) {
    if (m_unavailable)
        return;
    m_unavailable = true;
    qCWarning(lcSecrets) << "no secret service:" << reason;
    if (onUnavailable)
        onUnavailable(QStringLiteral("No secret service is available on this desktop. Passwords entered "
                                     "now are kept in memory only and must be entered again after the "
                                     "program is restarted."));
}
