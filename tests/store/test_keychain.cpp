// SPDX-License-Identifier: MIT
// Against a real Secret Service: gnome-keyring, started on the test's own
// session bus with an unlocked login keyring.
#include "SecretStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

class TestKeychain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void storesReadsAndRemoves();
    void endingProgramCutsTheWaitShort(); // last: the application stays ended

private:
    QProcess m_keyring;
};

void TestKeychain::initTestCase() {
    const QString daemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
    QVERIFY2(!daemon.isEmpty(), "gnome-keyring-daemon is not installed");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    // With a service already there, the tests would write to a keyring that is not theirs, and the
    // wait at the end would succeed for the wrong process.
    QVERIFY2(!QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.secrets"),
             "the test's session bus must start without a secret service");
    // In the foreground, so the test owns the process and ends it.
    m_keyring.setProgram(daemon);
    m_keyring.setArguments({"--foreground", "--unlock", "--components=secrets"});
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_keyring.start();
    QVERIFY(m_keyring.waitForStarted(30000));
    // With --unlock the daemon reads the keyring's password from its standard input; closing the
    // channel marks where it ends.
    m_keyring.write("test-keyring-password");
    m_keyring.closeWriteChannel();
    // A started process has not yet taken its name on the bus, and the tests need that name to
    // reach it.
    QTRY_VERIFY_WITH_TIMEOUT(
        QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.secrets"), 30000);
}

// Runs even when initTestCase failed, hence the check of the state. The last wait is for a killed
// daemon; it returns at once if the process has already ended.
void TestKeychain::cleanupTestCase() {
    if (m_keyring.state() != QProcess::NotRunning) {
        m_keyring.terminate();
        if (!m_keyring.waitForFinished(10000))
            m_keyring.kill();
        m_keyring.waitForFinished(10000);
    }
}

void TestKeychain::storesReadsAndRemoves() {
    KeychainSecretStore store;
    int unavailable = 0;
    // Counts reports of a missing service. Reading or removing an entry that is not there must not
    // cause one.
    store.onUnavailable = [&](const QString&) { ++unavailable; };
    const QString entry = SecretStore::profileEntry("Work");

    QVERIFY(!store.read(entry).has_value());
    // The wait runs the event loop: other events are handled meanwhile.
    bool timerRan = false;
    QTimer::singleShot(0, this, [&] { timerRan = true; });
    QVERIFY(store.write(entry, "s3cret & ünïcode"));
    QVERIFY(timerRan);
    QCOMPARE(store.read(entry), std::optional<QString>("s3cret & ünïcode"));
    QVERIFY(store.write(entry, "changed"));
    QCOMPARE(store.read(entry), std::optional<QString>("changed"));
    QVERIFY(!store.read(SecretStore::proxyEntry()).has_value());

    // Another store of the same service sees it: it is kept by the service.
    KeychainSecretStore other;
    QCOMPARE(other.read(entry), std::optional<QString>("changed"));

    QVERIFY(store.remove(entry));
    QVERIFY(!store.read(entry).has_value());
    QVERIFY(store.remove(entry)); // nothing there is not a failure
    QCOMPARE(unavailable, 0);
    QVERIFY(!store.unavailable());
    QVERIFY(store.keepsSecretsAtRest());
}

// The timer fires during the wait in write and ends the application, so write gives up. read fails
// as well, because event loops no longer run after that. The program's end must not be reported as
// a missing service.
void TestKeychain::endingProgramCutsTheWaitShort() {
    KeychainSecretStore store;
    int unavailable = 0;
    store.onUnavailable = [&](const QString&) { ++unavailable; };
    QTimer::singleShot(0, this, [] { QCoreApplication::exit(0); });
    QVERIFY(!store.write(SecretStore::profileEntry("Late"), "late"));
    QVERIFY(!store.read(SecretStore::profileEntry("Late")).has_value());
    QCOMPARE(unavailable, 0);
    QVERIFY(!store.unavailable());
}

QTEST_GUILESS_MAIN(TestKeychain)
#include "test_keychain.moc"
