// SPDX-License-Identifier: MIT
#include "core/KeptBytes.h"
#include "store/AtomicSave.h"
#include "store/IniFile.h"
#include "store/ProfileStore.h"
#include "store/Settings.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

namespace {

// "key=value" lines of the section, as the file holds them.
QStringList sectionLines(const QString& path, const QString& section = "Options") {
    // Lines before the first header and lines without "=" are left out. A comment line that
    // contains "=" would be counted.
    QStringList lines;
    bool inside = false;
    // Splits at LF alone, so a header ending in CR LF would not match its section. The test with
    // CR LF lines and saves compares the whole file instead.
    for (const QString& line : QString::fromUtf8(readAll(path)).split('\n')) {
        if (line.startsWith('['))
            inside = line.compare("[" + section + "]", Qt::CaseInsensitive) == 0;
        else if (inside && line.contains('='))
            lines << line;
    }
    return lines;
}

// Fields go by the key names of the file, and truth values are spelled as the file spells them, so
// data rows can name both as text. RASSelection is the exception: it is a field of Options, but
// saving writes no key for it.
QString fieldText(const Options& o, const QString& field) {
    auto truth = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    const std::map<QString, QString> fields = {
        {"AutoCheck", truth(o.autoCheck)},
        {"Time", QString::number(o.checkIntervalMinutes)},
        {"PlayCheck", truth(o.playSound)},
        {"Playfile", o.soundFile},
        {"Loopcheck", truth(o.loopSound)},
        {"ProxyCheck", truth(o.useProxy)},
        {"Proxy", o.proxyHost},
        {"Proxyport", o.proxyPort},
        {"Proxyuser", o.proxyUser},
        {"Proxypasswd", o.proxyPassword},
        {"StartCheck", truth(o.checkAtStartup)},
        {"Internet", truth(o.dedicatedLine)},
        {"RAS", QString::number(o.dialUpEntry)},
        {"NoHangup", truth(o.stayConnected)},
        {"Hangup", truth(o.forceHangUp)},
        {"CheckOnline", truth(o.checkOnlyWhenOnline)},
        {"DbClickCheck", truth(o.doubleClickChecks)},
        {"RASSelection", QString::number(o.selectedDialUpEntry)},
    };
    const auto it = fields.find(field);
    // A misspelled field in a data row gives this text, which matches no expected value, so the
    // row fails instead of passing unnoticed.
    return it == fields.end() ? QStringLiteral("<no such field>") : it->second;
}

} // namespace

// Each test makes its TestFolder first, because settingsPath() leads into that folder. Most then
// put a file there, run loadOptions and saveOptions with a secret store of their own, and compare
// the file's bytes or lines with what the rules call for. No state passes from one test to the
// next. Functions ending in _data supply the rows for the test of the same name.
class TestSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstRunWritesSevenKeys();
    void saveAfterFirstRunGivesEighteenKeys();
    void readRules_data();
    void readRules();
    void plainProxyPasswordMovesToSecretStore();
    void saveKeepsOtherLinesAndReplacesInPlace();
    void saveAddsMissingKeysInOrder_data();
    void saveAddsMissingKeysInOrder();
    void saveRewritesValuesWhereTheyStand_data();
    void saveRewritesValuesWhereTheyStand();
    void saveKeepsUnchangedValueWithLoneCr();
    void iniWriteRules();
    void unwritableFile_data();
    void unwritableFile();
    void bytesKeptAcrossSave();
    void proxyPasswordKeptUntilStored_data();
    void proxyPasswordKeptUntilStored();
    void staleTemporariesRemovedAtStart();
    void refusedFiles_data();
    void refusedFiles();
};

