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

const QStringList ProfileFields = {"PROFILE;C;30;0", "SERVER;C;60;0", "NAME;C;60;0", "PASSWORD;C;20;0",
                                   "COLOR;C;2;0"};
constexpr int HeaderLength = 193;
constexpr int RecordLength = 173;

quint32 headerCount(const QByteArray& file) {
    quint32 count = 0;
    for (int i = 7; i >= 4; --i)
        count = count << 8 | static_cast<uchar>(file[i]);
    return count;
}

QDate headerDate(const QByteArray& file) {
    return QDate(1900 + static_cast<uchar>(file[1]), static_cast<uchar>(file[2]),
                 static_cast<uchar>(file[3]));
}

struct Row {
    QString profile, server, name, password, color;
};

// A table in the folder holding these records, in this order, open.
void makeTable(const TestFolder& folder, DbfTable& table, const std::vector<Row>& rows) {
    QString error;
    QVERIFY2(DbfTable::createTable(folder.file("enotify.DBF"), ProfileFields, &error), qPrintable(error));
    QVERIFY2(table.openTable(folder.path(), "enotify.DBF", &error), qPrintable(error));
    for (const Row& r : rows) {
        table.append();
        table.setField("PROFILE", r.profile);
        table.setField("SERVER", r.server);
        table.setField("NAME", r.name);
        table.setField("PASSWORD", r.password);
        if (!r.color.isEmpty())
            table.setField("COLOR", r.color);
        QVERIFY2(table.post(&error), qPrintable(error));
    }
}

void useProfileIndex(const TestFolder& folder, DbfTable& table) {
    table.first();
    table.indexOn(folder.file("enotify.cdx"), "profile", "profile");
    table.useIndex("enotify.cdx", "profile");
    table.first();
}

QStringList visit(DbfTable& table, const QString& field = "Profile") {
    QStringList seen;
    for (table.first(); !table.eof(); table.next())
        seen << table.getField(field);
    return seen;
}

QString python() {
    return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

} // namespace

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
    void failedWritesLeaveTheTableWhole();
    void openFailures_data();
    void openFailures();
    void staleIndexFileRemoved();
};

