// SPDX-License-Identifier: MIT
#include "store/DbfTable.h"
#include "tests/support/Fakes.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestFolder.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

// Checks DbfTable from two sides: through its own calls, and through the raw bytes of the file at
// offsets that follow from this field list (name, type, width, decimals). makeTable creates a
// table, opens it and fills it by append; visit and numbers read the live records back in the
// table's current order. Tests that rewrite bytes themselves close the table first and open it
// again afterwards, so that the change is read from disk. Failure tests compare the whole file
// before and after, since a refused or failed write must cost no stored record.
const QStringList ProfileFields = {"PROFILE;C;30;0", "SERVER;C;60;0", "NAME;C;60;0", "PASSWORD;C;20;0",
                                   "COLOR;C;2;0"};
// 32 bytes of fixed header, five field descriptors of 32 bytes and the closing 0x0D: 32 + 160 + 1.
// Changing the field list changes this number.
constexpr int HeaderLength = 193;
// One byte for the deletion mark plus the field widths: 1 + 30 + 60 + 60 + 20 + 2. The offsets
// used further down are sums of the same widths.
constexpr int RecordLength = 173;

// The count lies in bytes 4 to 7 with the lowest byte first, so the loop starts at the highest: 03
// 00 00 00 gives 3. Without the cast to uchar a byte above 127 would be sign-extended and spoil
// the result.
quint32 headerCount(const QByteArray& file) {
    quint32 count = 0;
    for (int i = 7; i >= 4; --i)
        count = count << 8 | static_cast<uchar>(file[i]);
    return count;
}

// The year is one byte counted from 1900, followed by month and day. 2031 is stored as 131, which
// a signed char would read as negative, hence the casts.
QDate headerDate(const QByteArray& file) {
    return QDate(1900 + static_cast<uchar>(file[1]), static_cast<uchar>(file[2]),
                 static_cast<uchar>(file[3]));
}

// The values for one record in the order of ProfileFields, as makeTable stores them. An empty
// color means that COLOR is not set at all.
struct Row {
    QString profile, server, name, password, color;
};

// A table in the folder holding these records, in this order, open.
void makeTable(const TestFolder& folder, DbfTable& table, const std::vector<Row>& rows) {
    QString error;
    QVERIFY2(DbfTable::createTable(folder.file("enotify.DBF"), ProfileFields, &error), qPrintable(error));
    QVERIFY2(table.openTable(folder.path(), "enotify.DBF", &error), qPrintable(error));
    for (const Row& r : rows) {
        // The record has to come from this same table, since append refuses one made by another
        // table.
        DbfRecord record = table.blankRecord();
        record.setValue("PROFILE", r.profile);
        record.setValue("SERVER", r.server);
        record.setValue("NAME", r.name);
        record.setValue("PASSWORD", r.password);
        // Skipping the call leaves COLOR as blankRecord made it, which lets tests see how a field
        // that was never set reads and is stored.
        if (!r.color.isEmpty())
            record.setValue("COLOR", r.color);
        QVERIFY2(table.append(record, &error), qPrintable(error));
    }
}

// The field of every live record, in the table's order.
QStringList visit(const DbfTable& table, const QString& field = "Profile") {
    // Uses records(), so deleted records are left out and the order is that of the file, or of the
    // index once sortBy was called.
    QStringList seen;
    for (const DbfRecord& record : table.records())
        seen << record.value(field);
    return seen;
}

// Record numbers are positions in the file counted from 0, with deleted records taking up a number
// until pack.
std::vector<int> numbers(const DbfTable& table) {
    std::vector<int> seen;
    for (const DbfRecord& record : table.records())
        seen.push_back(record.number());
    return seen;
}

// Prefers the interpreter at the fixed path and falls back to whichever python3 the search path
// finds.
QString python() {
    return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

} // namespace

