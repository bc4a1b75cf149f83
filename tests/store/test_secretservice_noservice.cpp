// SPDX-License-Identifier: MIT
// A desktop without a secret service: a session bus of the test's own on which
// no service is running and none can be started.
#include "core/Config.h"
#include "store/ProfileStore.h"
#include "store/SecretStore.h"
#include "tests/support/BareSessionBus.h"
#include "tests/support/TestFolder.h"

#include <QDBusConnection>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Set only while a test is recording. While it is null, recordMessage drops what it is given.
QStringList* gLogged = nullptr;
// A Qt message handler is a plain function that cannot capture anything, so the list is reached
// through gLogged. The category is put in front so that a failed comparison shows which part of
// the program spoke.
void recordMessage(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (gLogged)
        *gLogged << QString::fromUtf8(context.category) + ": " + message;
}
} // namespace

// Both tests share one bus. Qt Test runs initTestCase before them and cleanupTestCase after them,
// so neither test starts or stops it.
class TestSecretServiceNoService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void fallsBackToMemoryAndSaysSoOnce();
    void olderPasswordFormStaysInTable();

private:
    BareSessionBus m_bus;
};

// Qt keeps one shared session bus connection per process, so a connection made earlier would stay
// on the desktop's own bus.
void TestSecretServiceNoService::initTestCase() {
    // Before anything in this process has talked to a session bus.
    const QString error = m_bus.start();
    // A failure here makes Qt Test leave out the tests, which would mean nothing on another bus.
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestSecretServiceNoService::cleanupTestCase() {
    m_bus.stop();
}

// With no service to ask, writes, reads and removals must still work from memory, with one message
// for all of them.
void TestSecretServiceNoService::fallsBackToMemoryAndSaysSoOnce() {
    // Nothing goes to the log by default: the user is told in the message alone.
    QStringList logged;
    gLogged = &logged;
    const QtMessageHandler testsOwn = qInstallMessageHandler(recordMessage);
    // A failing QVERIFY leaves the function at once. Without this guard gLogged would then point
    // at a list that is gone.
    auto restore = qScopeGuard([testsOwn] {
        qInstallMessageHandler(testsOwn);
        gLogged = nullptr;
    });
    SecretServiceStore store;
    QStringList messages;
    store.onUnavailable = [&](const QString& message) { messages << message; };
    const QString secret = "never-on-disk-7f3a";
    QVERIFY(store.write(SecretStore::proxyEntry(), secret));
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].contains("memory"));
    QVERIFY(store.unavailable());
    // The write returned true all the same, so success alone does not mean that a secret outlives
    // the program.
    QVERIFY(!store.keepsSecretsAtRest());
    QCOMPARE(store.read(SecretStore::proxyEntry()), std::optional<QString>(secret));
    QVERIFY(store.write(SecretStore::profileEntry("Work"), "second"));
    QVERIFY(store.remove(SecretStore::profileEntry("Work")));
    QVERIFY(!store.read(SecretStore::profileEntry("Work")).has_value());
    // Still one, after two writes, two reads and a removal.
    QCOMPARE(messages.size(), 1);
    // Recording ends here by hand, before the list is compared, which leaves nothing for the guard
    // to do.
    restore.dismiss();
    qInstallMessageHandler(testsOwn);
    gLogged = nullptr;
    QCOMPARE(logged, QStringList());

    // Nothing of it reached a file.
    for (const QString& root : {qEnvironmentVariable("HOME"), qEnvironmentVariable("XDG_RUNTIME_DIR")}) {
        // Hidden files must be asked for by name, or dot files and what lies in dot folders would
        // go unsearched.
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                QVERIFY2(!f.readAll().contains(secret.toUtf8()), qPrintable(f.fileName()));
        }
    }
}

// A table with a coded password is loaded while only memory can hold secrets. The password must be
// readable through the profile and its coded form must remain in the file.
void TestSecretServiceNoService::olderPasswordFormStaysInTable() {
    TestFolder folder;
    QVERIFY(
        DbfTable::createTable(folder.file("enotify.DBF"), {"PROFILE;C;30;0", "SERVER;C;60;0", "NAME;C;60;0",
                                                           "PASSWORD;C;20;0", "COLOR;C;2;0"}));
    {
        // The inner block ends the life of this table object before ProfileStore opens the same
        // file.
        DbfTable table;
        QVERIFY(table.openTable(folder.path(), "enotify.DBF"));
        DbfRecord record = table.blankRecord();
        record.setValue("Profile", "Work");
        // setValue takes text, so the coded bytes pass through code page 437. The last comparison
        // reads them back raw, with the "<" in front.
        record.setValue("Password", DbfTable::fromCp437("<" + encodePassword("hunter2")));
        QVERIFY(table.append(record));
    }
    SecretServiceStore secrets;
    int messages = 0;
    secrets.onUnavailable = [&](const QString&) { ++messages; };
    ProfileStore store(secrets);
    QVERIFY(store.loadProfiles());
    QCOMPARE(messages, 1);
    // The coded password stays in the table, so the next start still has it.
    QCOMPARE(store.readProfile("Work")->password, QString("hunter2"));
    // Opened afresh, so that the check sees the file and not what ProfileStore holds in memory.
    DbfTable table;
    QVERIFY(table.openTable(folder.path(), "enotify.DBF"));
    QCOMPARE(table.records().front().rawValue("Password"), "<" + encodePassword("hunter2"));
}

QTEST_GUILESS_MAIN(TestSecretServiceNoService)
#include "test_secretservice_noservice.moc"
