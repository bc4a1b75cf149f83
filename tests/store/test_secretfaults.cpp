// SPDX-License-Identifier: MIT
// The secret service when it is not simply there and open: a keyring that starts
// locked, a service that goes away in the middle of a run, one that never
// answers. A session bus of the test's own on which nothing is started on
// demand, so each service is exactly the one the test runs.
#include "store/ProfileStore.h"
#include "store/SecretStore.h"
#include "tests/support/BareSessionBus.h"
#include "tests/support/TestFolder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestSecretFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void lockedKeyringIsNotReadable_data();
    void lockedKeyringIsNotReadable();
    void lockedProfileIsNotLoggedIn();
    void serviceGoneMidRun();
    void silentServiceFailsOneRoundOnly();

private:
    bool startKeyring(bool unlocked);
    void stop(QProcess& process);
    bool secretsOnBus() const {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.secrets"));
    }

    BareSessionBus m_bus;
    QProcess m_service;
};

void TestSecretFaults::initTestCase() {
    QVERIFY2(!QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty(),
             "gnome-keyring-daemon is not installed");
    // Before anything in this process has talked to a session bus; the
    // services the test starts inherit it.
    const QString error = m_bus.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!secretsOnBus());
}

void TestSecretFaults::cleanupTestCase() {
    stop(m_service);
    m_bus.stop();
}

void TestSecretFaults::cleanup() {
    stop(m_service);
}

void TestSecretFaults::stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(10000);
    if (&process == &m_service)
        QTRY_VERIFY_WITH_TIMEOUT(!secretsOnBus(), 10000);
}

// gnome-keyring on the test's bus. Unlocked, it opens (or first creates) the
// login keyring with the test's password; otherwise that keyring stays locked
// and, with no prompter on this bus, no prompt can unlock it.
bool TestSecretFaults::startKeyring(bool unlocked) {
    m_service.setProgram(QStandardPaths::findExecutable("gnome-keyring-daemon"));
    QStringList arguments{"--foreground", "--components=secrets"};
    if (unlocked)
        arguments << "--unlock";
    m_service.setArguments(arguments);
    m_service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_service.start();
    if (!m_service.waitForStarted(30000))
        return false;
    if (unlocked)
        m_service.write("test-keyring-password");
    m_service.closeWriteChannel();
    QElapsedTimer waited;
    waited.start();
    while (!secretsOnBus() && waited.elapsed() < 30000)
        QTest::qWait(20);
    return secretsOnBus();
}

void TestSecretFaults::lockedKeyringIsNotReadable_data() {
    QTest::addColumn<QString>("entry");
    QTest::newRow("stored") << SecretStore::profileEntry("Work");
    // Nothing was stored for it, but a locked keyring cannot say so.
    QTest::newRow("never stored") << SecretStore::profileEntry("Home");
    QTest::newRow("proxy") << SecretStore::proxyEntry();
}

void TestSecretFaults::lockedKeyringIsNotReadable() {
    QFETCH(QString, entry);
    QVERIFY(startKeyring(true));
    {
        SecretServiceStore store;
        QVERIFY(store.write(SecretStore::profileEntry("Work"), "work-pw"));
        QVERIFY(store.write(SecretStore::proxyEntry(), "proxy-pw"));
        QVERIFY(store.remove(SecretStore::profileEntry("Home")));
        QCOMPARE(store.lookup(SecretStore::profileEntry("Home")).result, SecretLookup::Result::NotFound);
    }
    stop(m_service);

    QVERIFY(startKeyring(false));
    SecretServiceStore store({}, {.callMs = 5000, .promptMs = 5000});
    int messages = 0;
    store.onUnavailable = [&](const QString&) { ++messages; };
    const SecretLookup found = store.lookup(entry);
    QCOMPARE(found.result, SecretLookup::Result::Unreadable);
    QCOMPARE(found.secret, QString());
    QVERIFY(!store.read(entry).has_value());
    // Nothing may be written over it either.
    QVERIFY(!store.write(entry, "other"));
    // The service is there: no word of a missing one, and nothing goes to memory.
    QCOMPARE(messages, 0);
    QVERIFY(!store.unavailable());
    QVERIFY(store.keepsSecretsAtRest());
}

