// SPDX-License-Identifier: MIT
// Against a real Secret Service: gnome-keyring, started on the test's own
// session bus with an unlocked login keyring.
#include "core/KeptBytes.h"
#include "store/SecretStore.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

// Drives SecretServiceStore against one gnome-keyring daemon that initTestCase starts and
// cleanupTestCase ends. Results are checked through the store itself and, for labels and
// attributes, by asking the service directly over D-Bus with the helpers further down. The daemon
// and its keyring are shared by the tests, so whatever a test stores it also removes, and later
// tests can count on finding exactly one item or none. Qt Test runs the slots in the order they
// are declared, which the last one depends on.
class TestSecretService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void storesReadsAndRemoves();
    void itemsSayWhatTheyHold();
    void itemsOfEarlierRunsRelabelled();
    void readingAgainKeepsMemoryFlat();
    void endingProgramCutsTheWaitShort(); // last: the application stays ended

private:
    QProcess m_keyring;
};

void TestSecretService::initTestCase() {
    const QString daemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
    QVERIFY2(!daemon.isEmpty(), "gnome-keyring-daemon is not installed");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    // With a service already registered, the wait at the end of this method would succeed at once
    // and the tests would use that keyring instead of the one started here.
    QVERIFY2(!QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.secrets"),
             "the test's session bus must start without a secret service");
    // In the foreground, so the test owns the process and ends it.
    m_keyring.setProgram(daemon);
    m_keyring.setArguments({"--foreground", "--unlock", "--components=secrets"});
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_keyring.start();
    QVERIFY(m_keyring.waitForStarted(30000));
    m_keyring.write("test-keyring-password");
    // The daemon reads the password up to the end of its input, so the channel has to be closed.
    // Qt closes it only after the pending bytes are written. No newline is sent, as it would count
    // as part of the password.
    m_keyring.closeWriteChannel();
    // A started process has not necessarily claimed its bus name yet, so the tests wait for the
    // name and not just for the process.
    QTRY_VERIFY_WITH_TIMEOUT(
        QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.secrets"), 30000);
}

void TestSecretService::cleanupTestCase() {
    // Also covers a daemon that never started, for instance when initTestCase failed early.
    if (m_keyring.state() != QProcess::NotRunning) {
        m_keyring.terminate();
        if (!m_keyring.waitForFinished(10000))
            m_keyring.kill();
        // Collects the process after a kill; if terminate was enough, it has already finished and
        // this returns at once.
        m_keyring.waitForFinished(10000);
    }
}

void TestSecretService::storesReadsAndRemoves() {
    SecretServiceStore store;
    int unavailable = 0;
    store.onUnavailable = [&](const QString&) { ++unavailable; };
    const QString entry = SecretStore::profileEntry("Work");

    // Needs a keyring that holds no "Work" entry yet.
    QVERIFY(!store.read(entry).has_value());
    // The wait runs the event loop: other events are handled meanwhile.
    bool timerRan = false;
    // A zero timer fires only once an event loop runs. Nothing between here and the check of
    // timerRan runs one except write, so the flag shows that write did.
    QTimer::singleShot(0, this, [&] { timerRan = true; });
    QVERIFY(store.write(entry, "s3cret & ünïcode"));
    QVERIFY(timerRan);
    QCOMPARE(store.read(entry), std::optional<QString>("s3cret & ünïcode"));
    // A password kept as bytes that are no UTF-8 comes back as the same bytes.
    const QString keptBytes = decodeKeepingBytes("J\xFCrgen");
    // The byte FC never occurs in valid UTF-8, so an ordinary decode and encode would not give it
    // back.
    QVERIFY(store.write(entry, keptBytes));
    QCOMPARE(store.read(entry), std::optional<QString>(keptBytes));
    QVERIFY(store.write(entry, "changed"));
    QCOMPARE(store.read(entry), std::optional<QString>("changed"));
    QVERIFY(!store.read(SecretStore::proxyEntry()).has_value());

    // Another store of the same service sees it: it is kept by the service.
    SecretServiceStore other;
    QCOMPARE(other.read(entry), std::optional<QString>("changed"));

    QVERIFY(store.remove(entry));
    QVERIFY(!store.read(entry).has_value());
    QVERIFY(store.remove(entry)); // nothing there is not a failure
    QCOMPARE(unavailable, 0);
    QVERIFY(!store.unavailable());
    QVERIFY(store.keepsSecretsAtRest());
}

// The timer ends the application while write is waiting for the service, and write has to return
// false. The read after it starts with the application already ended and must fail too. Neither
// counts as a missing service, so onUnavailable stays silent.
void TestSecretService::endingProgramCutsTheWaitShort() {
    SecretServiceStore store;
    int unavailable = 0;
    store.onUnavailable = [&](const QString&) { ++unavailable; };
    QTimer::singleShot(0, this, [] { QCoreApplication::exit(0); });
    QVERIFY(!store.write(SecretStore::profileEntry("Late"), "late"));
    QVERIFY(!store.read(SecretStore::profileEntry("Late")).has_value());
    QCOMPARE(unavailable, 0);
    QVERIFY(!store.unavailable());
}

namespace {
using StringMap = QMap<QString, QString>;

// What a keyring manager shows of the items of one entry: label and attributes.
struct ItemView {
    QString path;
    QString label;
    StringMap attributes;
};

// Finds the items by their "server" and "user" attributes, then fetches label and attributes of
// each with a separate property call. A failed search gives an empty list, just as no match does.
QList<ItemView> itemsOf(const QString& entry) {
    // QtDBus can only marshal the map once its type is registered; registering it again on later
    // calls is harmless.
    qDBusRegisterMetaType<StringMap>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage search =
        QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                       "org.freedesktop.Secret.Service", "SearchItems");
    search << QVariant::fromValue(StringMap{{"server", "ORLNTF"}, {"user", entry}});
    const QDBusMessage found = bus.call(search);
    QList<ItemView> items;
    if (found.type() != QDBusMessage::ReplyMessage)
        return items;
    QList<QDBusObjectPath> paths;
    // SearchItems answers with two lists, unlocked items first and locked ones second. Only the
    // first is read, which suffices as the login keyring is unlocked.
    found.arguments().at(0).value<QDBusArgument>() >> paths;
    for (const QDBusObjectPath& path : paths) {
        // Get wraps its result in a D-Bus variant, which is unwrapped here. An error reply ends as
        // an invalid QVariant, so the label would come out empty.
        auto get = [&](const char* name) {
            QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.secrets", path.path(),
                                                               "org.freedesktop.DBus.Properties", "Get");
            call << "org.freedesktop.Secret.Item" << QString(name);
            const QDBusMessage reply = bus.call(call);
            return reply.arguments().value(0).value<QDBusVariant>().variant();
        };
        // The label is a plain string, but the attributes arrive as a still marshalled dictionary
        // and have to be streamed out.
        ItemView view{path.path(), get("Label").toString(), {}};
        get("Attributes").value<QDBusArgument>() >> view.attributes;
        items.append(view);
    }
    return items;
}