// Loading with no file there sets the defaults and writes a short file of seven keys; the
// remaining keys come with the first save.
void TestSettings::firstRunWritesSevenKeys() {
    TestFolder folder;
    QCOMPARE(settingsPath(), folder.file("TARVOLD.INI"));
    FakeSecretStore secrets;
    Options options;
    // Neither 99 nor 4 is a default, so the comparison at the end shows that loading overwrites
    // what the caller had in its options.
    options.checkIntervalMinutes = 99;
    options.dialUpEntry = 4;
    QString error;
    QVERIFY2(loadOptions(options, secrets, &error), qPrintable(error));
    // PopCheck is written here although fieldText knows no option for it. Later saves leave its
    // line alone and do not add it where it is missing.
    QCOMPARE(sectionLines(settingsPath()),
             (QStringList{"AutoCheck=true", "Time=10", "PlayCheck=false", "PopCheck=false",
                          "Playfile=", "Internet=false", "RAS=0"}));
    QCOMPARE(QString::fromUtf8(readAll(settingsPath())).count('['), 1);
    // The mask leaves out Qt's "user" bits, which describe the rights of whoever runs the test and
    // would repeat the owner's. What remains must be read and write for the owner and nothing for
    // group or others, that is mode 0600.
    QCOMPARE(QFile::permissions(settingsPath()) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const Options defaults;
    // Goes through all fields, including those whose keys the short file does not hold.
    for (const char* field : {"AutoCheck", "Time", "PlayCheck", "Playfile", "Loopcheck", "ProxyCheck",
                              "Proxy", "Proxyport", "Proxyuser", "Proxypasswd", "StartCheck", "Internet",
                              "RAS", "NoHangup", "Hangup", "CheckOnline", "DbClickCheck", "RASSelection"})
        QCOMPARE(fieldText(options, field), fieldText(defaults, field));
}

// Follows the options through first run, save and a second load. The seven keys keep their places
// with new values, and the eleven missing ones are added after them.
void TestSettings::saveAfterFirstRunGivesEighteenKeys() {
    TestFolder folder;
    FakeSecretStore secrets;
    Options options;
    QVERIFY(loadOptions(options, secrets));
    options.soundFile = "/sounds/new mail.wav";
    options.checkIntervalMinutes = 25;
    options.dialUpEntry = 3;
    // Differs from dialUpEntry on purpose: it is not saved, and the load further down sets it to
    // 3, the value of RAS.
    options.selectedDialUpEntry = 0;
    options.dedicatedLine = true;
    options.proxyPassword = "pp";
    QString error;
    QVERIFY2(saveOptions(options, secrets, &error), qPrintable(error));
    // Proxypasswd is there but empty, although a password was set: it went to the secret store
    // instead.
    QCOMPARE(sectionLines(settingsPath()),
             (QStringList{"AutoCheck=true", "Time=25", "PlayCheck=false", "PopCheck=false",
                          "Playfile=/sounds/new mail.wav", "Internet=true", "RAS=3", "ProxyCheck=false",
                          "StartCheck=true",
                          "Proxy=", "Proxyport=", "Proxyuser=", "Proxypasswd=", "Loopcheck=false",
                          "NoHangup=false", "Hangup=false", "CheckOnline=false", "DbClickCheck=false"}));
    QCOMPARE(secrets.read(SecretStore::proxyEntry()), std::optional<QString>("pp"));
    // The entry is stored together with the proxy user as its login, here still empty.
    QCOMPARE(secrets.logins().at(SecretStore::proxyEntry()), options.proxyUser);

    // A fresh object, so that the values below can only come from the file and the secret store.
    Options again;
    QVERIFY(loadOptions(again, secrets));
    QCOMPARE(again.checkIntervalMinutes, 25);
    QCOMPARE(again.dialUpEntry, 3);
    QCOMPARE(again.selectedDialUpEntry, 3);
    QCOMPARE(again.soundFile, QString("/sounds/new mail.wav"));
    QCOMPARE(again.proxyPassword, QString("pp"));
}

// Each row is a whole file, the field to look at and its expected text. Where a row shows that
// something is ignored, the expected value is the default, and the value in the file differs from
// it.
void TestSettings::readRules_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    // A missing key gives the default, which is true for AutoCheck and StartCheck.
    QTest::newRow("AutoCheck missing") << QByteArray("[Options]\nTime=5\n") << "AutoCheck"
                                       << "true";
    // Only "true" in small letters counts as true. A key that is there with another value is
    // false, even where the default is true.
    QTest::newRow("AutoCheck True") << QByteArray("[Options]\nAutoCheck=True\n") << "AutoCheck"
                                    << "false";
    QTest::newRow("AutoCheck 1") << QByteArray("[Options]\nAutoCheck=1\n") << "AutoCheck"
                                 << "false";
    QTest::newRow("AutoCheck false") << QByteArray("[Options]\nAutoCheck=false\n") << "AutoCheck"
                                     << "false";
    QTest::newRow("StartCheck missing") << QByteArray("[Options]\n") << "StartCheck"
                                        << "true";
    QTest::newRow("PlayCheck true") << QByteArray("[Options]\nPlayCheck=true\n") << "PlayCheck"
                                    << "true";
    QTest::newRow("truth with blanks") << QByteArray("[Options]\nLoopcheck =  true \n") << "Loopcheck"
                                       << "true";
    // Minutes are held between 1 and 1440: 0 and -3 become 1, 5000 becomes 1440.
    QTest::newRow("Time 0") << QByteArray("[Options]\nTime=0\n") << "Time"
                            << "1";
    QTest::newRow("Time 5000") << QByteArray("[Options]\nTime=5000\n") << "Time"
                               << "1440";
    QTest::newRow("Time 1440") << QByteArray("[Options]\nTime=1440\n") << "Time"
                               << "1440";
    QTest::newRow("Time negative") << QByteArray("[Options]\nTime=-3\n") << "Time"
                                   << "1";
    // Too long for an integer type, yet still a number: it goes to the upper limit and not to the
    // default.
    QTest::newRow("Time huge") << QByteArray("[Options]\nTime=99999999999999999999999\n") << "Time"
                               << "1440";
    // Text that is no number gives the default of 10 and not a limit of the range.
    QTest::newRow("Time letters") << QByteArray("[Options]\nTime=ten\n") << "Time"
                                  << "10";
    // As hexadecimal this would be 16. The 10 is the default, since Time takes decimal numbers
    // only.
    QTest::newRow("Time hex") << QByteArray("[Options]\nTime=0x10\n") << "Time"
                              << "10";
    QTest::newRow("Time empty") << QByteArray("[Options]\nTime=\n") << "Time"
                                << "10";
    // Unlike Time, RAS also takes hexadecimal, with 0x, 0X or $ in front: 0X1f is 31 and $A is 10.
    QTest::newRow("RAS 0x2") << QByteArray("[Options]\nRAS=0x2\n") << "RAS"
                             << "2";
    QTest::newRow("RAS 0X1f") << QByteArray("[Options]\nRAS=0X1f\n") << "RAS"
                              << "31";
    QTest::newRow("RAS $A") << QByteArray("[Options]\nRAS=$A\n") << "RAS"
                            << "10";
    QTest::newRow("RAS 3") << QByteArray("[Options]\nRAS=3\n") << "RAS"
                           << "3";
    QTest::newRow("RAS letters") << QByteArray("[Options]\nRAS=modem\n") << "RAS"
                                 << "0";
    // A prefix without digits is no number and falls back to 0, as letters do.
    QTest::newRow("RAS 0x alone") << QByteArray("[Options]\nRAS=0x\n") << "RAS"
                                  << "0";
    // There is no entry below 0, so a negative number gives 0.
    QTest::newRow("RAS negative") << QByteArray("[Options]\nRAS=-2\n") << "RAS"
                                  << "0";
    QTest::newRow("RASSelection follows RAS") << QByteArray("[Options]\nRAS=2\n") << "RASSelection"
                                              << "2";
    // The two keys exclude each other. When both are true, Hangup wins and NoHangup is read as
    // false, which the next row checks on the same file.
    QTest::newRow("both hang-up: Hangup") << QByteArray("[Options]\nNoHangup=true\nHangup=true\n") << "Hangup"
                                          << "true";
    QTest::newRow("both hang-up: NoHangup")
        << QByteArray("[Options]\nNoHangup=true\nHangup=true\n") << "NoHangup"
        << "false";
    // Shows that the false in the row before comes from the conflict and not from NoHangup being
    // ignored.
    QTest::newRow("NoHangup alone") << QByteArray("[Options]\nNoHangup=true\n") << "NoHangup"
                                    << "true";
    // The port is kept as text and not checked for being a number.
    QTest::newRow("Proxyport text") << QByteArray("[Options]\nProxyport=eighty\n") << "Proxyport"
                                    << "eighty";
    // readRules puts "stored" into the secret store for each row. A password in the file goes
    // before it; only an empty value, as in the next row, lets the stored one through.
    QTest::newRow("Proxypasswd plain") << QByteArray("[Options]\nProxypasswd=old\n") << "Proxypasswd"
                                       << "old";
    QTest::newRow("Proxypasswd from store") << QByteArray("[Options]\nProxypasswd=\n") << "Proxypasswd"
                                            << "stored";
    QTest::newRow("key without letter case") << QByteArray("[Options]\nautocheck=false\n") << "AutoCheck"
                                             << "false";
    QTest::newRow("section without letter case")
        << QByteArray("[OPTIONS]\nDbClickCheck=true\n") << "DbClickCheck"
        << "true";
    // The CR of a CR LF line end goes with the blanks at the end, while the blank inside the path
    // stays.
    QTest::newRow("value trimmed") << QByteArray("[Options]\nPlayfile =   /a b.wav  \r\n") << "Playfile"
                                   << "/a b.wav";
    // The first "=" ends the key; later ones belong to the value.
    QTest::newRow("value with =") << QByteArray("[Options]\nProxy=a=b\n") << "Proxy"
                                  << "a=b";
    QTest::newRow("text as read") << QByteArray("[Options]\nPlayfile=/tmp/Ünïcödé.wav\n") << "Playfile"
                                  << "/tmp/Ünïcödé.wav";
    QTest::newRow("other section") << QByteArray("[Other]\nAutoCheck=false\n[Options]\n") << "AutoCheck"
                                   << "true";
    // Keys above the first section header belong to no section and are not read.
    QTest::newRow("no section") << QByteArray("Time=3\n") << "Time"
                                << "10";
    // With a key given twice, the first line counts.
    QTest::newRow("first of two") << QByteArray("[Options]\nTime=3\nTime=4\n") << "Time"
                                  << "3";
    QTest::newRow("comment") << QByteArray("[Options]\n;Time=3\n") << "Time"
                             << "10";
    // An empty file is still an existing one. It gives the defaults but is not filled with the
    // seven keys of a first run, as the last check of readRules shows.
    QTest::newRow("empty file") << QByteArray() << "Internet"
                                << "false";
}