void TestSecretFaults::lockedProfileIsNotLoggedIn() {
    TestFolder folder;
    QVERIFY(startKeyring(true));
    {
        SecretServiceStore secrets;
        ProfileStore profiles(secrets);
        QVERIFY(profiles.loadProfiles());
        QVERIFY(profiles.addProfile("Work", "joe", "work-pw", true));
        QCOMPARE(profiles.readProfile("Work")->password, QString("work-pw"));
    }
    stop(m_service);

    QVERIFY(startKeyring(false));
    SecretServiceStore secrets({}, {.callMs = 5000, .promptMs = 5000});
    ProfileStore profiles(secrets);
    QVERIFY(profiles.loadProfiles());
    const std::optional<Profile> profile = profiles.readProfile("Work");
    QVERIFY(profile);
    // The check fails such a profile with its reason and sends nothing for it.
    QVERIFY(profile->passwordUnavailable);
    QCOMPARE(profile->password, QString());
    QCOMPARE(profile->name, QString("joe"));
}

void TestSecretFaults::serviceGoneMidRun() {
    QVERIFY(startKeyring(true));
    SecretServiceStore store;
    QStringList messages;
    store.onUnavailable = [&](const QString& message) { messages << message; };
    const QString work = SecretStore::profileEntry("Work");
    QVERIFY(store.write(work, "work-pw"));
    QCOMPARE(store.read(work), std::optional<QString>("work-pw"));

    stop(m_service);
    for (const QString& entry : {work, SecretStore::profileEntry("Never")}) {
        QCOMPARE(store.lookup(entry).result, SecretLookup::Result::Unreadable);
        QVERIFY(!store.read(entry).has_value());
    }
    // Now none is on the bus at all, and the user hears it once.
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].contains("No secret service"));
    QVERIFY(store.unavailable());

    // It comes back (a keyring started again): the next round finds the secret.
    QVERIFY(startKeyring(true));
    store.beginRound();
    QCOMPARE(store.lookup(work).result, SecretLookup::Result::Found);
    QCOMPARE(store.read(work), std::optional<QString>("work-pw"));
    QVERIFY(!store.unavailable());
    QVERIFY(store.remove(work));
    QCOMPARE(messages.size(), 1);
}

void TestSecretFaults::silentServiceFailsOneRoundOnly() {
    // A service that holds the name and answers nothing, as one behind a
    // prompt nobody answers does.
    m_service.setProgram("/usr/bin/python3");
    m_service.setArguments({"-c", "import dbus, sys, time\n"
                                  "bus = dbus.SessionBus()\n"
                                  "bus.request_name('org.freedesktop.secrets')\n"
                                  "print('ready', flush=True)\n"
                                  "time.sleep(600)\n"});
    m_service.start();
    QVERIFY(m_service.waitForStarted(30000));
    QTRY_VERIFY_WITH_TIMEOUT(secretsOnBus(), 30000);

    const int limit = 400;
    const int rest = 3000;
    SecretServiceStore store({}, {.callMs = limit, .promptMs = limit, .restMs = rest});
    int messages = 0;
    store.onUnavailable = [&](const QString&) { ++messages; };
    const QString work = SecretStore::profileEntry("Work");
    QElapsedTimer clock;
    for (int round = 0; round < 2; ++round) {
        store.beginRound();
        clock.start();
        QCOMPARE(store.lookup(work).result, SecretLookup::Result::Unreadable);
        QVERIFY2(clock.elapsed() >= limit - 50, "the round asks the service again");
        // The rest of the round does not wait a second time.
        clock.start();
        QCOMPARE(store.lookup(SecretStore::profileEntry("Home")).result, SecretLookup::Result::Unreadable);
        QVERIFY(!store.write(work, "pw"));
        QVERIFY(clock.elapsed() < limit / 2);
    }
    // Without a new round (no checks run) it is asked again after a rest.
    QTest::qWait(rest);
    clock.start();
    QCOMPARE(store.lookup(work).result, SecretLookup::Result::Unreadable);
    QVERIFY(clock.elapsed() >= limit - 50);
    // A service that is slow is not a missing one.
    QCOMPARE(messages, 0);
    QVERIFY(!store.unavailable());
    QVERIFY(store.keepsSecretsAtRest());

    // The next round after it answers again finds what is there.
    stop(m_service);
    QVERIFY(startKeyring(true));
    // A keyring just started may take longer than the short limit to open
    // its collection on a loaded machine: wait until it answers at all.
    QVERIFY(SecretServiceStore().write(work, "warm-up"));
    store.beginRound();
    QVERIFY(store.write(work, "late-pw"));
    QCOMPARE(store.read(work), std::optional<QString>("late-pw"));
    QVERIFY(store.remove(work));
    QCOMPARE(messages, 0);
}

QTEST_GUILESS_MAIN(TestSecretFaults)
#include "test_secretfaults.moc"
