// SPDX-License-Identifier: MIT
#include "store/SecretStore.h"

#include "core/KeptBytes.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMap>
#include <QTimer>

#include <memory>

// Silent unless the logging rules turn it on: the user hears of a missing
// secret service once, in a message box.
Q_LOGGING_CATEGORY(lcSecrets, "orlntf.store.secrets", QtCriticalMsg)

QString SecretStore::profileEntry(const QString& description) {
    // The bare prefix is also wanted elsewhere: with an empty description this gives "profile/",
    // which entryLabel() and attributesFor() use to recognise profile entries and cut the
    // description out.
    return QStringLiteral("profile/") + description;
}

QString SecretStore::proxyEntry() {
    return QStringLiteral("proxy");
}

QString SecretStore::entryLabel(const QString& entry) {
    const QString profilePrefix = profileEntry(QString());
    // For "profile/Office" the text after the prefix, "Office", goes between the quotation marks.
    if (entry.startsWith(profilePrefix))
        return QStringLiteral("ORLNTF profile \u201c%1\u201d").arg(entry.mid(profilePrefix.size()));
    if (entry == proxyEntry())
        return QStringLiteral("ORLNTF HTTP proxy");
    return QStringLiteral("ORLNTF ") + entry;
}

// This base form cannot tell an absent entry from an unreadable one: an empty result of read()
// becomes NotFound. The stores below override it and build read() on their lookup(); a store doing
// the latter without the former would have the two call each other without end.
SecretLookup SecretStore::lookup(const QString& entry) {
    const std::optional<QString> secret = read(entry);
    if (!secret)
        return {SecretLookup::Result::NotFound, QString()};
    return {SecretLookup::Result::Found, *secret};
}

namespace {
// Folds NotFound and Unreadable into one empty result. A caller that must tell them apart uses
// lookup().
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
    // An earlier removal mark in m_removed stays. It does no harm, as memoryLookup() looks at it
    // only after the entry was not found here.
    m_entries[entry] = secret;
    return true;
}

// Records the removal even when the entry was not held here, so that memoryLookup() can later
// answer NotFound for it.
bool MemorySecretStore::remove(const QString& entry) {
    m_entries.erase(entry);
    m_removed.insert(entry);
    return true;
}

// Unlike remove(), this also drops the removal mark. It is used once the service holds the secret:
// should the service go away later, memoryLookup() then says Unreadable and gives neither an
// outdated value nor a false NotFound.
void MemorySecretStore::forget(const QString& entry) {
    m_entries.erase(entry);
    m_removed.erase(entry);
}

bool MemorySecretStore::removedInThisRun(const QString& entry) const {
    return m_removed.count(entry) > 0;
}

namespace {

using StringMap = QMap<QString, QString>;

const QString SecretsName = QStringLiteral("org.freedesktop.secrets");
const QString SecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString ServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString CollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString ItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString PromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// D-Bus has no empty object path, so the service answers "/" where there is no object or no prompt
// is needed.
const QString NoPath = QStringLiteral("/");

// The secret as the service hands it over: in a plain session the value is the
// secret's bytes, here its UTF-8.
struct WireSecret {
    // The streaming operators below write and read the members in this order, which is the order
    // of the structure on the bus; all three must change together.
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

} // namespace

// The macro specialises a template of Qt and must stand at global scope, hence the break in the
// unnamed namespace.
Q_DECLARE_METATYPE(WireSecret)

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const WireSecret& secret) {
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, WireSecret& secret) {
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

// The static local makes the registration run once, however many stores are built. It must precede
// the first message that carries one of these types, so the store's constructor calls it.
void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<StringMap>();
        qDBusRegisterMetaType<WireSecret>();
        return true;
    }();
    static_cast<void>(registered);
}

// How one call to the service ended.
enum class CallEnd {
    Answered,
    // Also the result when the user dismisses a prompt or when the service unlocks nothing.
    Refused,   // the service answered with an error
    NoService, // nothing serves the name and nothing can be started for it
    Silent,    // no answer within the time limit
    Ending,    // the wait was cut short: the program is ending
};

struct Reply {
    CallEnd end = CallEnd::Refused;
    QDBusMessage message;
    // A missing argument gives an invalid QVariant, which the callers' conversions turn into an
    // empty path or value.
    QVariant first() const { return message.arguments().value(0); }
};