// Runs one row: the file is written before loading, so this is never a first run.
void TestSettings::readRules() {
    QFETCH(QByteArray, file);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    TestFolder folder;
    writeAll(settingsPath(), file);
    FakeSecretStore secrets;
    // Present in every row, so that a password from the file and one from the store can be told
    // apart.
    secrets.write(SecretStore::proxyEntry(), "stored");
    Options options;
    QString error;
    QVERIFY2(loadOptions(options, secrets, &error), qPrintable(error));
    QCOMPARE(fieldText(options, field), expected);
    QCOMPARE(readAll(settingsPath()), file); // loading never writes an existing file
}

// A password typed into the file in plain text is used as it is, and the first save that can store
// it empties the line.
void TestSettings::plainProxyPasswordMovesToSecretStore() {
    TestFolder folder;
    // The blanks around the value are dropped and the one inside it is kept.
    writeAll(settingsPath(), "[Options]\nProxypasswd=  old plain  \n");
    FakeSecretStore secrets;
    Options options;
    QVERIFY(loadOptions(options, secrets));
    QCOMPARE(options.proxyPassword, QString("old plain"));
    QVERIFY(saveOptions(options, secrets));
    QVERIFY(sectionLines(settingsPath()).contains("Proxypasswd="));
    QVERIFY(!readAll(settingsPath()).contains("old plain"));
    QCOMPARE(secrets.read(SecretStore::proxyEntry()), std::optional<QString>("old plain"));
    Options again;
    QVERIFY(loadOptions(again, secrets));
    QCOMPARE(again.proxyPassword, QString("old plain"));

    // Even a store that cannot keep it never gets the password written in the file.
    secrets.failAll = true;
    QString error;
    // The password line was emptied by the save before, so there is no older copy to keep. The
    // save must report failure, since the password is now in neither place for certain.
    QVERIFY(!saveOptions(again, secrets, &error));
    QVERIFY(error.contains("proxy password"));
    QVERIFY(!readAll(settingsPath()).contains("old plain"));
}

