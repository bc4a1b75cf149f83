// SPDX-License-Identifier: MIT
// The autostart entry: its presence is the setting; the Exec line starts the
// program file whatever its path holds.
#include "store/AutostartEntry.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

// Runs AutostartEntry against temporary folders and judges it by the desktop file it leaves. An
// entry is built from a configuration folder and a program path; enable() writes the file,
// isEnabled() reads its state back and disable() removes it, so two entries on the same folder
// work on the same file. Tests with a _data partner run once per row of that table. The two static
// quoting functions and the lookup of the configuration folder are called without an entry.
class TestAutostart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void enableThenDisable();
    void entryValidForTheDesktop();
    void turnedOffByTheDesktop_data();
    void turnedOffByTheDesktop();
    void execArgument_data();
    void execArgument();
    void pathThatCannotBeWritten();
    void folderThatCannotBeMade();
    void configHome_data();
    void configHome();
};

void TestAutostart::enableThenDisable() {
    TestFolder dir;
    const QString config = dir.path() + "/config";
    // Nothing here creates "config" or the "autostart" folder below it, so enable() has to make
    // both before it can write.
    AutostartEntry entry(config, "/usr/bin/orlntf");
    QCOMPARE(entry.filePath(), config + "/autostart/orlntf.desktop");
    QVERIFY(!entry.isEnabled());

    QString error;
    QVERIFY2(entry.enable(&error), qPrintable(error));
    QVERIFY(entry.isEnabled());
    const QByteArray text = readAll(entry.filePath());
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    QVERIFY(text.contains("\nType=Application\n"));
    QVERIFY(text.contains("\nName=Orlavin E-Mail Notify\n"));
    QVERIFY(text.contains("\nExec=/usr/bin/orlntf\n"));
    QVERIFY(text.contains("\nTryExec=/usr/bin/orlntf\n"));
    QVERIFY(text.contains("\nIcon=orlntf\n"));

    // A second write replaces the entry whole.
    AutostartEntry moved(config, "/opt/orlntf/orlntf");
    QVERIFY(moved.enable());
    // Both entries were built on the same folder, so reading through the first shows what the
    // second wrote. A count of 1 rules out a line appended to the old text.
    QCOMPARE(readAll(entry.filePath()).count("\nExec="), 1);
    QVERIFY(readAll(entry.filePath()).contains("\nExec=/opt/orlntf/orlntf\n"));
    QVERIFY(readAll(entry.filePath()).contains("\nTryExec=/opt/orlntf/orlntf\n"));

    QVERIFY(entry.disable(&error));
    QVERIFY(!QFile::exists(entry.filePath()));
    QVERIFY(!entry.isEnabled());
    // Removing an entry that is not there is no failure.
    QVERIFY(entry.disable(&error));
}

// The desktop's own checker accepts the entry, even for a path that needs quoting.
void TestAutostart::entryValidForTheDesktop() {
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (tools/setup.sh installs it)");
    TestFolder dir;
    // The raw string puts a blank, double quotes and a percent sign in one path, so quoting and
    // percent doubling have to work together.
    AutostartEntry entry(dir.path(), R"(/home/a b/"x"/100%/orlntf)");
    QVERIFY(entry.enable());
    QProcess check;
    check.start(validator, {entry.filePath()});
    QVERIFY(check.waitForFinished(30000));
    const QByteArray said = check.readAllStandardOutput() + check.readAllStandardError();
    // Silence is demanded along with exit code 0, because the validator can print warnings and
    // still exit with success.
    QVERIFY2(check.exitCode() == 0 && said.isEmpty(), said.constData());
}

void TestAutostart::turnedOffByTheDesktop_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("plain") << QByteArray("[Desktop Entry]\nType=Application\nExec=orlntf\n") << true;
    QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=orlntf\nHidden=true\n") << false;
    QTest::newRow("hidden false") << QByteArray("[Desktop Entry]\nExec=orlntf\nHidden=false\n") << true;
    QTest::newRow("gnome off") << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n") << false;
    // Hidden counts in the [Desktop Entry] group alone: the same key under a later group leaves
    // the entry on.
    QTest::newRow("hidden in another group")
        << QByteArray("[Desktop Entry]\nExec=orlntf\n[Desktop Action x]\nHidden=true\n") << true;
}