bool setItemProperty(const QString& item, const char* name, const QVariant& value) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.secrets", item,
                                                       "org.freedesktop.DBus.Properties", "Set");
    // Set expects a variant, hence the extra wrapping. A StringMap value needs the registration
    // done in itemsOf, so that has to run first.
    call << "org.freedesktop.Secret.Item" << QString(name) << QVariant::fromValue(QDBusVariant(value));
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}
} // namespace

void TestSecretService::itemsSayWhatTheyHold() {
    SecretServiceStore store;
    const QString work = SecretStore::profileEntry("Work");
    QVERIFY(store.writeWithLogin(work, "pw1", "joe.bloggs"));
    QVERIFY(store.writeWithLogin(SecretStore::proxyEntry(), "pw2", "proxyuser"));
    // Plain write passes no login name, so this item must end up without a "login" attribute.
    QVERIFY(store.write(SecretStore::profileEntry("Home"), "pw3"));

    QList<ItemView> items = itemsOf(work);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0].label, QString("ORLNTF profile \u201cWork\u201d"));
    QCOMPARE(items[0].attributes.value("profile"), QString("Work"));
    QCOMPARE(items[0].attributes.value("login"), QString("joe.bloggs"));

    items = itemsOf(SecretStore::proxyEntry());
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0].label, QString("ORLNTF HTTP proxy"));
    QVERIFY(!items[0].attributes.contains("profile"));
    QCOMPARE(items[0].attributes.value("login"), QString("proxyuser"));

    items = itemsOf(SecretStore::profileEntry("Home"));
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0].label, QString("ORLNTF profile \u201cHome\u201d"));
    QVERIFY(!items[0].attributes.contains("login"));

    // Written again with another login name: still one item, carrying the new name.
    QVERIFY(store.writeWithLogin(work, "pw1b", "joe"));
    items = itemsOf(work);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0].attributes.value("login"), QString("joe"));
    QCOMPARE(store.read(work), std::optional<QString>("pw1b"));

    for (const QString& entry : {work, SecretStore::proxyEntry(), SecretStore::profileEntry("Home")})
        QVERIFY(store.remove(entry));
    QVERIFY(itemsOf(work).isEmpty());
}

