// SPDX-License-Identifier: MIT
#include "SecretStore.h"

#include <QEventLoop>
#include <QLoggingCategory>

#include <qt6keychain/keychain.h>

#include <memory>

// Silent unless the logging rules turn it on: the user hears of a missing
// secret service once, in a message box.
Q_LOGGING_CATEGORY(lcSecrets, "orlntf.store.secrets", QtCriticalMsg)

QString SecretStore::profileEntry(const QString& description) {
    return QStringLiteral("profile/") + description;
}

QString SecretStore::proxyEntry() {
    return QStringLiteral("proxy");
}

std::optional<QString> MemorySecretStore::read(const QString& entry) {
    const auto it = m_entries.find(entry);
    if (it == m_entries.end())
        return std::nullopt;
    return it->second;
}

bool MemorySecretStore::write(const QString& entry, const QString& secret) {
    m_entries[entry] = secret;
    return true;
}

bool MemorySecretStore::remove(const QString& entry) {
    m_entries.erase(entry);
    return true;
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
    if (m_unavailable)
        return m_memory.read(entry);
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, entry);
    if (!runJob(job))
        return std::nullopt;
    switch (job->error()) {
    case QKeychain::NoError:
        return job->textData();
    case QKeychain::EntryNotFound:
        return std::nullopt;
    default:
        if (meansNoService(job->error())) {
            markUnavailable(job->errorString());
            return m_memory.read(entry);
        }
        qCWarning(lcSecrets) << "reading a secret failed:" << job->errorString();
        return std::nullopt;
    }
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
