// SPDX-License-Identifier: MIT
// Where the system's files live: beside the program file only in a folder of
// the user's own, never in the shared folders of installed programs.
#include "core/Config.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filesBesideProgram_data();
    void filesBesideProgram();
    void folderOfTheUsersOwn();
};

void TestConfig::filesBesideProgram_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("beside");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("missing") << "/nonexistent/orlntf" << false;
    // Root can write these; the files still go to the per-user data folder.
    QTest::newRow("/usr/bin") << "/usr/bin" << false;
    QTest::newRow("/usr/bin/") << "/usr/bin/" << false;
    QTest::newRow("/bin") << "/bin" << false;
    QTest::newRow("/usr/local/bin") << "/usr/local/bin" << false;
}

void TestConfig::filesBesideProgram() {
    QFETCH(QString, folder);
    QFETCH(bool, beside);
    QCOMPARE(::filesBesideProgram(folder), beside);
}

void TestConfig::folderOfTheUsersOwn() {
    QTemporaryDir dir;
    QVERIFY(::filesBesideProgram(dir.path()));
    QFile file(dir.filePath("orlntf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(!::filesBesideProgram(file.fileName()));
}

QTEST_GUILESS_MAIN(TestConfig)
#include "test_config.moc"