// Saving changes single lines and does not write the file anew from the options: comments, unknown
// keys, other sections and the order of lines all survive.
void TestSettings::saveKeepsOtherLinesAndReplacesInPlace() {
    TestFolder folder;
    writeAll(settingsPath(), "; written by hand\n[Options]\nPopCheck=true\nTime=7\nUnknown=kept\n\n"
                             "[Other]\nTime=8\n");
    FakeSecretStore secrets;
    Options options;
    QVERIFY(loadOptions(options, secrets));
    // Time stands in both sections; the 7 shows that the one in [Options] was read and not the 8.
    QCOMPARE(options.checkIntervalMinutes, 7);
    options.checkIntervalMinutes = 30;
    QVERIFY(saveOptions(options, secrets));
    const QStringList lines = QString::fromUtf8(readAll(settingsPath())).split('\n');
    // The missing keys come after Unknown, so these first five lines keep their places and only
    // the value of Time differs.
    QCOMPARE(lines.mid(0, 5),
             (QStringList{"; written by hand", "[Options]", "PopCheck=true", "Time=30", "Unknown=kept"}));
    QCOMPARE(lines.mid(lines.size() - 4),
             (QStringList{"", "[Other]", "Time=8", ""})); // the blank line stays before the next section
    // The 17 keys that a save writes, plus PopCheck and Unknown, which were there already.
    QCOMPARE(sectionLines(settingsPath()).size(), 19);
    QCOMPARE(sectionLines(settingsPath(), "Other"), QStringList{"Time=8"});
}

// Each row gives the whole file before and after a save with default options, so the order of
// added keys is checked to the byte.
void TestSettings::saveAddsMissingKeysInOrder_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // The 17 keys a save adds when none is there, in this order. PopCheck is not among them.
    const QByteArray allKeys = "AutoCheck=true\nPlayCheck=false\nProxyCheck=false\nStartCheck=true\n"
                               "Internet=false\nTime=10\nPlayfile=\nProxy=\nProxyport=\nProxyuser=\n"
                               "Proxypasswd=\nRAS=0\nLoopcheck=false\nNoHangup=false\nHangup=false\n"
                               "CheckOnline=false\nDbClickCheck=false\n";
    QTest::newRow("empty section") << QByteArray("[Options]\n") << "[Options]\n" + allKeys;
    // Without an [Options] section, one is added at the end, below what the file already holds.
    QTest::newRow("no section") << QByteArray("; notes\n") << "; notes\n[Options]\n" + allKeys;
    // RAS keeps its line and its 2, so it is taken out of the added keys. The others go below
    // Unknown=x but above the blank line, which stays in front of [Other].
    QTest::newRow("after the keys there, before the next section")
        << QByteArray("[Options]\nRAS=2\nUnknown=x\n\n[Other]\nA=1\n")
        << QByteArray("[Options]\nRAS=2\nUnknown=x\n") + QByteArray(allKeys).replace("RAS=0\n", "") +
               "\n[Other]\nA=1\n";
}