// The list may arrive still marshalled or already converted by QtDBus, so both forms are taken.
// Anything else gives an empty list.
QList<QDBusObjectPath> pathsOf(const QVariant& value) {
    QList<QDBusObjectPath> paths;
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> paths;
    else
        paths = value.value<QList<QDBusObjectPath>>();
    return paths;
}

QDBusMessage serviceCall(const QString& method) {
    return QDBusMessage::createMethodCall(SecretsName, SecretsPath, ServiceInterface, method);
}

// The answer's argument is a variant: callers unwrap a QDBusVariant before they reach the value.
QDBusMessage propertyGet(const QString& path, const QString& interface, const QString& name) {
    QDBusMessage get =
        QDBusMessage::createMethodCall(SecretsName, path, PropertiesInterface, QStringLiteral("Get"));
    get << interface << name;
    return get;
}

// Serves items only, as the interface name is fixed. The value is wrapped in a QDBusVariant
// because Set expects a variant and not the bare type.
QDBusMessage propertySet(const QString& path, const QString& name, const QVariant& value) {
    QDBusMessage set =
        QDBusMessage::createMethodCall(SecretsName, path, PropertiesInterface, QStringLiteral("Set"));
    set << ItemInterface << name << QVariant::fromValue(QDBusVariant(value));
    return set;
}

} // namespace

// Waits for the Completed signal of one prompt. Kept while the prompt is open,
// even past a round's time limit, so the next round waits for the same prompt.
class SecretPromptWatch : public QObject {
    Q_OBJECT
public:
    explicit SecretPromptWatch(QString path) : m_path(std::move(path)) {}
    const QString& path() const { return m_path; }
    bool done = false;
    // Starts as true so that a prompt nobody has answered cannot pass for an accepted one.
    bool dismissed = true;
Q_SIGNALS:
    void finished();
public Q_SLOTS:
    // runPrompt() connects this slot by its signature in text, so a change of the parameters must
    // be made there too. The result is not used: where callers need to know what changed, they ask
    // the service again.
    void completed(bool wasDismissed, const QDBusVariant& result) {
        static_cast<void>(result);
        done = true;
        dismissed = wasDismissed;
        // Comes after both fields are set, because the loop in waitForPrompt() ends on it and then
        // reads them.
        Q_EMIT finished();
    }

private:
    QString m_path;
};

