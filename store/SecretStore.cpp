// SPDX-License-Identifier: MIT
#include "store/SecretStore.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMap>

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

QString SecretStore::entryLabel(const QString& entry) {
    const QString profilePrefix = profileEntry(QString());
    if (entry.startsWith(profilePrefix))
        return QStringLiteral("ORLNTF profile \u201c%1\u201d").arg(entry.mid(profilePrefix.size()));
    if (entry == proxyEntry())
        return QStringLiteral("ORLNTF HTTP proxy");
    return QStringLiteral("ORLNTF ") + entry;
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
    const auto it = m_entries.find(entry);
    if (it == m_entries.end())
        return {SecretLookup::Result::NotFound, QString()};
    return {SecretLookup::Result::Found, it->second};
}

bool MemorySecretStore::write(const QString& entry, const QString& secret) {
    m_entries[entry] = secret;
    return true;
}

bool MemorySecretStore::remove(const QString& entry) {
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

using StringMap = QMap<QString, QString>;

const QString SecretsName = QStringLiteral("org.freedesktop.secrets");
const QString SecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString ServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString ItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Waits for a D-Bus answer with a local event loop. False when the call failed
// or the wait was cut short because the program is ending.
bool waitFor(const QDBusPendingCall& call) {
    QDBusPendingCallWatcher watcher(call);
    if (!watcher.isFinished()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return watcher.isFinished() && !watcher.isError();
}

QDBusMessage propertyCall(const QString& item, const QString& method) {
    return QDBusMessage::createMethodCall(SecretsName, item, PropertiesInterface, method);
}

} // namespace

void KeychainSecretStore::describeItems(const QString& entry, const QString& login) {
    static const int registered = [] {
        qDBusRegisterMetaType<StringMap>();
        return 0;
    }();
    static_cast<void>(registered);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;

    // The items the keychain wrote for this entry: it names them by service and key.
    QDBusMessage search = QDBusMessage::createMethodCall(SecretsName, SecretsPath, ServiceInterface,
                                                         QStringLiteral("SearchItems"));
    search << QVariant::fromValue(
        StringMap{{QStringLiteral("server"), m_service}, {QStringLiteral("user"), entry}});
    QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> found = bus.asyncCall(search);
    if (!waitFor(found)) {
        qCWarning(lcSecrets) << "looking up a secret's items failed";
        return;
    }

    const QString profilePrefix = profileEntry(QString());
    for (const QDBusObjectPath& item : found.argumentAt<0>()) {
        QDBusMessage get = propertyCall(item.path(), QStringLiteral("Get"));
        get << ItemInterface << QStringLiteral("Attributes");
        QDBusPendingReply<QDBusVariant> current = bus.asyncCall(get);
        if (!waitFor(current))
            continue;
        StringMap attributes;
        current.value().variant().value<QDBusArgument>() >> attributes;
        attributes.remove(QStringLiteral("profile"));
        attributes.remove(QStringLiteral("login"));
        if (entry.startsWith(profilePrefix))
            attributes.insert(QStringLiteral("profile"), entry.mid(profilePrefix.size()));
        if (!login.isEmpty())
            attributes.insert(QStringLiteral("login"), login);

        QDBusMessage setAttributes = propertyCall(item.path(), QStringLiteral("Set"));
        setAttributes << ItemInterface << QStringLiteral("Attributes")
                      << QVariant::fromValue(QDBusVariant(QVariant::fromValue(attributes)));
        QDBusMessage setLabel = propertyCall(item.path(), QStringLiteral("Set"));
        setLabel << ItemInterface << QStringLiteral("Label")
                 << QVariant::fromValue(QDBusVariant(entryLabel(entry)));
        if (!waitFor(bus.asyncCall(setAttributes)) || !waitFor(bus.asyncCall(setLabel)))
            qCWarning(lcSecrets) << "labelling a secret's item failed";
    }
}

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
    return writeWithLogin(entry, secret, QString());
}

bool KeychainSecretStore::writeWithLogin(const QString& entry, const QString& secret, const QString& login) {
    if (m_unavailable)
        return m_memory.write(entry, secret);
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, entry);
    job->setTextData(secret);
    if (!runJob(job))
        return false;
    if (job->error() == QKeychain::NoError) {
        describeItems(entry, login);
        return true;
    }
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