void TestSettings::saveAddsMissingKeysInOrder() {
    QFETCH(QByteArray, before);
    TestFolder folder;
    writeAll(settingsPath(), before);
    FakeSecretStore secrets;
    Options options;
    QVERIFY(loadOptions(options, secrets));
    QVERIFY(saveOptions(options, secrets));
    // QTEST compares with the row's "after" column, which is why that column is not fetched above.
    QTEST(readAll(settingsPath()), "after");
}

// A value read by its rule is written back the way the rule writes it, on the
// line it came from, with the key as this program spells it; an unchanged value
// keeps its line as it was.
void TestSettings::saveRewritesValuesWhereTheyStand_data() {
    // The rows hold only the lines under test; saveRewritesValuesWhereTheyStand puts a header
    // above and another key below them.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // The value read and the value to write are both false, so the key is not respelled either.
    QTest::newRow("unchanged keeps its letter case")
        << QByteArray("autocheck=false") << QByteArray("autocheck=false");
    // "True" is read as false, so the line no longer says what the program understood and is
    // written anew.
    QTest::newRow("truth in other letter case")
        << QByteArray("autocheck=True") << QByteArray("AutoCheck=false");
    QTest::newRow("blanks around a changed truth")
        << QByteArray(" PlayCheck = 1 ") << QByteArray("PlayCheck=false");
    // Blanks alone are no change: 10 is read and 10 would be written, so the line keeps them.
    QTest::newRow("blanks around an unchanged value")
        << QByteArray(" Time = 10 ") << QByteArray(" Time = 10 ");
    // The limit moves 0 to 1, which counts as a changed value, so the key is respelled too.
    QTest::newRow("minutes brought into range") << QByteArray("TIME=0") << QByteArray("Time=1");
    QTest::newRow("minutes that are no number") << QByteArray("Time=ten") << QByteArray("Time=10");
    QTest::newRow("entry in hexadecimal") << QByteArray("ras=0x2") << QByteArray("RAS=2");
    // The number is the same, but the text "+3" is not what the program writes, so the line is
    // replaced.
    QTest::newRow("entry with a plus sign") << QByteArray("RAS=+3") << QByteArray("RAS=3");
    // The conflict is settled while loading. The save then writes the outcome to both lines, so
    // the file no longer contradicts itself.
    QTest::newRow("both hang-up keys")
        << QByteArray("NoHangup=true\nHangup=true") << QByteArray("NoHangup=false\nHangup=true");
}

void TestSettings::saveRewritesValuesWhereTheyStand() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    TestFolder folder;
    // Extra marks the place: if a rewritten line were moved to the end of the section, Extra would
    // no longer follow it.
    writeAll(settingsPath(), "[Options]\n" + before + "\nExtra=kept\n");
    FakeSecretStore secrets;
    Options options;
    QVERIFY(loadOptions(options, secrets));
    QVERIFY(saveOptions(options, secrets));
    // Only the start is compared, because the keys the file did not have are added below Extra.
    QVERIFY2(readAll(settingsPath()).startsWith("[Options]\n" + after + "\nExtra=kept\n"),
             readAll(settingsPath()).constData());
    // The 17 keys and Extra. A rewritten key that was added a second time would make it 19 or
    // more.
    QCOMPARE(sectionLines(settingsPath()).size(), 18);
}

// A file from elsewhere may hold a lone CR inside a value: saving the options
// unchanged must not turn it into a blank, or the path names another file.
void TestSettings::saveKeepsUnchangedValueWithLoneCr() {
    TestFolder folder;
    // The CR has no LF after it, so it is part of the value and must not end the line when the
    // file is read.
    writeAll(settingsPath(), "[Options]\nPlayfile=/music/a\rb.wav\nTime=5\n");
    MemorySecretStore secrets;
    Options options;
    QVERIFY(loadOptions(options, secrets));
    QCOMPARE(options.soundFile, QString("/music/a\rb.wav"));
    QVERIFY(saveOptions(options, secrets));
    // The line ends on both sides make this a match of the complete line, with the CR still
    // inside.
    QVERIFY(readAll(settingsPath()).contains("\nPlayfile=/music/a\rb.wav\n"));
    Options again;
    QVERIFY(loadOptions(again, secrets));
    QCOMPARE(again.soundFile, options.soundFile);
}