void TestSecretService::itemsOfEarlierRunsRelabelled() {
    SecretServiceStore store;
    const QString entry = SecretStore::profileEntry("Old");
    QVERIFY(store.write(entry, "old secret"));
    // Make it look as earlier runs left it: the service's name as its label, no
    // attributes beyond the keychain's own.
    QList<ItemView> items = itemsOf(entry);
    QCOMPARE(items.size(), 1);
    // Starts from the item's own attributes because Set replaces the whole dictionary: "server"
    // and "user" must survive for the item to be found again.
    StringMap plain = items[0].attributes;
    plain.remove("profile");
    plain.remove("login");
    QVERIFY(setItemProperty(items[0].path, "Label", QString("ORLNTF")));
    QVERIFY(setItemProperty(items[0].path, "Attributes", QVariant::fromValue(plain)));
    // Makes sure the old look really took hold; otherwise the relabelling below would prove
    // nothing.
    QCOMPARE(itemsOf(entry).value(0).label, QString("ORLNTF"));

    SecretServiceStore later;
    QCOMPARE(later.read(entry), std::optional<QString>("old secret"));
    QCOMPARE(itemsOf(entry).value(0).label, QString("ORLNTF")); // reading changes nothing
    QVERIFY(later.writeWithLogin(entry, "new secret", "olduser"));
    items = itemsOf(entry);
    // Still one item: the write updated the old one instead of adding a labelled one beside it.
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0].label, QString("ORLNTF profile \u201cOld\u201d"));
    QCOMPARE(items[0].attributes.value("login"), QString("olduser"));
    QCOMPARE(later.read(entry), std::optional<QString>("new secret"));
    QVERIFY(later.remove(entry));
    QVERIFY(itemsOf(entry).isEmpty());
}

namespace {
// The process's own resident memory (heap, stacks), in KB.
long residentAnonymousKb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}
} // namespace

// Every check reads every password again: a read must leave nothing behind.
void TestSecretService::readingAgainKeepsMemoryFlat() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer keeps freed memory in quarantine");
#endif
    SecretServiceStore store;
    const QString entry = SecretStore::profileEntry("Often");
    QVERIFY(store.write(entry, "read-me-often"));
    const QString missing = SecretStore::profileEntry("Never written");
    // Each pass makes two lookups, one that finds a secret and one that does not, so a leak on
    // either path shows. It stops at the first wrong answer.
    const auto readBoth = [&](int times) {
        for (int i = 0; i < times; ++i) {
            if (store.read(entry) != std::optional<QString>("read-me-often") ||
                store.lookup(missing).result != SecretLookup::Result::NotFound)
                return false;
        }
        return true;
    };
    QVERIFY(readBoth(200)); // buffers and caches settle
    const long before = residentAnonymousKb();
    // Rules out the -1 of a failed measurement, which would make the difference meaningless.
    QVERIFY(before > 0);
    QVERIFY(readBoth(2000));
    // About 1.4 KB a read would be 5.6 MB here.
    const long grown = residentAnonymousKb() - before;
    // 2000 passes make 4000 lookups, so 512 KB allows about 131 bytes for each: room for allocator
    // noise, but not for a reply kept every time.
    QVERIFY2(grown < 512, qPrintable(QString("grew by %1 KB").arg(grown)));
    QVERIFY(store.remove(entry));
}

QTEST_GUILESS_MAIN(TestSecretService)
#include "test_secretservice.moc"