void TestAutostart::turnedOffByTheDesktop() {
    QFETCH(QByteArray, text);
    QFETCH(bool, enabled);
    TestFolder dir;
    AutostartEntry entry(dir.path(), "/usr/bin/orlntf");
    writeAll(entry.filePath(), text);
    QCOMPARE(entry.isEnabled(), enabled);
    // Ticking the box writes a fresh entry that the desktop starts.
    QVERIFY(entry.enable());
    // For the rows that start switched off this shows that enable() drops the old Hidden or GNOME
    // key instead of keeping it.
    QVERIFY(entry.isEnabled());
}

// The Exec value as a desktop reads it: first the string escapes (a doubled
// backslash), then the argument's quoting. TryExec is a plain string: only the
// string escapes.
void TestAutostart::execArgument_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("tryExec");
    QTest::newRow("plain") << "/usr/bin/orlntf"
                           << "/usr/bin/orlntf"
                           << "/usr/bin/orlntf";
    QTest::newRow("space") << "/home/a b/orlntf"
                           << R"("/home/a b/orlntf")"
                           << "/home/a b/orlntf";
    // A percent sign starts a field code in Exec and is therefore doubled, but it does not call
    // for quotes. TryExec knows no field codes and keeps it single.
    QTest::newRow("percent") << "/home/100%/orlntf"
                             << "/home/100%%/orlntf"
                             << "/home/100%/orlntf";
    // Worked through: quoting puts one backslash before each double quote and the dollar sign,
    // then the string escape doubles that backslash, which gives two in the file. TryExec has
    // nothing to escape here.
    QTest::newRow("quote and dollar") << R"(/x/"$HOME"/orlntf)"
                                      << R"("/x/\\"\\$HOME\\"/orlntf")"
                                      << R"(/x/"$HOME"/orlntf)";
    // One backslash becomes two by quoting and four by the string escape; in TryExec the string
    // escape alone makes it two.
    QTest::newRow("backslash") << R"(/x\y/orlntf)"
                               << R"("/x\\\\y/orlntf")"
                               << R"(/x\\y/orlntf)";
    QTest::newRow("backtick") << "/x/`id`/orlntf"
                              << R"("/x/\\`id\\`/orlntf")"
                              << "/x/`id`/orlntf";
    // A single quote forces the double quotes around the argument but needs no backslash inside
    // them.
    QTest::newRow("single quote") << "/x/it's/orlntf"
                                  << R"("/x/it's/orlntf")"
                                  << "/x/it's/orlntf";
    QTest::newRow("non-ASCII") << "/home/zoë/orlntf"
                               << "/home/zoë/orlntf"
                               << "/home/zoë/orlntf";
}

void TestAutostart::execArgument() {
    QFETCH(QString, path);
    QFETCH(QString, exec);
    QFETCH(QString, tryExec);
    QCOMPARE(AutostartEntry::execArgument(path), exec);
    QCOMPARE(AutostartEntry::tryExecValue(path), tryExec);
}

void TestAutostart::pathThatCannotBeWritten() {
    TestFolder dir;
    AutostartEntry entry(dir.path(), "/tmp/line\nbreak/orlntf");
    QString error;
    // A path with a line break is refused before anything is left on disk. The message is compared
    // by its start, so it may say more after the file name.
    QVERIFY(!entry.enable(&error));
    QVERIFY(error.startsWith("Unable to write to " + entry.filePath()));
    QVERIFY(!QFile::exists(entry.filePath()));
}

void TestAutostart::folderThatCannotBeMade() {
    TestFolder dir;
    // A file where the autostart folder would be (permissions do not stop root).
    writeAll(dir.path() + "/autostart", "not a folder");
    AutostartEntry entry(dir.path(), "/usr/bin/orlntf");
    QString error;
    QVERIFY(!entry.enable(&error));
    QCOMPARE(error, "Unable to write to " + entry.filePath());
    QVERIFY(!entry.isEnabled());
}

void TestAutostart::configHome_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    // The slash at the end is dropped, so a caller can append "/autostart" without doubling it.
    QTest::newRow("absolute") << QByteArray("/srv/cfg/") << "/srv/cfg";
    QTest::newRow("relative is ignored") << QByteArray("cfg") << QDir::homePath() + "/.config";
    QTest::newRow("empty") << QByteArray() << QDir::homePath() + "/.config";
}

void TestAutostart::configHome() {
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", value);
    const QString home = AutostartEntry::userConfigHome();
    // Put back before the comparison: a failing QCOMPARE returns at once and would leave the row's
    // value in the environment for whatever runs next.
    qputenv("XDG_CONFIG_HOME", saved);
    QCOMPARE(home, expected);
}

QTEST_GUILESS_MAIN(TestAutostart)
#include "test_autostart.moc"