// Each test builds its table in a folder of its own, so the tests can run alone or in another
// order. A slot ending in _data supplies the rows for the slot of the same name.
class TestDbfTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newTableLayout();
    void independentReaderSeesWhatWasWritten();
    void codePageMatchesReference();
    void deletedRecordsSkippedAndPacked();
    void headerBroughtUpToDate();
    void findInIndexOrder_data();
    void findInIndexOrder();
    void postedRecordsJoinTheIndex();
    void fieldTextRules();
    void recordsBeyondHeaderCountIgnored();
    void endOfFileBytePutBack();
    void failedWritesLeaveTheTableWhole();
    void foreignRecordsRefused_data();
    void foreignRecordsRefused();
    void openFailures_data();
    void openFailures();
};

void TestDbfTable::newTableLayout() {
    TestFolder folder;
    const QString path = folder.file("enotify.DBF");
    writeAll(path, QByteArray(1000, 'x')); // replaced without asking
    QString error;
    QVERIFY2(DbfTable::createTable(path, ProfileFields, &error), qPrintable(error));

    const QByteArray file = readAll(path);
    // The header of 193 bytes plus the end-of-file byte, with no record between them. The 1000
    // bytes written before must not show through in the length.
    QCOMPARE(file.size(), 194);
    QCOMPARE(file[0], char(0x03));
    QCOMPARE(headerDate(file), QDate::currentDate());
    QCOMPARE(headerCount(file), 0u);
    // Lengths are two bytes, low byte first. Both 193 and 173 are above 127, so without the casts
    // the low byte would come out negative.
    QCOMPARE(static_cast<uchar>(file[8]) | static_cast<uchar>(file[9]) << 8, HeaderLength);
    QCOMPARE(static_cast<uchar>(file[10]) | static_cast<uchar>(file[11]) << 8, RecordLength);
    QCOMPARE(file.mid(12, 20), QByteArray(20, '\0'));
    const char* names[] = {"PROFILE", "SERVER", "NAME", "PASSWORD", "COLOR"};
    const int widths[] = {30, 60, 60, 20, 2};
    for (int i = 0; i < 5; ++i) {
        // Descriptors follow the fixed header without gaps: the first starts at byte 32, the fifth
        // at 160 and ends at 191, just before the 0x0D at 192.
        const QByteArray d = file.mid(32 + 32 * i, 32);
        // A name is filled up with zero bytes to 11, so the type letter stands at the same place
        // whatever the name's length.
        QCOMPARE(d.left(11), QByteArray(names[i]).leftJustified(11, '\0'));
        QCOMPARE(d[11], 'C');
        QCOMPARE(d.mid(12, 4), QByteArray(4, '\0'));
        QCOMPARE(static_cast<int>(static_cast<uchar>(d[16])), widths[i]);
        QCOMPARE(d[17], '\0');
        QCOMPARE(d.mid(18), QByteArray(14, '\0'));
    }
    QCOMPARE(file[192], char(0x0D));
    QCOMPARE(file[193], char(0x1A));
    // The mask keeps Qt's owner, group and other bits and leaves out the user bits, which describe
    // the current user's access and would repeat the owner's. What remains must be read and write
    // for the owner and nothing for anyone else.
    QCOMPARE(QFile::permissions(path) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    DbfTable table;
    QVERIFY(table.openTable(folder.path(), "enotify.DBF", &error));
    QCOMPARE(table.recordCount(), 0);
    QVERIFY(table.records().empty());
}

// A reader that shares no code with DbfTable parses the file, so a mistake made alike in writing
// and reading cannot hide. The rows bring non-ASCII text, leading blanks, a name too long for its
// field, empty fields and a deleted record.
void TestDbfTable::independentReaderSeesWhatWasWritten() {
    TestFolder folder;
    DbfTable table;
    const QString longName = QString(70, 'n');
    makeTable(folder, table,
              {{"Café Ñandú", "webmail.example", "jörg", "<", ""},
               {"  leading", "host", longName, ">", "0"},
               {"Gone", "host", "old", "<", ""},
               {"Straße ½", "", "", "", ""}});
    const std::optional<DbfRecord> gone = table.find("Gone");
    QVERIFY(gone);
    QString error;
    QVERIFY2(table.remove(gone->number(), &error), qPrintable(error));
    // Closed before the other process opens the file, so that it reads the finished table.
    table.closeTable();

    QProcess reader;
    reader.start(python(),
                 {QStringLiteral(ORLNTF_TEST_DATA_DIR "/store/read_dbf.py"), folder.file("enotify.DBF")});
    QVERIFY(reader.waitForFinished(60000));
    const QByteArray out = reader.readAllStandardOutput();
    QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
    qInfo("dbfread: %s", out.trimmed().constData());

    const QJsonObject read = QJsonDocument::fromJson(out).object();
    QCOMPARE(read["date"].toString(), QDate::currentDate().toString(Qt::ISODate));
    // The header counts the deleted record too: four are in the file, three of them live.
    QCOMPARE(read["numrecords"].toInt(), 4);
    QCOMPARE(read["headerlen"].toInt(), HeaderLength);
    QCOMPARE(read["recordlen"].toInt(), RecordLength);
    const QJsonArray expectedFields = {QJsonArray{"PROFILE", "C", 30, 0}, QJsonArray{"SERVER", "C", 60, 0},
                                       QJsonArray{"NAME", "C", 60, 0}, QJsonArray{"PASSWORD", "C", 20, 0},
                                       QJsonArray{"COLOR", "C", 2, 0}};
    QCOMPARE(read["fields"].toArray(), expectedFields);
    // The name of 70 letters comes back as 60, the width of NAME, while the two blanks before
    // "leading" survive.
    const QJsonArray expectedLive = {QJsonArray{"Café Ñandú", "webmail.example", "jörg", "<", ""},
                                     QJsonArray{"  leading", "host", QString(60, 'n'), ">", "0"},
                                     QJsonArray{"Straße ½", "", "", "", ""}};
    QCOMPARE(read["records"].toArray(), expectedLive);
    // remove only marks the record: its text is still in the file and stays readable until pack.
    QCOMPARE(read["deleted"].toArray(), (QJsonArray{QJsonArray{"Gone", "host", "old", "<", ""}}));
}

// Compares the conversion with Python's cp437 codec for all 256 byte values in both directions,
// instead of repeating a table here. The last check also covers a character that takes two UTF-16
// units in a QString: the emoji must give one question mark, not two.
void TestDbfTable::codePageMatchesReference() {
    QProcess reference;
    reference.start(python(), {"-c", "import sys; sys.stdout.buffer.write(bytes(range(256)).decode('cp437')"
                                     ".encode('utf-8'))"});
    QVERIFY(reference.waitForFinished(60000));
    const QString expected = QString::fromUtf8(reference.readAllStandardOutput());
    // One character per byte value. This also stops the test here if Python produced no output,
    // before the comparisons give a confusing result.
    QCOMPARE(expected.size(), 256);
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    QCOMPARE(DbfTable::fromCp437(all), expected);
    QCOMPARE(DbfTable::toCp437(expected), all);
    // Text the code page lacks becomes "?", one byte per character.
    QCOMPARE(DbfTable::toCp437(QString::fromUtf8("a€b😀")), QByteArray("a?b?"));
}

void TestDbfTable::deletedRecordsSkippedAndPacked() {
    TestFolder folder;
    DbfTable table;
    makeTable(folder, table,
              {{"One", "", "1", "", ""}, {"Two", "", "2", "", ""}, {"Three", "", "3", "", ""}});
    const std::optional<DbfRecord> two = table.find("Two");
    QVERIFY(two);
    QCOMPARE(two->number(), 1);
    QVERIFY(table.remove(two->number()));
    QCOMPARE(visit(table), (QStringList{"One", "Three"}));
    QVERIFY(!table.find("Two"));
    // A deleted record can no longer be reached by number either, though it still takes up number
    // 1 and counts in recordCount().
    QVERIFY(!table.record(1));
    QVERIFY(!table.remove(1)); // already deleted
    QCOMPARE(table.recordCount(), 3);
    QByteArray file = readAll(folder.file("enotify.DBF"));
    // Three records still fill the file: 194 + 519 = 713 bytes. Deleting does not shrink it.
    QCOMPARE(file.size(), 194 + 3 * RecordLength);
    QCOMPARE(headerCount(file), 3u);
    // The first byte of the second record, at 193 + 173 = 366, is its deletion mark: an asterisk
    // when deleted, a blank when live.
    QCOMPARE(file[HeaderLength + RecordLength], '*');

    QString error;
    QVERIFY2(table.pack(&error), qPrintable(error));
    QCOMPARE(numbers(table), (std::vector<int>{0, 1})); // renumbered
    // "Three" was number 2 and moved up to 1, so a record number remembered from before a pack may
    // mean another record afterwards.
    QCOMPARE(table.record(1)->value("Name"), QString("3"));
    QCOMPARE(table.recordCount(), 2);
    file = readAll(folder.file("enotify.DBF"));
    QCOMPARE(file.size(), 194 + 2 * RecordLength);
    QCOMPARE(headerCount(file), 2u);
    QCOMPARE(file.back(), char(0x1A));
    // Packing must not widen access to the file: it stays readable and writable for its owner
    // alone.
    QCOMPARE(QFile::permissions(folder.file("enotify.DBF")) & 0x7077,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // A second object reads the file anew, so this checks what is on disk and not what the first
    // table holds in memory.
    DbfTable reopened;
    QVERIFY(reopened.openTable(folder.path(), "enotify.DBF"));
    QCOMPARE(visit(reopened), (QStringList{"One", "Three"}));
}

void TestDbfTable::headerBroughtUpToDate() {
    TestFolder folder;
    FakeClock clock;
    clock.time.setDate(QDate(2031, 2, 3)); // year, month and day told apart
    DbfTable table(clock);
    makeTable(folder, table, {{"One", "", "", "", ""}});
    table.closeTable();
    const QString path = folder.file("enotify.DBF");
    // Sets the header date to 2 January 1999, so a change that forgets to write the date is
    // noticed. It rewrites the file whole and is therefore called while the table is closed.
    auto backdate = [&] {
        QByteArray file = readAll(path);
        file[1] = 99;
        file[2] = 1;
        file[3] = 2;
        writeAll(path, file);
    };

    using Change = std::function<void(DbfTable&)>;
    // The changes run in this order on one table, each on the result of the one before. Update and
    // remove look for "One", so they must come before pack, which drops it. The expected record
    // counts are 2, 2, 2 and 1.
    const std::vector<std::pair<const char*, Change>> changes = {
        {"append",
         [](DbfTable& t) {
             DbfRecord record = t.blankRecord();
             record.setValue("Profile", "Two");
             QVERIFY(t.append(record));
         }},
        {"update",
         [](DbfTable& t) {
             std::optional<DbfRecord> one = t.find("One");
             QVERIFY(one);
             one->setValue("Name", "changed");
             QVERIFY(t.update(*one));
         }},
        {"remove", [](DbfTable& t) { QVERIFY(t.remove(t.find("One")->number())); }},
        {"pack", [](DbfTable& t) { QVERIFY(t.pack()); }},
    };
    for (const auto& [name, change] : changes) {
        backdate();
        QVERIFY(table.openTable(folder.path(), "enotify.DBF"));
        change(table);
        // Taken while the table is open, to be compared with the count that the file's header
        // holds after closing.
        const int records = table.recordCount();
        table.closeTable();
        const QByteArray file = readAll(path);
        QVERIFY2(headerDate(file) == QDate(2031, 2, 3), name);
        QVERIFY2(headerCount(file) == static_cast<quint32>(records), name);
        // The trailing 1 is the end-of-file byte: two records make 193 + 346 + 1 = 540 bytes, and
        // the single one left by pack makes 367.
        QVERIFY2(file.size() == HeaderLength + records * RecordLength + 1, name);
    }
}

void TestDbfTable::findInIndexOrder_data() {
    QTest::addColumn<QStringList>("stored"); // descriptions in record order; NAME is the record number
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QString>("foundName"); // empty: not found

    const QStringList mail = {"Mail 2", "Mailbox", "Mail", "Home"};
    // Three keys start with "Mail", and the search returns the first of them in index order, here
    // the exact one, although it was stored third.
    QTest::newRow("shorter key first")
        << mail << "Mail" << QStringList{"Home", "Mail", "Mail 2", "Mailbox"} << "3";
    // A key matches when it begins with the text, so the start of a description is enough to find
    // it.
    QTest::newRow("prefix") << mail << "Mailb" << QStringList{"Home", "Mail", "Mail 2", "Mailbox"} << "2";
    // Empty text is the beginning of any key, so the first record in index order is found: "Home",
    // stored fourth.
    QTest::newRow("empty text finds first")
        << mail << "" << QStringList{"Home", "Mail", "Mail 2", "Mailbox"} << "4";
    QTest::newRow("none") << mail << "Work" << QStringList{"Home", "Mail", "Mail 2", "Mailbox"} << "";
    // Matching goes one way: a text that runs on past the end of the key "Mail 2" does not find
    // it.
    QTest::newRow("longer than key") << mail << "Mail 2 and more"
                                     << QStringList{"Home", "Mail", "Mail 2", "Mailbox"} << "";
    QTest::newRow("letter case counts")
        << QStringList{"mail", "Mail", "MAIL"} << "mail" << QStringList{"MAIL", "Mail", "mail"} << "1";
    // Equal keys keep the order of their record numbers, so the record stored earliest is found.
    QTest::newRow("duplicates reach the first")
        << QStringList{"Work", "Aaa", "Work"} << "Work" << QStringList{"Aaa", "Work", "Work"} << "1";
    // Keys are ordered by their code page bytes taken as unsigned: "É" is 0x90 and comes after "Z"
    // at 0x5A. As signed values it would come first.
    QTest::newRow("converted text") << QStringList{"Zed", "Été", "Ete"} << "Été"
                                    << QStringList{"Ete", "Zed", "Été"} << "2";
    QTest::newRow("leading space") << QStringList{"b", " a"} << " " << QStringList{" a", "b"} << "2";
}

void TestDbfTable::findInIndexOrder() {
    QFETCH(QStringList, stored);
    QFETCH(QString, text);
    QFETCH(QStringList, order);
    QFETCH(QString, foundName);
    TestFolder folder;
    DbfTable table;
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(stored.size()));
    for (int i = 0; i < stored.size(); ++i)
        rows.push_back({stored[i], "", QString::number(i + 1), "", ""});
    makeTable(folder, table, rows);
    // The field name is given in small letters while the table has "PROFILE"; names are matched
    // without regard to case.
    table.sortBy("profile");

    QCOMPARE(visit(table), order);
    const std::optional<DbfRecord> found = table.find(text);
    // An empty foundName in the row stands for "not found", so it is checked before the found
    // record's NAME, which holds its place counted from 1.
    QCOMPARE(found.has_value(), !foundName.isEmpty());
    QCOMPARE(found ? found->value("Name") : QString(), foundName);
}

void TestDbfTable::postedRecordsJoinTheIndex() {
    TestFolder folder;
    DbfTable table;
    makeTable(folder, table, {{"Mike", "", "1", "", ""}, {"Bravo", "", "2", "", ""}});
    table.sortBy("profile");
    DbfRecord alpha = table.blankRecord();
    // -1 says that the record has no place in the file yet; a successful append sets the number in
    // the caller's object.
    QCOMPARE(alpha.number(), -1);
    alpha.setValue("Profile", "Alpha");
    QVERIFY(table.append(alpha));
    QCOMPARE(alpha.number(), 2); // added after the last record of the file
    QCOMPARE(table.find("Alpha")->number(), 2);
    DbfRecord bravo = table.blankRecord();
    bravo.setValue("Profile", "Bravo");
    bravo.setValue("Name", "4");
    QVERIFY(table.append(bravo));
    QCOMPARE(visit(table), (QStringList{"Alpha", "Bravo", "Bravo", "Mike"}));
    // The two "Bravo" records come in the order they were stored, name 2 before name 4, also when
    // the second joins an index already built.
    QCOMPARE(visit(table, "Name"), (QStringList{"", "2", "4", "1"}));

    std::optional<DbfRecord> mike = table.find("Mike");
    QVERIFY(mike);
    mike->setValue("Profile", "Aaron");
    QCOMPARE(visit(table).back(), QString("Mike")); // a copy: the table changes only on update
    QVERIFY(table.update(*mike));
    // The update moves the record to its new place in the index and leaves nothing under the old
    // key: still four entries, none of them "Mike".
    QCOMPARE(visit(table), (QStringList{"Aaron", "Alpha", "Bravo", "Bravo"}));
}

void TestDbfTable::fieldTextRules() {
    TestFolder folder;
    DbfTable table;
    // The name has 62 characters for a field of 60, so both the last "x" and the "y" are cut off.
    // Blanks at the end of a value are lost because the field is padded with them; blanks at the
    // start are kept.
    makeTable(folder, table, {{"  Lead  ", "", QString(61, 'x') + "y", "abc   ", ""}});
    QCOMPARE(table.records().size(), std::size_t(1));
    DbfRecord record = table.records().front();
    QCOMPARE(record.value("profile"), QString("  Lead"));
    QCOMPARE(record.value("PrOfIlE"), QString("  Lead"));
    QCOMPARE(record.value("Name"), QString(60, 'x'));
    QCOMPARE(record.value("Password"), QString("abc"));
    QCOMPARE(record.value("Color"), QString()); // never set: blank
    // An unknown field name is no error: it reads as empty, and setting it changes nothing.
    QCOMPARE(record.value("NoSuchField"), QString());
    record.setValue("NoSuchField", "ignored");
    QCOMPARE(record.value("NoSuchField"), QString());
    const QByteArray file = readAll(folder.file("enotify.DBF"));
    // The blank in front is the mark of a live record; the field's 30 bytes follow, padded with
    // blanks and not with zero bytes.
    QCOMPARE(file.mid(HeaderLength, 1 + 30), QByteArray(" ") + QByteArray("  Lead").leftJustified(30, ' '));
    // COLOR starts at 1 + 30 + 60 + 60 + 20 = 171 in the record. A field that was never set is
    // stored as blanks.
    QCOMPARE(file.mid(HeaderLength + 171, 2), QByteArray("  "));
}

void TestDbfTable::recordsBeyondHeaderCountIgnored() {
    // A crash after a record was written but before the header counted it leaves
    // the record in the file and the old count in the header.
    TestFolder folder;
    DbfTable table;
    makeTable(folder, table, {{"One", "", "", "", ""}, {"Two", "", "", "", ""}});
    table.closeTable();
    QByteArray file = readAll(folder.file("enotify.DBF"));
    // Lowers the count from 2 to 1 by its lowest byte and leaves the second record's bytes in the
    // file, as described above.
    file[4] = 1;
    writeAll(folder.file("enotify.DBF"), file);
    QVERIFY(table.openTable(folder.path(), "enotify.DBF"));
    QCOMPARE(visit(table), QStringList{"One"});
    DbfRecord three = table.blankRecord();
    three.setValue("Profile", "Three");
    QVERIFY(table.append(three));
    // The new record takes the place right after the counted ones and so overwrites the leftover
    // "Two". That is why the size below is that of two records, not three.
    QCOMPARE(three.number(), 1);
    table.closeTable();
    file = readAll(folder.file("enotify.DBF"));
    QCOMPARE(headerCount(file), 2u);
    QCOMPARE(file.size(), 194 + 2 * RecordLength);
    QVERIFY(table.openTable(folder.path(), "enotify.DBF"));
    QCOMPARE(visit(table), (QStringList{"One", "Three"}));
}

void TestDbfTable::endOfFileBytePutBack() {
    // Another tool's table that ends right after its last record: the first
    // write in place puts the end-of-file byte after it, and nothing else moves.
    TestFolder folder;
    DbfTable table;
    makeTable(folder, table, {{"One", "", "", "<x", ""}, {"Two", "", "", ">", ""}});
    table.closeTable();
    QByteArray file = readAll(folder.file("enotify.DBF"));
    QCOMPARE(file.back(), '\x1a');
    file.chop(1);
    file[28] = 1; // another tool's index flag
    writeAll(folder.file("enotify.DBF"), file);
    QVERIFY(table.openTable(folder.path(), "enotify.DBF"));
    DbfRecord one = *table.find("One");
    // Password alone is changed, from "<x" to "<", so the expected file can be worked out byte by
    // byte below.
    one.setValue("Password", "<");
    QVERIFY(table.update(one));
    QByteArray expected = file;
    // Taken from the file itself because these three bytes depend on the day the test runs. The
    // rest of the header, index flag included, must be as it was.
    expected.replace(1, 3, readAll(folder.file("enotify.DBF")).mid(1, 3)); // the date of the write
    // PASSWORD of the first record starts at 193 + 1 + 30 + 60 + 60 = 344. All 20 bytes are
    // replaced, so the old "x" gives way to a blank.
    expected.replace(HeaderLength + 1 + 30 + 60 + 60, 20, QByteArray("<").leftJustified(20, ' '));
    expected += '\x1a';
    QCOMPARE(readAll(folder.file("enotify.DBF")), expected);
    QVERIFY(table.update(one));
    // With the end-of-file byte back in place, another update must not add a second one.
    QCOMPARE(readAll(folder.file("enotify.DBF")).size(), expected.size());
    // Adding a record drops the index flag: the other tool's index lacks it.
    DbfRecord three = table.blankRecord();
    three.setValue("Profile", "Three");
    QVERIFY(table.append(three));
    file = readAll(folder.file("enotify.DBF"));
    QCOMPARE(file[28], '\0');
    QCOMPARE(file.size(), 194 + 3 * RecordLength);
    QCOMPARE(file.back(), '\x1a');
}

void TestDbfTable::failedWritesLeaveTheTableWhole() {
    TestFolder folder;
    DbfTable table;
    makeTable(folder, table, {{"One", "", "", "", ""}, {"Two", "", "", "", ""}});
    const QString path = folder.file("enotify.DBF");
    const QByteArray before = readAll(path);
    QString error;
    {
        // The limit equals the file's present size, so the append cannot get its whole record into
        // the file. The braces end the limit before the checks that follow.
        FileSizeLimit limit(static_cast<rlim_t>(before.size()));
        DbfRecord three = table.blankRecord();
        three.setValue("Profile", "Three");
        QVERIFY(!table.append(three, &error));
        // A failed append leaves the record without a number, so the caller's object does not look
        // stored.
        QCOMPARE(three.number(), -1);
    }
    QVERIFY(error.contains(path));
    QCOMPARE(table.recordCount(), 2);
    // The count on disk must not run ahead of the records: a header saying 3 would promise a
    // record that was not fully written.
    QCOMPARE(headerCount(readAll(path)), 2u);
    DbfTable reopened;
    QVERIFY(reopened.openTable(folder.path(), "enotify.DBF"));
    QCOMPARE(visit(reopened), (QStringList{"One", "Two"}));

    QVERIFY(table.remove(table.find("One")->number()));
    // The file with "One" marked as deleted is what a failed pack has to leave behind, byte for
    // byte.
    const QByteArray marked = readAll(path);
    {
        // The packed table needs 367 bytes, so writing it fails partway.
        FileSizeLimit limit(100); // less than the packed table
        QVERIFY(!table.pack(&error));
    }
    QCOMPARE(readAll(path), marked);
    // Hidden files are listed too, so a temporary file left by the failed pack would show up here.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"enotify.DBF"});
    QCOMPARE(visit(table), QStringList{"Two"});
    // The same object packs without being reopened once the limit is gone, so the failure has not
    // harmed its state in memory.
    QVERIFY2(table.pack(&error), qPrintable(error));
    QCOMPARE(table.recordCount(), 1);
}

void TestDbfTable::foreignRecordsRefused_data() {
    QTest::addColumn<QString>("write");
    QTest::newRow("update of a record never appended") << "update blank";
    QTest::newRow("append of another table's record") << "append other";
    QTest::newRow("update of another table's record") << "update other";
    QTest::newRow("update of a default record") << "update default";
    QTest::newRow("remove past the end") << "remove 5";
    QTest::newRow("remove of a negative number") << "remove -1";
}

void TestDbfTable::foreignRecordsRefused() {
    QFETCH(QString, write);
    TestFolder folder;
    DbfTable table;
    makeTable(folder, table, {{"One", "", "", "", ""}});
    TestFolder otherFolder;
    DbfTable other;
    // The other table has the same fields and record length, so its records must be refused for
    // belonging elsewhere, not for a layout that does not fit.
    makeTable(otherFolder, other, {{"Else", "", "", "", ""}});
    const QByteArray before = readAll(folder.file("enotify.DBF"));

    QString error;
    bool written = true;
    if (write == "update blank") {
        written = table.update(table.blankRecord(), &error);
    } else if (write == "append other") {
        DbfRecord record = other.blankRecord();
        written = table.append(record, &error);
        QCOMPARE(record.number(), -1);
    } else if (write == "update other") {
        // This record has number 0, which also exists in the first table. Going by the number
        // alone would overwrite "One".
        written = table.update(other.records().front(), &error);
    } else if (write == "update default") {
        written = table.update(DbfRecord(), &error);
    } else {
        // For the remaining rows the text after the first blank is the record number, 5 or -1.
        // With one record in the table only 0 would be valid.
        written = table.remove(write.section(' ', 1).toInt(), &error);
    }
    QVERIFY(!written);
    QVERIFY(error.contains(folder.file("enotify.DBF")));
    // A refusal must come before any byte is written; even a new date in the header would fail
    // this.
    QCOMPARE(readAll(folder.file("enotify.DBF")), before);
    QCOMPARE(visit(table), QStringList{"One"});
    QCOMPARE(visit(other), QStringList{"Else"});
}

void TestDbfTable::openFailures_data() {
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QByteArray header(32, '\0');
    header[0] = 0x03;
    QTest::newRow("missing") << QByteArray();
    // Too short for the 32 fixed bytes of a header, and its first byte is a bracket instead of
    // 0x03.
    QTest::newRow("not a table") << QByteArray("[Options]\nAutoCheck=true\n");
    QByteArray lengths = header;
    // The bytes FF 7F, low byte first, claim a header of 32767 bytes in a file of 42.
    lengths[8] = char(0xFF);
    lengths[9] = 0x7F;
    QTest::newRow("header longer than file") << lengths + QByteArray(10, '\r');
    QByteArray widths = header;
    // 65 is the right header length for one field, 32 + 32 + 1, so the record length is the one
    // thing wrong here: 99 against 1 + 10 = 11.
    widths[8] = 65;
    widths[10] = 99; // record length that the one field's width does not give
    QByteArray descriptor(32, '\0');
    descriptor.replace(0, 4, "NAME");
    descriptor[11] = 'C';
    descriptor[16] = 10;
    QTest::newRow("record length mismatch") << widths + descriptor + QByteArray("\r\x1a");
}

void TestDbfTable::openFailures() {
    QFETCH(QByteArray, content);
    TestFolder folder;
    if (!content.isEmpty())
        writeAll(folder.file("enotify.DBF"), content);
    DbfTable table;
    QString error;
    QVERIFY(!table.openTable(folder.path(), "enotify.DBF", &error));
    QVERIFY(!table.isOpen());
    QVERIFY(error.contains(folder.file("enotify.DBF")));
    // After a failed open the object must still answer: no records, nothing found even for empty
    // text, a blank record whose fields read as empty, and an append that is refused.
    QVERIFY(table.records().empty());
    QVERIFY(!table.find(""));
    DbfRecord blank = table.blankRecord();
    QCOMPARE(blank.value("Name"), QString());
    QVERIFY(!table.append(blank));
}

QTEST_GUILESS_MAIN(TestDbfTable)
#include "test_dbftable.moc"