// The calls to the service. Knows nothing of memory fallback or messages.
class SecretServiceStore::Client {
public:
    Client(QString service, TimeLimits limits) : m_service(std::move(service)), m_limits(limits) {}
    // The dismissal is sent without waiting for its answer, so the end of the program is not held
    // up.
    ~Client() {
        // A prompt left open is closed with the program.
        if (m_prompt && !m_prompt->done && bus().isConnected())
            bus().asyncCall(QDBusMessage::createMethodCall(SecretsName, m_prompt->path(), PromptInterface,
                                                           QStringLiteral("Dismiss")));
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool silent = false; // a call ran out of time in this round
    QElapsedTimer silentSince;

    // Starts the rest period in which call() gives up at once. silentSince has a meaning only
    // while silent is set.
    void becameSilent() {
        silent = true;
        silentSince.start();
    }

    static QDBusConnection bus() { return QDBusConnection::sessionBus(); }

    // Sends a message and waits in a local event loop, so the windows stay alive and other slots
    // may run before this returns. The outcome is sorted into a CallEnd, on which the callers
    // decide between memory, failure and another try.
    Reply call(const QDBusMessage& message) {
        // One lookup makes several calls. If each waited out a limit of, say, 5 seconds, three of
        // them would hold the user for 15; after the first timeout the rest fail at once until
        // restMs has passed or beginRound() clears the flag.
        if (silent && silentSince.elapsed() < m_limits.restMs)
            return {CallEnd::Silent, {}};
        silent = false;
        QDBusConnection connection = bus();
        if (!connection.isConnected())
            return {CallEnd::NoService, {}};
        QDBusPendingCallWatcher watcher(connection.asyncCall(message, m_limits.callMs));
        if (!watcher.isFinished()) {
            QEventLoop loop;
            QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // The loop ended although no answer or timeout came, so something else quit it: the
        // application is shutting down.
        if (!watcher.isFinished())
            return {CallEnd::Ending, {}};
        Reply reply{CallEnd::Answered, watcher.reply()};
        if (reply.message.type() != QDBusMessage::ErrorMessage)
            return reply;
        const QString error = reply.message.errorName();
        qCWarning(lcSecrets) << "the secret service answered" << error << reply.message.errorMessage();
        // A timeout, too, arrives as an error message, so the error's name is the one thing that
        // separates an absent service, a silent one and a refusal.
        if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
            reply.end = CallEnd::NoService;
        else if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                 error == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
                 error == QLatin1String("org.freedesktop.DBus.Error.TimedOut")) {
            reply.end = CallEnd::Silent;
            becameSilent();
        } else {
            reply.end = CallEnd::Refused;
        }
        return reply;
    }

    // The result of one search. Empty lists mean "no such items" only when end is Answered.
    struct Found {
        CallEnd end = CallEnd::Refused;
        QList<QDBusObjectPath> unlocked;
        QList<QDBusObjectPath> locked;
    };

    // The items of an entry, in every collection.
    Found search(const QString& entry) {
        QDBusMessage message = serviceCall(QStringLiteral("SearchItems"));
        // Both attributes of identity() must match, so items stored under another service name are
        // not found.
        message << QVariant::fromValue(identity(entry));
        const Reply reply = call(message);
        Found found{reply.end, {}, {}};
        if (reply.end == CallEnd::Answered) {
            found.unlocked = pathsOf(reply.message.arguments().value(0));
            found.locked = pathsOf(reply.message.arguments().value(1));
        }
        return found;
    }

    // Unlocks the objects, through the service's prompt where it asks for one.
    CallEnd unlock(const QList<QDBusObjectPath>& objects) {
        // A prompt of an earlier round still open is waited for, not opened twice.
        if (m_prompt && !m_prompt->done) {
            // Once the user has accepted the old prompt, the request below is still sent: if that
            // prompt opened these objects, the service now answers without a new one.
            const CallEnd waited = waitForPrompt();
            if (waited != CallEnd::Answered)
                return waited;
        }
        QDBusMessage message = serviceCall(QStringLiteral("Unlock"));
        message << QVariant::fromValue(objects);
        const Reply reply = call(message);
        if (reply.end != CallEnd::Answered)
            return reply.end;
        const QString prompt = reply.message.arguments().value(1).value<QDBusObjectPath>().path();
        // Without a prompt, the first argument lists what is unlocked. An empty list means that
        // nothing was opened, which must not count as success.
        if (prompt.isEmpty() || prompt == NoPath)
            return pathsOf(reply.first()).isEmpty() ? CallEnd::Refused : CallEnd::Answered;
        return runPrompt(prompt);
    }

    // Shows a prompt and waits for the user's answer. Answered only when the
    // user went through with it.
    CallEnd runPrompt(const QString& path) {
        m_prompt = std::make_unique<SecretPromptWatch>(path);
        // The signal is connected before the prompt is shown; an answer arriving in between would
        // otherwise be lost and the wait would run to its limit.
        if (!bus().connect(SecretsName, path, PromptInterface, QStringLiteral("Completed"), m_prompt.get(),
                           SLOT(completed(bool, QDBusVariant)))) {
            // A prompt that was not shown must not stay in m_prompt, or the next unlock() would
            // wait for an answer that cannot come.
            m_prompt.reset();
            return CallEnd::Refused;
        }
        QDBusMessage show =
            QDBusMessage::createMethodCall(SecretsName, path, PromptInterface, QStringLiteral("Prompt"));
        show << QString();
        const Reply shown = call(show);
        if (shown.end != CallEnd::Answered) {
            m_prompt.reset();
            return shown.end;
        }
        return waitForPrompt();
    }

    // Needs a prompt in m_prompt. Gives Answered when the user accepted, Refused when it was
    // dismissed, Silent at the time limit and Ending when the program quits. The first two clear
    // m_prompt; the others keep it for a later round or for the destructor to dismiss.
    CallEnd waitForPrompt() {
        SecretPromptWatch& prompt = *m_prompt;
        // The answer may have come already, during the call that showed the prompt or between two
        // rounds. Waiting for a signal that has been sent would last until the limit.
        if (!prompt.done) {
            QEventLoop loop;
            QTimer limit;
            limit.setSingleShot(true);
            QObject::connect(&prompt, &SecretPromptWatch::finished, &loop, &QEventLoop::quit);
            QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
            limit.start(m_limits.promptMs);
            loop.exec();
            if (!prompt.done) {
                // With no answer, either the timer or an outside quit ended the loop. A
                // single-shot timer that has fired is no longer active, so an active one points to
                // the quit.
                if (limit.isActive())
                    return CallEnd::Ending;
                becameSilent();
                return CallEnd::Silent;
            }
        }
        // Copied first, because the reset destroys the object that the reference points to.
        const bool dismissed = prompt.dismissed;
        m_prompt.reset();
        return dismissed ? CallEnd::Refused : CallEnd::Answered;
    }

    // The collection new items go to, created when there is none.
    CallEnd defaultCollection(QString* path, bool create) {
        QDBusMessage message = serviceCall(QStringLiteral("ReadAlias"));
        message << QStringLiteral("default");
        const Reply reply = call(message);
        if (reply.end != CallEnd::Answered)
            return reply.end;
        *path = reply.first().value<QDBusObjectPath>().path();
        // With create false, a missing collection is still Answered and *path is "/": the caller
        // has to test for that, as lookup() does.
        if (*path != NoPath || !create)
            return CallEnd::Answered;
        QDBusMessage make = serviceCall(QStringLiteral("CreateCollection"));
        // The alias in the second argument makes the new collection the one that ReadAlias finds
        // from then on.
        make << QVariantMap{{QStringLiteral("org.freedesktop.Secret.Collection.Label"),
                             QStringLiteral("Login")}}
             << QStringLiteral("default");
        const Reply made = call(make);
        if (made.end != CallEnd::Answered)
            return made.end;
        *path = made.first().value<QDBusObjectPath>().path();
        const QString prompt = made.message.arguments().value(1).value<QDBusObjectPath>().path();
        // The collection comes into being only after the prompt, so its path is not in this
        // answer. It is read through the alias afterwards, with create false so that a second
        // collection is not attempted.
        if (*path == NoPath && prompt != NoPath) {
            const CallEnd shown = runPrompt(prompt);
            if (shown != CallEnd::Answered)
                return shown;
            return defaultCollection(path, false);
        }
        return *path == NoPath ? CallEnd::Refused : CallEnd::Answered;
    }

    // On failure *locked keeps the caller's value, so the result must be checked before it is
    // used.
    CallEnd isLocked(const QString& path, bool* locked) {
        const Reply reply = call(propertyGet(path, CollectionInterface, QStringLiteral("Locked")));
        if (reply.end == CallEnd::Answered)
            *locked = reply.first().value<QDBusVariant>().variant().toBool();
        return reply.end;
    }

    // An unlocked collection for new items.
    CallEnd openCollection(QString* path) {
        // Each step runs only after the one before was Answered, so end carries the first failure
        // to the caller.
        CallEnd end = defaultCollection(path, true);
        bool locked = false;
        if (end == CallEnd::Answered)
            end = isLocked(*path, &locked);
        if (end == CallEnd::Answered && locked)
            end = unlock({QDBusObjectPath(*path)});
        return end;
    }

    CallEnd session(QDBusObjectPath* path) {
        // One session serves the calls that follow, until secretOf() drops it after a failed read.
        if (!m_session.path().isEmpty()) {
            *path = m_session;
            return CallEnd::Answered;
        }
        QDBusMessage open = serviceCall(QStringLiteral("OpenSession"));
        open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
        const Reply reply = call(open);
        if (reply.end == CallEnd::Answered) {
            // The session's path is the second argument; the first is the output of the key
            // negotiation, which a plain session does not need.
            m_session = reply.message.arguments().value(1).value<QDBusObjectPath>();
            *path = m_session;
        }
        return reply.end;
    }

    CallEnd secretOf(const QDBusObjectPath& item, QString* secret) {
        // A refusal may come from an outdated session, so the read is tried once more with a new
        // one. A second refusal has another cause and is reported.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QDBusObjectPath sessionPath;
            const CallEnd opened = session(&sessionPath);
            if (opened != CallEnd::Answered)
                return opened;
            QDBusMessage get = QDBusMessage::createMethodCall(SecretsName, item.path(), ItemInterface,
                                                              QStringLiteral("GetSecret"));
            get << QVariant::fromValue(sessionPath);
            const Reply reply = call(get);
            if (reply.end == CallEnd::Answered) {
                WireSecret wire;
                reply.first().value<QDBusArgument>() >> wire;
                *secret = decodeKeepingBytes(wire.value);
                return CallEnd::Answered;
            }
            // A service started again since knows nothing of the session: open another.
            m_session = QDBusObjectPath();
            // Only a refusal can come from the session. After a timeout, a missing service or a
            // shutdown, another try would gain nothing.
            if (reply.end != CallEnd::Refused)
                return reply.end;
        }
        return CallEnd::Refused;
    }