// Tests IniFile by itself, without the options: where new keys go, how names are matched and what
// becomes of values the format cannot hold.
void TestSettings::iniWriteRules() {
    TestFolder folder;
    IniFile ini(folder.file("new.ini"));
    // Loading a file that is not there returns false, but the object can still be filled and
    // saved, which creates the file.
    QVERIFY(!ini.load());
    QVERIFY(!ini.exists());
    ini.writeString("Options", "A", "1");
    ini.writeString("Second", "B", "2");
    ini.writeString("options", "C", "3");   // goes into the section that exists
    ini.writeString("OPTIONS", "a", "one"); // replaces where it stands
    // A line end inside a value becomes a blank. Written as it is, it would split the line and
    // "y=z" would be read as a key of its own.
    ini.writeString("Options", "Line", "x\ny=z");
    QString error;
    QVERIFY2(ini.save(&error), qPrintable(error));
    // Key "a" took the place of "A" along with its new spelling, and C went to the end of the
    // first section although [Second] had been added by then.
    QCOMPARE(readAll(folder.file("new.ini")),
             QByteArray("[Options]\na=one\nC=3\nLine=x y=z\n[Second]\nB=2\n"));
    IniFile back(folder.file("new.ini"));
    QVERIFY(back.load());
    QCOMPARE(back.keys("options"), (QStringList{"a", "C", "Line"}));
    QCOMPARE(back.readString("Options", "A", "-"), QString("one"));
    QCOMPARE(back.readString("Options", "missing", "-"), QString("-"));
    // Of these 2000 characters, the first 1023 come back when the file is read again.
    ini.writeString("Options", "Long", QString(2000, 'v'));
    QVERIFY(ini.save());
    // The object holds what it read earlier, so it has to load again to see the second save.
    QVERIFY(back.load());
    QCOMPARE(back.readString("Options", "Long", "-"), QString(1023, 'v'));
}

// "how" names the obstacle that unwritableFile sets up, and "firstRun" says whether loading or
// saving has to run into it.
void TestSettings::unwritableFile_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("firstRun");
    QTest::newRow("first run, file name taken by a folder") << "folder" << true;
    QTest::newRow("first run, program folder is a file") << "notdir" << true;
    QTest::newRow("save, file name taken by a folder") << "folder" << false;
    QTest::newRow("save, disk refuses the new file") << "limit" << false;
}

// When the settings cannot be written, the call must fail with a message that names the path,
// leave what is there untouched and clear away its own temporary file.
void TestSettings::unwritableFile() {
    QFETCH(QString, how);
    QFETCH(bool, firstRun);
    TestFolder folder;
    const QByteArray old = "[Options]\nPopCheck=true\nTime=7\n";
    if (how == "folder") {
        // The folder inside makes the obstacle non-empty, so it cannot simply be replaced, and the
        // check further down can see that it is still whole.
        QVERIFY(QDir(folder.path()).mkpath("TARVOLD.INI/inside"));
    } else if (how == "notdir") {
        writeAll(folder.file("plain"), "a file, not a folder");
        // The settings path now runs through a plain file, so nothing can be read or created
        // there.
        overrideProgramFolder(folder.file("plain"));
    } else {
        writeAll(settingsPath(), old);
    }
    // Taken only now, since the override above changes what settingsPath() returns.
    const QString path = settingsPath();
    FakeSecretStore secrets;
    Options options;
    QString error;
    if (firstRun) {
        options.checkIntervalMinutes = 99;
        QVERIFY(!loadOptions(options, secrets, &error));
        // The load failed, yet the options hold the defaults and not the 99 from before, so the
        // caller can go on with them.
        QCOMPARE(options.checkIntervalMinutes, 10);
        QCOMPARE(options.selectedDialUpEntry, 0);
    } else {
        // With a folder in the way, loading is refused as well, so that row goes straight to
        // saving.
        if (how != "folder")
            QVERIFY(loadOptions(options, secrets));
        options.checkIntervalMinutes = 30;
        // Lives in this block only, so the limit is lifted again before the checks below.
        std::optional<FileSizeLimit> limit;
        if (how == "limit")
            limit.emplace(static_cast<rlim_t>(old.size() + 8));
        QVERIFY(!saveOptions(options, secrets, &error));
    }
    // A folder in the file's place is there but is not a file: it is refused unread.
    if (how == "folder")
        QVERIFY2(error.contains(path) && error.contains("not a regular file"), qPrintable(error));
    else
        QCOMPARE(error, "Unable to write to " + path);
    if (how == "folder")
        QVERIFY(QFileInfo(path + "/inside").isDir());
    // The old text is 31 bytes long and the limit 39, while the new file with all its keys is
    // longer. Writing therefore breaks off partway, and the old file must still be complete.
    if (how == "limit")
        QCOMPARE(readAll(path), old);
    // No half-written file is left behind.
    QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter("TARVOLD");
    // Temporary files carry the settings file's name with a dot in front, so the list was made
    // with hidden files. Once the file itself is taken out, nothing may remain.
    left.removeAll("TARVOLD.INI");
    QCOMPARE(left, QStringList());
}