void TestDbfTable::newTableLayout() {
    TestFolder folder;
    const QString path = folder.file("enotify.DBF");
    writeAll(path, QByteArray(1000, 'x')); // replaced without asking
    QString error;
    QVERIFY2(DbfTable::createTable(path, ProfileFields, &error), qPrintable(error));

    const QByteArray file = readAll(path);
    QCOMPARE(file.size(), 194);
    QCOMPARE(file[0], char(0x03));
    QCOMPARE(headerDate(file), QDate::currentDate());
    QCOMPARE(headerCount(file), 0u);
    QCOMPARE(static_cast<uchar>(file[8]) | static_cast<uchar>(file[9]) << 8, HeaderLength);
    QCOMPARE(static_cast<uchar>(file[10]) | static_cast<uchar>(file[11]) << 8, RecordLength);
    QCOMPARE(file.mid(12, 20), QByteArray(20, '\0'));
    const char* names[] = {"PROFILE", "SERVER", "NAME", "PASSWORD", "COLOR"};
    const int widths[] = {30, 60, 60, 20, 2};
    for (int i = 0; i < 5; ++i) {
        const QByteArray d = file.mid(32 + 32 * i, 32);
        QCOMPARE(d.left(11), QByteArray(names[i]).leftJustified(11, '\0'));
        QCOMPARE(d[11], 'C');
        QCOMPARE(d.mid(12, 4), QByteArray(4, '\0'));
        QCOMPARE(static_cast<int>(static_cast<uchar>(d[16])), widths[i]);
        QCOMPARE(d[17], '\0');
        QCOMPARE(d.mid(18), QByteArray(14, '\0'));
    }
    QCOMPARE(file[192], char(0x0D));
    QCOMPARE(file[193], char(0x1A));
    QCOMPARE(QFile::permissions(path) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    DbfTable table;
    QVERIFY(table.openTable(folder.path(), "enotify.DBF", &error));
    QCOMPARE(table.recordCount(), 0);
    QVERIFY(table.eof());
}

void TestDbfTable::independentReaderSeesWhatWasWritten() {
    TestFolder folder;
    DbfTable table;
    const QString longName = QString(70, 'n');
    makeTable(folder, table,
              {{"Café Ñandú", "webmail.example", "jörg", "<", ""},
               {"  leading", "host", longName, ">", "0"},
               {"Gone", "host", "old", "<", ""},
               {"Straße ½", "", "", "", ""}});
    table.find("Gone");
    QVERIFY(table.found());
    QString error;
    QVERIFY2(table.Delete(&error), qPrintable(error));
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
    QCOMPARE(read["numrecords"].toInt(), 4);
    QCOMPARE(read["headerlen"].toInt(), HeaderLength);
    QCOMPARE(read["recordlen"].toInt(), RecordLength);
    const QJsonArray expectedFields = {QJsonArray{"PROFILE", "C", 30, 0}, QJsonArray{"SERVER", "C", 60, 0},
                                       QJsonArray{"NAME", "C", 60, 0}, QJsonArray{"PASSWORD", "C", 20, 0},
                                       QJsonArray{"COLOR", "C", 2, 0}};
    QCOMPARE(read["fields"].toArray(), expectedFields);
    const QJsonArray expectedLive = {QJsonArray{"Café Ñandú", "webmail.example", "jörg", "<", ""},
                                     QJsonArray{"  leading", "host", QString(60, 'n'), ">", "0"},
                                     QJsonArray{"Straße ½", "", "", "", ""}};
    QCOMPARE(read["records"].toArray(), expectedLive);
    QCOMPARE(read["deleted"].toArray(), (QJsonArray{QJsonArray{"Gone", "host", "old", "<", ""}}));
}

void TestDbfTable::codePageMatchesReference() {
    QProcess reference;
    reference.start(python(), {"-c", "import sys; sys.stdout.buffer.write(bytes(range(256)).decode('cp437')"
                                     ".encode('utf-8'))"});
    QVERIFY(reference.waitForFinished(60000));
    const QString expected = QString::fromUtf8(reference.readAllStandardOutput());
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
    table.find("Two");
    QVERIFY(table.found());
    QVERIFY(table.Delete());
    QCOMPARE(visit(table), (QStringList{"One", "Three"}));
    table.find("Two");
    QVERIFY(!table.found());
    QVERIFY(table.eof());
    QCOMPARE(table.recordCount(), 3);
    QByteArray file = readAll(folder.file("enotify.DBF"));
    QCOMPARE(file.size(), 194 + 3 * RecordLength);
    QCOMPARE(headerCount(file), 3u);
    QCOMPARE(file[HeaderLength + RecordLength], '*');

    QString error;
    QVERIFY2(table.pack(&error), qPrintable(error));
    QCOMPARE(table.getField("Profile"), QString("One")); // stands on the first record
    QCOMPARE(table.recordCount(), 2);
    file = readAll(folder.file("enotify.DBF"));
    QCOMPARE(file.size(), 194 + 2 * RecordLength);
    QCOMPARE(headerCount(file), 2u);
    QCOMPARE(file.back(), char(0x1A));
    QCOMPARE(QFile::permissions(folder.file("enotify.DBF")) & 0x7077,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);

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
    auto backdate = [&] {
        QByteArray file = readAll(path);
        file[1] = 99;
        file[2] = 1;
        file[3] = 2;
        writeAll(path, file);
    };

    using Change = std::function<void(DbfTable&)>;
    const std::vector<std::pair<const char*, Change>> changes = {
        {"append",
         [](DbfTable& t) {
             t.append();
             t.setField("Profile", "Two");
             QVERIFY(t.post());
         }},
        {"edit",
         [](DbfTable& t) {
             t.find("One");
             t.edit();
             t.setField("Name", "changed");
             QVERIFY(t.post());
         }},
        {"delete",
         [](DbfTable& t) {
             t.find("One");
             QVERIFY(t.Delete());
         }},
        {"pack", [](DbfTable& t) { QVERIFY(t.pack()); }},
    };
    for (const auto& [name, change] : changes) {
        backdate();
        QVERIFY(table.openTable(folder.path(), "enotify.DBF"));
        change(table);
        const int records = table.recordCount();
        table.closeTable();
        const QByteArray file = readAll(path);
        QVERIFY2(headerDate(file) == QDate(2031, 2, 3), name);
        QVERIFY2(headerCount(file) == static_cast<quint32>(records), name);
        QVERIFY2(file.size() == HeaderLength + records * RecordLength + 1, name);
    }
}

void TestDbfTable::findInIndexOrder_data() {
    QTest::addColumn<QStringList>("stored"); // descriptions in record order; NAME is the record number
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QString>("foundName"); // empty: not found

    const QStringList mail = {"Mail 2", "Mailbox", "Mail", "Home"};
    QTest::newRow("shorter key first")
        << mail << "Mail" << QStringList{"Home", "Mail", "Mail 2", "Mailbox"} << "3";
    QTest::newRow("prefix") << mail << "Mailb" << QStringList{"Home", "Mail", "Mail 2", "Mailbox"} << "2";
    QTest::newRow("empty text finds first")
        << mail << "" << QStringList{"Home", "Mail", "Mail 2", "Mailbox"} << "4";
    QTest::newRow("none") << mail << "Work" << QStringList{"Home", "Mail", "Mail 2", "Mailbox"} << "";
    QTest::newRow("longer than key") << mail << "Mail 2 and more"
                                     << QStringList{"Home", "Mail", "Mail 2", "Mailbox"} << "";
    QTest::newRow("letter case counts")
        << QStringList{"mail", "Mail", "MAIL"} << "mail" << QStringList{"MAIL", "Mail", "mail"} << "1";
    QTest::newRow("duplicates reach the first")
        << QStringList{"Work", "Aaa", "Work"} << "Work" << QStringList{"Aaa", "Work", "Work"} << "1";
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
    useProfileIndex(folder, table);

    QCOMPARE(visit(table), order);
    table.find(text);
    QCOMPARE(table.found(), !foundName.isEmpty());
    QCOMPARE(table.eof(), foundName.isEmpty());
    QCOMPARE(table.getField("Name"), foundName);
}

void TestDbfTable::postedRecordsJoinTheIndex() {
    TestFolder folder;
    DbfTable table;
    makeTable(folder, table, {{"Mike", "", "1", "", ""}, {"Bravo", "", "2", "", ""}});
    useProfileIndex(folder, table);
    table.append();
    table.setField("Profile", "Alpha");
    QVERIFY(table.post());
    QCOMPARE(table.getField("Profile"), QString("Alpha")); // stands on the new record
    table.append();
    table.setField("Profile", "Bravo");
    table.setField("Name", "4");
    QVERIFY(table.post());
    QCOMPARE(visit(table), (QStringList{"Alpha", "Bravo", "Bravo", "Mike"}));
    QCOMPARE(visit(table, "Name"), (QStringList{"", "2", "4", "1"}));

    table.find("Mike");
    table.edit();
    table.setField("Profile", "Aaron");
    QVERIFY(table.post());
    QCOMPARE(visit(table), (QStringList{"Aaron", "Alpha", "Bravo", "Bravo"}));
}

void TestDbfTable::fieldTextRules() {
    TestFolder folder;
    DbfTable table;
    makeTable(folder, table, {{"  Lead  ", "", QString(61, 'x') + "y", "abc   ", ""}});
    table.first();
    QCOMPARE(table.getField("profile"), QString("  Lead"));
    QCOMPARE(table.getField("PrOfIlE"), QString("  Lead"));
    QCOMPARE(table.getField("Name"), QString(60, 'x'));
    QCOMPARE(table.getField("Password"), QString("abc"));
    QCOMPARE(table.getField("Color"), QString()); // never set: blank
    QCOMPARE(table.getField("NoSuchField"), QString());
    const QByteArray file = readAll(folder.file("enotify.DBF"));
    QCOMPARE(file.mid(HeaderLength, 1 + 30), QByteArray(" ") + QByteArray("  Lead").leftJustified(30, ' '));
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
    file[4] = 1;
    writeAll(folder.file("enotify.DBF"), file);
    QVERIFY(table.openTable(folder.path(), "enotify.DBF"));
    QCOMPARE(visit(table), QStringList{"One"});
    table.append();
    table.setField("Profile", "Three");
    QVERIFY(table.post());
    table.closeTable();

    // A header that counts more records than the file holds.
    file = readAll(folder.file("enotify.DBF"));
    QCOMPARE(headerCount(file), 2u);
    QCOMPARE(file.size(), 194 + 2 * RecordLength);
    file[4] = 7;
    writeAll(folder.file("enotify.DBF"), file);
    QVERIFY(table.openTable(folder.path(), "enotify.DBF"));
    QCOMPARE(visit(table), (QStringList{"One", "Three"}));
}

void TestDbfTable::failedWritesLeaveTheTableWhole() {
    TestFolder folder;
    DbfTable table;
    makeTable(folder, table, {{"One", "", "", "", ""}, {"Two", "", "", "", ""}});
    const QString path = folder.file("enotify.DBF");
    const QByteArray before = readAll(path);
    QString error;
    {
        FileSizeLimit limit(static_cast<rlim_t>(before.size()));
        table.append();
        table.setField("Profile", "Three");
        QVERIFY(!table.post(&error));
    }
    QVERIFY(error.contains(path));
    QCOMPARE(table.recordCount(), 2);
    QCOMPARE(headerCount(readAll(path)), 2u);
    DbfTable reopened;
    QVERIFY(reopened.openTable(folder.path(), "enotify.DBF"));
    QCOMPARE(visit(reopened), (QStringList{"One", "Two"}));

    table.find("One");
    QVERIFY(table.Delete());
    const QByteArray marked = readAll(path);
    {
        FileSizeLimit limit(100); // less than the packed table
        QVERIFY(!table.pack(&error));
    }
    QCOMPARE(readAll(path), marked);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"enotify.DBF"});
    QCOMPARE(visit(table), QStringList{"Two"});
    QVERIFY2(table.pack(&error), qPrintable(error));
    QCOMPARE(table.recordCount(), 1);
}

void TestDbfTable::openFailures_data() {
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QByteArray header(32, '\0');
    header[0] = 0x03;
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not a table") << QByteArray("[Options]\nAutoCheck=true\n");
    QByteArray lengths = header;
    lengths[8] = char(0xFF);
    lengths[9] = 0x7F;
    QTest::newRow("header longer than file") << lengths + QByteArray(10, '\r');
    QByteArray widths = header;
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
    QVERIFY(table.eof());
    QCOMPARE(table.getField("Name"), QString());
}

void TestDbfTable::staleIndexFileRemoved() {
    TestFolder folder;
    DbfTable table;
    makeTable(folder, table, {{"One", "", "", "", ""}});
    writeAll(folder.file("ENOTIFY.CDX"), "stale index of an older program");
    useProfileIndex(folder, table);
    QVERIFY(!QFile::exists(folder.file("ENOTIFY.CDX")));
    QVERIFY(!QFile::exists(folder.file("enotify.cdx")));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"enotify.DBF"});
}

QTEST_GUILESS_MAIN(TestDbfTable)
#include "test_dbftable.moc"