    WireSecret wireSecret(const QString& secret) {
        QDBusObjectPath sessionPath;
        session(&sessionPath);
        // A password the settings file kept as bytes is stored as those bytes.
        return {sessionPath, {}, encodeKeepingBytes(secret), QStringLiteral("text/plain")};
    }

    // The attributes that name an entry's items; items of earlier versions carry them too.
    StringMap identity(const QString& entry) const {
        return {{QStringLiteral("server"), m_service}, {QStringLiteral("user"), entry}};
    }

    // Builds on the given attributes so that those this code does not know survive an update.
    // Entry "profile/Office" with login "anna" gets user "profile/Office", profile "Office" and
    // login "anna", beside server.
    StringMap attributesFor(StringMap attributes, const QString& entry, const QString& login) const {
        attributes.insert(identity(entry));
        // Removed before they are set again, so that an old value cannot linger: an item with
        // login "anna" that is written with an empty login ends up without that attribute.
        attributes.remove(QStringLiteral("profile"));
        attributes.remove(QStringLiteral("login"));
        const QString profilePrefix = profileEntry(QString());
        if (entry.startsWith(profilePrefix))
            attributes.insert(QStringLiteral("profile"), entry.mid(profilePrefix.size()));
        if (!login.isEmpty())
            attributes.insert(QStringLiteral("login"), login);
        return attributes;
    }