// Saving must give back bytes that are not valid UTF-8 unchanged, even though the options hold
// them as text.
void TestSettings::bytesKeptAcrossSave() {
    // Written by other tools: Latin-1 text, CR LF line ends, spaces around "=",
    // keys and sections of others, and no line end after the last line.
    const QByteArray original = "; r\xE9glages \xE0 la main\r\n"
                                "[Options]\r\n"
                                "AutoCheck = true\r\n"
                                "Time=7\r\n"
                                "PlayCheck=true\r\n"
                                "Playfile=/home/j\xF6rg/Kl\xE4nge/neu.wav\r\n"
                                "Loopcheck=false\r\n"
                                "ProxyCheck=false\r\n"
                                "Proxy=\r\n"
                                "Proxyport=8080\r\n"
                                "Proxyuser=\r\n"
                                "Proxypasswd=\r\n"
                                "StartCheck=true\r\n"
                                "Internet=false\r\n"
                                "RAS=0\r\n"
                                "NoHangup=false\r\n"
                                "Hangup=false\r\n"
                                "CheckOnline=false\r\n"
                                "DbClickCheck=false\r\n"
                                "Extra=\xFF\xFE kept\r\n"
                                "\r\n"
                                "[Fremd]\r\n"
                                "Name=M\xFCller\r\n"
                                "; no line end";
    TestFolder folder;
    writeAll(settingsPath(), original);
    FakeSecretStore secrets;
    Options options;
    QVERIFY(loadOptions(options, secrets));
    // The text made from Latin-1 bytes can be turned back into the same bytes, so the path still
    // names the same file on disk.
    QCOMPARE(encodeKeepingBytes(options.soundFile), QByteArray("/home/j\xF6rg/Kl\xE4nge/neu.wav"));
    // All 17 keys are there and none has changed, so the save has nothing to add or replace.
    QVERIFY(saveOptions(options, secrets));
    QCOMPARE(readAll(settingsPath()), original);

    // Changed values are written as UTF-8 where they stand; nothing else moves.
    options.checkIntervalMinutes = 30;
    // The text is UTF-8 here, so the saved file holds two encodings: the new value in UTF-8 beside
    // the Latin-1 bytes of the other lines.
    options.proxyHost = QString::fromUtf8("pr\xC3\xB8xy.example");
    QVERIFY(saveOptions(options, secrets));
    QByteArray expected = original;
    expected.replace("Time=7\r\n", "Time=30\r\n");
    // This matches one line only, as Proxyuser and Proxyport have more letters before the "=". The
    // CR LF is part of the expected text, so a changed line must keep its line end.
    expected.replace("Proxy=\r\n", "Proxy=pr\xC3\xB8xy.example\r\n");
    QCOMPARE(readAll(settingsPath()), expected);
    Options again;
    QVERIFY(loadOptions(again, secrets));
    QCOMPARE(again.soundFile, options.soundFile);
    QCOMPARE(again.proxyHost, options.proxyHost);
}

// The old password may leave the file only once it is no longer needed there, that is when a
// lasting store has taken the new one or the user has cleared it.
void TestSettings::proxyPasswordKeptUntilStored_data() {
    QTest::addColumn<QByteArray>("before"); // the file's Proxypasswd line
    QTest::addColumn<QString>("entered");
    QTest::addColumn<bool>("storeFails");
    QTest::addColumn<bool>("memoryOnly");
    QTest::addColumn<QByteArray>("fileValue"); // of Proxypasswd after the save
    QTest::addColumn<bool>("saved");
    const QByteArray plain = "Proxypasswd=old plain\n";
    QTest::newRow("stored: emptied") << plain << "new secret" << false << false << QByteArray("") << true;
    QTest::newRow("store refuses: kept")
        << plain << "new secret" << true << false << QByteArray("old plain") << false;
    // The save succeeds, but a store in memory forgets on exit. The old password therefore stays
    // in the file, and the new one is still not written there.
    QTest::newRow("store only in memory: kept")
        << plain << "new secret" << false << true << QByteArray("old plain") << true;
    // With an empty password there is nothing to store, so the line is emptied although the store
    // keeps nothing at rest.
    QTest::newRow("cleared by the user: emptied") << plain << "" << false << true << QByteArray("") << true;
    // A file without the key gets it, empty, whatever the store does.
    QTest::newRow("no key, store only in memory: added empty")
        << QByteArray() << "new secret" << false << true << QByteArray("") << true;
    // The save reports failure because of the password, yet the file is written with its keys.
    QTest::newRow("no key, store refuses: added empty")
        << QByteArray() << "new secret" << true << false << QByteArray("") << false;
}

void TestSettings::proxyPasswordKeptUntilStored() {
    QFETCH(QByteArray, before);
    QFETCH(QString, entered);
    QFETCH(bool, storeFails);
    QFETCH(bool, memoryOnly);
    QFETCH(QByteArray, fileValue);
    QFETCH(bool, saved);
    TestFolder folder;
    writeAll(settingsPath(), "[Options]\n" + before);
    FakeSecretStore secrets;
    Options options;
    QVERIFY(loadOptions(options, secrets));
    options.proxyPassword = entered;
    // Set only after loading, so the fault meets the save and the load above succeeds in every
    // row.
    secrets.failAll = storeFails;
    secrets.atRest = !memoryOnly;
    QString error;
    QCOMPARE(saveOptions(options, secrets, &error), saved);
    QVERIFY(sectionLines(settingsPath()).contains("Proxypasswd=" + QString::fromUtf8(fileValue)));
    // Holds for each row: whatever the store does, the password just entered does not reach the
    // file.
    QVERIFY(!readAll(settingsPath()).contains("new secret"));
    // The 17 keys, whether Proxypasswd was there before or added by the save. PopCheck is missing
    // because the file existed, so there was no first run.
    QCOMPARE(sectionLines(settingsPath()).size(), 17);
}

// Temporary files left by a save that was cut short are removed when settings and profiles are
// loaded, but only if the name fits completely.
void TestSettings::staleTemporariesRemovedAtStart() {
    TestFolder folder;
    // A dot, the name of the settings file or the table in any letter case, the marker, and six
    // letters or digits.
    const QStringList ours = {".TARVOLD.INI.orlntf-save.a1B2c3", ".enotify.DBF.orlntf-save.Zz9yY8",
                              ".tarvold.ini.orlntf-save.000000"};
    // Near misses. One lacks the dot in front, one has four characters at the end instead of six,
    // one goes on after them, one belongs to another file name and one lacks the marker. The last
    // has nothing in common with the pattern.
    const QStringList others = {"TARVOLD.INI.orlntf-save.a1B2c3",
                                ".TARVOLD.INI.orlntf-save.a1B2",
                                ".TARVOLD.INI.orlntf-save.a1B2c3.bak",
                                ".Work.orlntf-save.a1B2c3",
                                ".TARVOLD.INI.a1B2c3",
                                "Work"};
    for (const QString& name : ours + others)
        writeAll(folder.file(name), "x");
    // A link of that name is not ours, and what it points to stays too.
    QTemporaryDir elsewhere;
    writeAll(elsewhere.filePath("target"), "keep");
    // "linked" has six letters, so the name fits the pattern. Only its being a link keeps it from
    // being removed.
    QVERIFY(QFile::link(elsewhere.filePath("target"), folder.file(".enotify.DBF.orlntf-save.linked")));

    FakeSecretStore secrets;
    Options options;
    QVERIFY(loadOptions(options, secrets));
    ProfileStore profiles(secrets);
    // Both loads have to run before the folder is listed, as each creates the file it did not
    // find.
    QVERIFY(profiles.loadProfiles());

    // Neither file was there at the start: the two loads made TARVOLD.INI and enotify.DBF.
    QStringList expected =
        others + QStringList{"TARVOLD.INI", "enotify.DBF", ".enotify.DBF.orlntf-save.linked"};
    // Both lists are sorted the same way, because entryList follows an order of its own.
    expected.sort();
    QStringList present = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    present.sort();
    QCOMPARE(present, expected);
    QCOMPARE(readAll(elsewhere.filePath("target")), QByteArray("keep"));
}

// The message column holds the reason that must appear in the error, next to the path.
void TestSettings::refusedFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("one byte over 64 MB") << "large"
                                         << "larger than 64 MB";
    QTest::newRow("link to /dev/zero") << "zero"
                                       << "not a regular file";
    QTest::newRow("FIFO") << "fifo"
                          << "not a regular file";
}

// A settings file that is not read is refused with a message, costs no memory
// to speak of, and is never replaced, not even by the save at the end.
void TestSettings::refusedFiles() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    TestFolder folder;
    const QString path = settingsPath();
    const QByteArray start = "[Options]\nAutoCheck=false\nTime=3\n";
    if (kind == "zero") {
        // Reading this to its end would never finish, so what the link leads to has to be checked
        // before it is read.
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "fifo") {
        // An ordinary open for reading would wait here for a writer that never comes, and the test
        // would hang. mkfifo takes bytes, hence encodeName.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        writeAll(path, start);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // 67108865 bytes, one more than 64 MB. The valid settings written above stay at the start,
        // and the rest reads as zeros.
        QVERIFY(file.resize(qint64(64) * 1024 * 1024 + 1));
    }
    // Called once before loading and once after saving, so that one comparison covers both calls.
    const auto snapshot = [&folder, &path] { return fileSnapshot(folder.path(), path, 4096); };
    const QStringList before = snapshot();

    FakeSecretStore secrets;
    Options options;
    QString error;
    // The peak never falls by itself, so it is reset here. Otherwise an earlier high point could
    // hide what the load uses.
    PeakMemory::reset();
    const qint64 peakBefore = PeakMemory::peakBytes();
    QVERIFY(!loadOptions(options, secrets, &error));
    const qint64 grown = PeakMemory::peakBytes() - peakBefore;
    QVERIFY2(error.contains(path) && error.contains(message) && error.contains("left as it is"),
             qPrintable(error));
    // Checked only where the measurement means something. 8 MB is far below the 64 MB that reading
    // the large file whole would take.
    if (PeakMemory::meaningful)
        QVERIFY2(grown < qint64(8) * 1024 * 1024, qPrintable(QString::number(grown)));
    // In the large file the text Time=3 stands at the very start. The default here shows that not
    // even the beginning of a refused file is used.
    QCOMPARE(options.checkIntervalMinutes, Options{}.checkIntervalMinutes);
    // Emptied so that the message checked below must come from the save and not from the load.
    error.clear();
    // The save has to refuse by itself: the options now hold defaults, and writing them would
    // replace the user's file.
    QVERIFY(!saveOptions(options, secrets, &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(snapshot(), before);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