    // Changes an existing item in three steps: secret, attributes, label. The secret goes first,
    // so when a later step fails the item already holds the new one although the result is a
    // failure.
    CallEnd update(const QDBusObjectPath& item, const QString& entry, const QString& secret,
                   const QString& login) {
        QDBusMessage set = QDBusMessage::createMethodCall(SecretsName, item.path(), ItemInterface,
                                                          QStringLiteral("SetSecret"));
        set << QVariant::fromValue(wireSecret(secret));
        Reply reply = call(set);
        if (reply.end != CallEnd::Answered)
            return reply.end;
        // Setting the property replaces the whole map, so the present attributes are read first
        // and merged.
        reply = call(propertyGet(item.path(), ItemInterface, QStringLiteral("Attributes")));
        if (reply.end != CallEnd::Answered)
            return reply.end;
        StringMap current;
        // The map lies in a variant within the property's variant and is still marshalled, hence
        // the chain of conversions.
        reply.first().value<QDBusVariant>().variant().value<QDBusArgument>() >> current;
        reply = call(propertySet(item.path(), QStringLiteral("Attributes"),
                                 QVariant::fromValue(attributesFor(current, entry, login))));
        if (reply.end != CallEnd::Answered)
            return reply.end;
        return call(propertySet(item.path(), QStringLiteral("Label"), entryLabel(entry))).end;
    }

    CallEnd create(const QString& entry, const QString& secret, const QString& login) {
        QString collection;
        const CallEnd opened = openCollection(&collection);
        if (opened != CallEnd::Answered)
            return opened;
        // The attributes items of earlier versions carry beside the identity.
        const StringMap plain{{QStringLiteral("type"), QStringLiteral("plaintext")},
                              {QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")}};
        QDBusMessage make = QDBusMessage::createMethodCall(SecretsName, collection, CollectionInterface,
                                                           QStringLiteral("CreateItem"));
        // The closing false tells the service not to replace an item with the same attributes;
        // writeWithLogin() comes here after finding none.
        make << QVariantMap{{QStringLiteral("org.freedesktop.Secret.Item.Label"), entryLabel(entry)},
                            {QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
                             QVariant::fromValue(attributesFor(plain, entry, login))}}
             << QVariant::fromValue(wireSecret(secret)) << false;
        const Reply reply = call(make);
        if (reply.end != CallEnd::Answered)
            return reply.end;
        const QString prompt = reply.message.arguments().value(1).value<QDBusObjectPath>().path();
        // With "/" for the item and a prompt given, the item is made only once the user accepts,
        // so the prompt decides the result.
        if (reply.first().value<QDBusObjectPath>().path() == NoPath && prompt != NoPath)
            return runPrompt(prompt);
        return CallEnd::Answered;
    }

    CallEnd erase(const QDBusObjectPath& item) {
        const Reply reply = call(QDBusMessage::createMethodCall(SecretsName, item.path(), ItemInterface,
                                                                QStringLiteral("Delete")));
        if (reply.end != CallEnd::Answered)
            return reply.end;
        // Delete answers with a prompt path alone, hence the first argument here and not the
        // second.
        const QString prompt = reply.first().value<QDBusObjectPath>().path();
        if (!prompt.isEmpty() && prompt != NoPath)
            return runPrompt(prompt);
        return CallEnd::Answered;
    }

    // The entry's items, unlocked (through a prompt where they are locked).
    CallEnd unlockedItems(const QString& entry, QList<QDBusObjectPath>* items) {
        Found found = search(entry);
        if (found.end != CallEnd::Answered)
            return found.end;
        // One unlocked item is enough to go on. The user is asked only when every item found is
        // locked.
        if (found.unlocked.isEmpty() && !found.locked.isEmpty()) {
            const CallEnd unlocked = unlock(found.locked);
            if (unlocked != CallEnd::Answered)
                return unlocked;
            // The prompt's result is not kept, so a new search tells which items are open now.
            found = search(entry);
            if (found.end != CallEnd::Answered)
                return found.end;
            // Answered with an empty list would tell callers that the entry does not exist, and
            // writeWithLogin() would create a second item. Items that stay locked are therefore a
            // refusal.
            if (found.unlocked.isEmpty())
                return CallEnd::Refused;
        }
        *items = found.unlocked;
        return CallEnd::Answered;
    }

private:
    QString m_service;
    TimeLimits m_limits;
    // Empty until the first secret is read or written.
    QDBusObjectPath m_session;
    // At most one prompt at a time; null when none is pending.
    std::unique_ptr<SecretPromptWatch> m_prompt;
};

// The client is given m_service and not the parameter, which has been moved from by then. This
// needs m_service to be initialised before m_client.
SecretServiceStore::SecretServiceStore(QString service, TimeLimits limits)
    : m_service(std::move(service)), m_client(std::make_unique<Client>(m_service, limits)) {
    registerTypes();
}

// Defined here, where Client is a complete type and can be destroyed.
SecretServiceStore::~SecretServiceStore() = default;

// Ends the rest after a timeout, so the next call reaches the service again. A prompt still open
// is left alone.
void SecretServiceStore::beginRound() {
    m_client->silent = false;
}

std::optional<QString> SecretServiceStore::read(const QString& entry) {
    return foundSecret(lookup(entry));
}

// Asks the service first and memory second. NotFound is given only when the entry is known to be
// absent; every doubt, such as a locked item, a timeout or a refusal, is Unreadable, so that
// callers do not take an existing secret for a missing one.
SecretLookup SecretServiceStore::lookup(const QString& entry) {
    QList<QDBusObjectPath> items;
    CallEnd end = m_client->unlockedItems(entry, &items);
    if (end == CallEnd::NoService) {
        noService();
        return memoryLookup(entry);
    }
    if (end != CallEnd::Answered)
        return {SecretLookup::Result::Unreadable, QString()};
    m_noService = false;
    if (items.isEmpty()) {
        // Nothing found counts only where the collection items are kept in is open.
        QString collection;
        bool locked = true;
        // Reading must not create a collection, hence false. Where there is none, nothing can be
        // hidden in it and locked is set to false.
        end = m_client->defaultCollection(&collection, false);
        if (end == CallEnd::Answered && collection != NoPath)
            end = m_client->isLocked(collection, &locked);
        else
            locked = false;
        // A locked collection may keep its items out of a search, so it is opened and the search
        // repeated before the entry counts as missing.
        if (end == CallEnd::Answered && locked) {
            end = m_client->unlock({QDBusObjectPath(collection)});
            if (end == CallEnd::Answered)
                end = m_client->unlockedItems(entry, &items);
        }
        if (end != CallEnd::Answered)
            return {SecretLookup::Result::Unreadable, QString()};
        if (items.isEmpty())
            return m_memory.lookup(entry); // given in this run while no service answered
    }
    QString secret;
    // Of several matching items the first is read, and it is also the first that writeWithLogin()
    // updates.
    if (m_client->secretOf(items.front(), &secret) != CallEnd::Answered)
        return {SecretLookup::Result::Unreadable, QString()};
    return {SecretLookup::Result::Found, secret};
}

// Without a service only the secrets given in this run are known; any other
// entry may well exist in the store that cannot be reached.
SecretLookup SecretServiceStore::memoryLookup(const QString& entry) {
    // For "proxy", not given in this run, the answer is Unreadable; after remove("proxy") it is
    // NotFound, as the user's wish is then known.
    SecretLookup found = m_memory.lookup(entry);
    if (found.result == SecretLookup::Result::NotFound && !m_memory.removedInThisRun(entry))
        found.result = SecretLookup::Result::Unreadable;
    return found;
}

bool SecretServiceStore::write(const QString& entry, const QString& secret) {
    // The empty login also takes the login attribute off an item that had one.
    return writeWithLogin(entry, secret, QString());
}

bool SecretServiceStore::writeWithLogin(const QString& entry, const QString& secret, const QString& login) {
    QList<QDBusObjectPath> items;
    CallEnd end = m_client->unlockedItems(entry, &items);
    if (end == CallEnd::Answered) {
        m_noService = false;
        end = items.isEmpty() ? m_client->create(entry, secret, login)
                              : m_client->update(items.front(), entry, secret, login);
    }
    // Reached as well when the service goes away between the search and the write. The result is
    // then true although the secret lasts only for this run; m_noService records the difference.
    if (end == CallEnd::NoService) {
        noService();
        return m_memory.write(entry, secret);
    }
    if (end != CallEnd::Answered) {
        qCWarning(lcSecrets) << "storing a secret failed";
        return false;
    }
    // The service now holds the secret, so a copy kept in memory from an earlier outage must not
    // be found later in its place.
    m_memory.forget(entry);
    return true;
}

bool SecretServiceStore::remove(const QString& entry) {
    QList<QDBusObjectPath> items;
    CallEnd end = m_client->unlockedItems(entry, &items);
    if (end == CallEnd::Answered) {
        m_noService = false;
        // Duplicates are erased too, or a later lookup would find the next one. The first failure
        // stops the loop and is reported. With no items at all the removal counts as done.
        for (const QDBusObjectPath& item : items) {
            end = m_client->erase(item);
            if (end != CallEnd::Answered)
                break;
        }
    }
    if (end == CallEnd::NoService) {
        noService();
        return m_memory.remove(entry);
    }
    if (end != CallEnd::Answered) {
        qCWarning(lcSecrets) << "removing a secret failed";
        return false;
    }
    // Here remove() and not forget(): the mark lets memoryLookup() answer NotFound if the service
    // is gone later in this run.
    m_memory.remove(entry);
    return true;
}

void SecretServiceStore::noService() {
    // Tells the present state and is cleared when the service answers again, whereas
    // m_saidNoService stays set so that the user is told once.
    m_noService = true;
    if (m_saidNoService)
        return;
    // Set before the callback, which may open a message box and run events: a second failure in
    // that time must not bring up a second message.
    m_saidNoService = true;
    qCWarning(lcSecrets) << "no secret service";
    if (onUnavailable)
        onUnavailable(QStringLiteral("No secret service is available on this desktop. Passwords entered "
                                     "now are kept in memory only and must be entered again after the "
                                     "program is restarted."));
}

#include "SecretStore.moc"
