// SPDX-License-Identifier: MIT
#include "core/Config.h"
#include "store/ProfileStore.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Each entry is name, type, width and decimals. The widths add up to 172, and the deletion flag in
// front of a record makes it 173 bytes. The header takes 32 bytes, 32 for each of the five fields
// and one terminator, 193 in all. Offsets and sizes further down rest on these numbers, so a
// change of a width here changes them too.
const QStringList ProfileFields = {"PROFILE;C;30;0", "SERVER;C;60;0", "NAME;C;60;0", "PASSWORD;C;20;0",
                                   "COLOR;C;2;0"};

// The members are filled in this order by the braced lists of the tests, so a new one belongs at
// the end, with a default. The default login name is compared literally in passwordForms.
struct Record {
    QString profile;
    QByteArray password; // the field's bytes as stored
    QString name = "login";
};

// A table as an older program left it, in the folder, closed.
void writeTable(const TestFolder& folder, const std::vector<Record>& records,
                const QString& fileName = "enotify.DBF") {
    // A failing QVERIFY in a helper returns from the helper only. The failure is recorded, but the
    // calling test runs on with whatever table there is.
    QVERIFY(DbfTable::createTable(folder.file(fileName), ProfileFields));
    DbfTable table;
    QVERIFY(table.openTable(folder.path(), fileName));
    for (const Record& r : records) {
        DbfRecord record = table.blankRecord();
        record.setValue("PROFILE", r.profile);
        record.setValue("SERVER", "webmail.old.example");
        record.setValue("NAME", r.name);
        // setValue takes text, so the raw bytes are first turned into characters of code page 437;
        // rawFieldOf later reads them as bytes again. COLOR is not set and stays blank.
        record.setValue("PASSWORD", DbfTable::fromCp437(r.password));
        QVERIFY(table.append(record));
    }
}

// The bytes of such a table, made in a folder of its own.
QByteArray tableBytes(const std::vector<Record>& records) {
    // The scratch folder lasts until the bytes have been read and returned, so the caller gets the
    // content without a table in its own folder.
    const TestFolder scratch;
    writeTable(scratch, records);
    return readAll(scratch.file("enotify.DBF"));
}

// The fields of the record of that description, read by a table of its own.
QStringList fieldsOf(const TestFolder& folder, const QString& description) {
    DbfTable table;
    // A table that does not open gives the same empty list as a description not found. A
    // comparison with expected fields then fails in the test instead of reading a record that is
    // not there.
    if (!table.openTable(folder.path(), "enotify.DBF"))
        return {};
    for (const DbfRecord& record : table.records()) {
        // The comparison is exact and minds letter case, and the first match in the file's order
        // wins. Callers pick fields by position: the PASSWORD field is index 2 of the returned
        // list.
        if (record.value("Profile") == description)
            return {record.value("Server"), record.value("Name"), record.value("Password"),
                    record.value("Color")};
    }
    return {};
}

// The stored bytes of a field of every record, in the file's order, read by a
// table of its own.
QList<QByteArray> rawFieldOf(const TestFolder& folder, const QString& field) {
    DbfTable table;
    if (!table.openTable(folder.path(), "enotify.DBF"))
        return {};
    QList<QByteArray> values;
    // The bytes are taken without decoding, because a coded password is not readable text and the
    // tests compare exactly what the file stores.
    for (const DbfRecord& record : table.records())
        values << record.rawValue(field);
    return values;
}

// Runs a hook inside every write, as the event loop may run other handlers while
// a real secret store waits.
class HookedSecretStore : public FakeSecretStore {
public:
    // The hook runs before the secret is stored, so a handler called from it sees the store as it
    // was before this write.
    bool write(const QString& entry, const QString& secret) override {
        if (onWrite)
            onWrite();
        return FakeSecretStore::write(entry, secret);
    }
    // Empty unless a test sets it, hence the check in write: calling an empty std::function
    // throws.
    std::function<void()> onWrite;
};

} // namespace

// Qt Test runs the slots in the order they are declared, and a slot ending in _data supplies the
// rows for the slot of the same name without that ending. The class has no members, so each test
// builds its own folder, secret store and ProfileStore. ProfileStore gets no path, so the
// TestFolder has to exist before loadProfiles is called.
class TestProfileStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartCreatesEmptyTable();
    void existingTableFoundWithoutLetterCase();
    void foreignIndexFileLeftAlone();
    void duplicateDescriptionsKeepTheirPasswords();
    void refusedTables_data();
    void refusedTables();
    void passwordForms_data();
    void passwordForms();
    void olderFormKeptWhenSecretsOnlyInMemory();
    void conversionSurvivesLookupsDuringSecretWrites();
    void addUpdateDelete();
    void descriptionStoredCutAndTrimmed();
    void lookupsReachTheRightRecord();
    void loadFailures_data();
    void loadFailures();
    void secretStoreFailureReported();
    void duplicateDescriptionsListed();
    void unreadablePasswordToldApart();
    void foreignLayoutRefused_data();
    void foreignLayoutRefused();
    void narrowerFieldsCutToTheirWidths();
    void recordKeysFollowTheRecords();
};

void TestProfileStore::firstStartCreatesEmptyTable() {
    TestFolder folder;
    FakeSecretStore secrets;
    ProfileStore store(secrets);
    QString error;
    QVERIFY2(store.loadProfiles(&error), qPrintable(error));
    QVERIFY(store.isOpen());
    // 193 bytes of header and one end-of-file byte, with no record between them.
    QCOMPARE(QFileInfo(folder.file("enotify.DBF")).size(), 194);
    QCOMPARE(store.profileCount(), 0);
    QVERIFY(store.profileNames().isEmpty());
    // An empty description finds nothing, even in a table that has only just been created.
    QVERIFY(!store.readProfile("").has_value());
    QVERIFY(!QFile::exists(folder.file("enotify.cdx")));
}

void TestProfileStore::existingTableFoundWithoutLetterCase() {
    TestFolder folder;
    // The records are written out of alphabetical order, so the sorted list expected below cannot
    // come from the file's order by chance.
    writeTable(folder, {{"Zulu", "<"}, {"Alpha", ">"}, {"Mike", "<"}}, "ENOTIFY.DBF");
    FakeSecretStore secrets;
    ProfileStore store(secrets);
    QVERIFY(store.loadProfiles());
    // Where file names differ by letter case, a lookup of the exact name would have created a
    // second, empty table beside this one. The single entry shows that did not happen.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"ENOTIFY.DBF"});
    QCOMPARE(store.profileNames(), (QStringList{"Alpha", "Mike", "Zulu"}));
    QCOMPARE(store.profileCount(), 3);
}

void TestProfileStore::foreignIndexFileLeftAlone() {
    TestFolder folder;
    writeTable(folder, {{"One", "<"}});
    const QByteArray index = "an index another dBase tool wrote";
    // The index is plain text, no index at all, so any attempt to use or refresh it would fail or
    // show up in the comparison at the end.
    writeAll(folder.file("ENOTIFY.CDX"), index);
    FakeSecretStore secrets;
    ProfileStore store(secrets);
    QVERIFY(store.loadProfiles());
    QCOMPARE(store.profileNames(), QStringList{"One"});
    // One record is added and one deleted, since changes to the table are the moments at which an
    // index would be brought up to date.
    QVERIFY(store.addProfile("Two", "t", "pw", true));
    QVERIFY(store.deleteProfile("One"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), (QStringList{"ENOTIFY.CDX", "enotify.DBF"}));
    QCOMPARE(readAll(folder.file("ENOTIFY.CDX")), index);
}

// Entries of the secret store are named by the description, so two records with the same one would
// share a single entry and one password would be lost. Their passwords therefore stay in the
// table, in the older form, while a unique description is converted.
void TestProfileStore::duplicateDescriptionsKeepTheirPasswords() {
    // An older table with one description used twice, each record with its own
    // password in an older form, and a unique one beside them.
    TestFolder folder;
    writeTable(folder, {{"Work", QByteArray("<") + encodePassword("first-pw"), "w1"},
                        {"Home", QByteArray("<") + encodePassword("home-pw"), "h"},
                        {"Work", QByteArray("@0") + encodeKeyedPassword("second-pw"), "w2"}});
    const QByteArray before = readAll(folder.file("enotify.DBF"));
    FakeSecretStore secrets;
    // The second round loads what the first one left, which shows that the conversion happens once
    // and later starts change nothing more.
    for (int start = 1; start <= 2; ++start) {
        ProfileStore store(secrets);
        QVERIFY(store.loadProfiles());
        QCOMPARE(store.profileNames(), (QStringList{"Home", "Work", "Work"}));
        // Only the unique description moved into the secret store.
        QCOMPARE(secrets.entries().size(), std::size_t{1});
        QCOMPARE(secrets.read(SecretStore::profileEntry("Home")), std::optional<QString>("home-pw"));
        // The list is sorted by description, so Home is at 0. The two Work records follow at 1 and
        // 2 in the file's order, which is why positions, not names, are used to tell them apart.
        const QStringList seen = {store.profileAt(1)->name, store.profileAt(1)->password,
                                  store.profileAt(2)->name, store.profileAt(2)->password};
        QCOMPARE(seen, (QStringList{"w1", "first-pw", "w2", "second-pw"}));
        QVERIFY(store.profileAt(1)->checked);
        QVERIFY(!store.profileAt(2)->checked);
        QVERIFY(store.profileAt(2)->sharedDescription);
        QVERIFY(!store.profileAt(0)->sharedDescription);
        // A position just past the end gives no profile.
        QVERIFY(!store.profileAt(3));
        // The duplicates' records are as they were: only Home's PASSWORD changed.
        QByteArray expected = before;
        // Bytes 1 to 3 of a dBase header hold the date of the last change. They are copied from
        // the actual file because they depend on the day the test runs.
        expected.replace(1, 3, readAll(folder.file("enotify.DBF")).mid(1, 3));
        // Home is the second record: 193 bytes of header, 173 of the first record, 1 for its
        // deletion flag, then 150 for PROFILE, SERVER and NAME (30 + 60 + 60). What follows is the
        // 20-byte PASSWORD field, now just the flag padded with blanks.
        expected.replace(193 + 173 + 1 + 150, 20, QByteArray("<").leftJustified(20, ' '));
        QCOMPARE(readAll(folder.file("enotify.DBF")), expected);
    }
    // Deleting the second entry removes that record, not the first of the name.
    ProfileStore store(secrets);
    QVERIFY(store.loadProfiles());
    QVERIFY(store.deleteProfileAt(2));
    QCOMPARE(store.profileNames(), (QStringList{"Home", "Work"}));
    QCOMPARE(store.profileAt(1)->password, QString("first-pw"));
    // With one Work record left the description is unique again, and its password is still the one
    // that belonged to this record.
    QVERIFY(!store.profileAt(1)->sharedDescription);
}

void TestProfileStore::refusedTables_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content"); // the table's bytes, for the kinds that are a table
    QTest::addColumn<QString>("message");

    // Two records, so that a count of 3 in the header is the smallest one too large.
    std::vector<Record> two = {{"Home", QByteArray("<") + encodePassword("home-pw")},
                               {"Work", QByteArray(">") + encodePassword("work-pw")}};
    const QByteArray good = tableBytes(two);
    // Works on a copy, so the rows do not affect each other. The values overwrite consecutive
    // bytes from the offset on, and dBase numbers have their low byte first: {0x2C, 0x01} is
    // 0x012C, or 300.
    const auto patched = [&good](int at, std::initializer_list<int> bytes) {
        QByteArray b = good;
        for (const int value : bytes)
            b[at++] = static_cast<char>(value);
        return b;
    };
    // The header length is bytes 8-9; the fields end at 193.
    QTest::newRow("header length short")
        << "table" << patched(8, {161, 0}) << "header length of 161 bytes, its 5 fields take 193";
    QTest::newRow("header length long")
        << "table" << patched(8, {0x2C, 0x01}) << "header length of 300 bytes, its 5 fields take 193";
    // 172 is the sum of the field widths without the deletion flag, one byte less than a record
    // takes.
    QTest::newRow("record length wrong")
        << "table" << patched(10, {172, 0}) << "record length of 172 bytes, its fields take 173";
    QTest::newRow("count past the file")
        << "table" << patched(4, {3, 0, 0, 0}) << "it counts 3 records, the file holds 2";
    // The largest signed 32-bit number. A reader that reserved room by this count, before
    // comparing it with the file's size, would ask for a huge amount of memory.
    QTest::newRow("count far past the file") << "table" << patched(4, {0xFF, 0xFF, 0xFF, 0x7F})
                                             << "it counts 2147483647 records, the file holds 2";
    QByteArray noTerminator = good;
    // Byte 192 is the terminator after the fifth field. Without it the header seems to go on, but
    // the file is cut to 213 bytes, which leaves too few for another 32-byte field description.
    noTerminator[192] = 0;
    QTest::newRow("no terminator") << "table" << noTerminator.left(193 + 20) << "damaged table header";
    {
        // Small records, but more of them than any profile table holds.
        const TestFolder scratch;
        // Five fields of one byte and the deletion flag make a record of 6 bytes, so 65,536 of
        // them take only 393,216 bytes, and the size limit on the file is not what refuses this
        // table.
        QVERIFY(
            DbfTable::createTable(scratch.file("enotify.DBF"), {"PROFILE;C;1;0", "SERVER;C;1;0", "NAME;C;1;0",
                                                                "PASSWORD;C;1;0", "COLOR;C;1;0"}));
        QByteArray many = readAll(scratch.file("enotify.DBF"));
        // The end-of-file byte of the empty table has to go, because the records start where it
        // stood; a new one is put after them.
        many.chop(1);
        many[4] = 0;
        many[5] = 0;
        // The count is at bytes 4 to 7, low byte first, so a 1 in the third of them stands for
        // 65,536. It agrees with the records appended, which leaves the number itself as the only
        // ground for refusal.
        many[6] = 1; // 65,536 records
        many += QByteArray(qsizetype(65536) * 6, ' ') + '\x1a';
        QTest::newRow("too many records") << "table" << many << "holds 65536 records";
    }
    // Reading /dev/zero never reaches an end, and opening a FIFO for reading normally blocks until
    // a writer comes. Both have to be recognised by their file type before any reading starts, or
    // the test would hang.
    QTest::newRow("link to /dev/zero") << "zero" << QByteArray() << "not a regular file";
    QTest::newRow("FIFO") << "fifo" << QByteArray() << "not a regular file";
    // The content is a good table and only the size is wrong, so the size has to be what is
    // reported.
    QTest::newRow("sparse 2 GB") << "sparse" << good << "larger than 64 MB";
}

// A table that fails a check of its header or of the file is refused with a
// message naming it, is left byte for byte as it was, costs no memory to speak
// of, and nothing is stored from it.
void TestProfileStore::refusedTables() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    TestFolder folder;
    const QString path = folder.file("enotify.DBF");
    constexpr qint64 Sparse = qint64(2) * 1024 * 1024 * 1024;
    if (kind == "zero") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        writeAll(path, content);
        if (kind == "sparse") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The grown part is a hole that takes up no disk space where the file system supports
            // it. Where it cannot be made, the row is skipped, not failed.
            if (!file.resize(Sparse))
                QSKIP("the temporary folder cannot hold a sparse 2 GB file");
        }
    }
    // What the folder holds, and the first bytes of the table (all of them for
    // the small ones).
    const auto snapshot = [&folder, &path] { return fileSnapshot(folder.path(), path, 1 << 20); };
    const QStringList before = snapshot();

    FakeSecretStore secrets;
    ProfileStore store(secrets);
    QString error;
    // The peak only ever rises until it is reset, so without this an earlier row's use could hide
    // what this load takes. The starting value is read right before the load and the growth right
    // after it.
    PeakMemory::reset();
    const qint64 peakBefore = PeakMemory::peakBytes();
    QVERIFY(!store.loadProfiles(&error));
    const qint64 grown = PeakMemory::peakBytes() - peakBefore;
    QVERIFY2(error.contains(path) && error.contains(message) && error.contains("left as it is"),
             qPrintable(error));
    // The figure is checked only where the helper can measure it. The limit of 8 MB is far below
    // the 2 GB of the sparse file, so reading that file whole would be noticed.
    if (PeakMemory::meaningful)
        QVERIFY2(grown < qint64(8) * 1024 * 1024, qPrintable(QString::number(grown)));
    QVERIFY(!store.isOpen());
    QCOMPARE(store.profileCount(), 0);
    // With no table open an add has to fail before its password reaches the secret store, which
    // the next line checks. It also shows that no password of the rows with readable records was
    // moved there.
    QVERIFY(!store.addProfile("New", "n", "p", true));
    QVERIFY(secrets.entries().empty());
    QCOMPARE(snapshot(), before);
}

// A flag alone means that the password is in the secret store. A flag followed by coded bytes is
// an older form: shifted after one character, or keyed after an @ and a second character. Loading
// turns the older forms into a flag alone, and fieldAfterLoad is what the record then holds.
void TestProfileStore::passwordForms_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("secret"); // in the store before loading; "-" for none
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("fieldAfterLoad");

    QTest::newRow("protected checked") << QByteArray("<") << "pw" << true << "pw" << QByteArray("<");
    QTest::newRow("protected checked, no secret") << QByteArray("<") << "-" << true << "" << QByteArray("<");
    QTest::newRow("protected not checked") << QByteArray(">") << "pw" << false << "pw" << QByteArray(">");
    QTest::newRow("blank") << QByteArray() << "-" << false << "" << QByteArray();
    // Nothing follows the flag, so there is no password to move and the unknown flag is left in
    // the table; with coded bytes behind it, as in "shift other flag", it is replaced by the flag
    // for not checked.
    QTest::newRow("other flag") << QByteArray("#") << "-" << false << "" << QByteArray("#");
    QTest::newRow("shift checked") << QByteArray("<") + encodePassword("hunter2") << "-" << true << "hunter2"
                                   << QByteArray("<");
    QTest::newRow("shift not checked")
        << QByteArray(">") + encodePassword("Ab&c d") << "-" << false << "Ab&c d" << QByteArray(">");
    QTest::newRow("shift other flag")
        << QByteArray("x") + encodePassword("abc") << "-" << false << "abc" << QByteArray(">");
    // The password in the table wins over the one the secret store already has under that
    // description.
    QTest::newRow("shift replaces a stale secret")
        << QByteArray("<") + encodePassword("new") << "old" << true << "new" << QByteArray("<");
    QTest::newRow("keyed @1") << QByteArray("@1") + encodeKeyedPassword("s3cr3t!") << "-" << true << "s3cr3t!"
                              << QByteArray("<");
    QTest::newRow("keyed @0") << QByteArray("@0") + encodeKeyedPassword("s3cr3t!") << "-" << false
                              << "s3cr3t!" << QByteArray(">");
    // After an @ only the character 1 means checked. The < has that meaning as a first character
    // alone, so this profile comes out as not checked.
    QTest::newRow("keyed @< is not checked")
        << QByteArray("@<") + encodeKeyedPassword("pw") << "-" << false << "pw" << QByteArray(">");
    // The @ alone is still taken as the keyed form, with no second character and an empty
    // password, so it is converted to the flag for not checked.
    QTest::newRow("keyed @ alone") << QByteArray("@") << "-" << false << "" << QByteArray(">");
    QTest::newRow("keyed latin-1") << QByteArray("@1") + encodeKeyedPassword("päss") << "-" << true << "päss"
                                   << QByteArray("<");
    // The bytes of the code page's own characters, and one it leaves undefined.
    QByteArray windows1252("\x80\x93\x96\x94\x81");
    for (char& c : windows1252)
        c = static_cast<char>(static_cast<quint8>(static_cast<quint8>(c) + PasswordCoding::ShiftAmount));
    QTest::newRow("shift Windows-1252")
        << QByteArray("<") + windows1252 << "-" << true << QString::fromUtf8("\u20AC\u201C\u2013\u201D\u0081")
        << QByteArray("<");
}

void TestProfileStore::passwordForms() {
    QFETCH(QByteArray, field);
    QFETCH(QString, secret);
    QFETCH(bool, checked);
    QFETCH(QString, password);
    QFETCH(QByteArray, fieldAfterLoad);
    // Fields are padded with blanks, so a blank at the end of a coded password could not be told
    // from the padding. This checks the row's own data, not the store.
    QVERIFY2(!field.endsWith(' '), "a coded password ending in a space would lose it in the table");

    TestFolder folder;
    writeTable(folder, {{"Account", field}});
    FakeSecretStore secrets;
    // "-" stands for no entry at all, which is not the same as an entry with an empty secret.
    if (secret != "-")
        secrets.write(SecretStore::profileEntry("Account"), secret);
    for (int start = 1; start <= 2; ++start) { // a second start reads the converted record
        ProfileStore store(secrets);
        QVERIFY(store.loadProfiles());
        QCOMPARE(store.profileNames(), QStringList{"Account"});
        const auto profile = store.readProfile("Account");
        QVERIFY(profile.has_value());
        QCOMPARE(profile->checked, checked);
        QCOMPARE(profile->password, password);
        QCOMPARE(profile->name, QString("login"));
        QCOMPARE(rawFieldOf(folder, "Password"), QList<QByteArray>{fieldAfterLoad});
    }
    // A password moved into the secret store goes there with its login name.
    const auto login = secrets.logins().find(SecretStore::profileEntry("Account"));
    if (login != secrets.logins().end())
        QCOMPARE(login->second, QString("login"));
}

// A secret store that keeps its entries only in memory loses them when the program ends. Moving
// the password there would leave only the flag in the table and the password nowhere, so the
// record has to keep its older form while the profile is still readable.
void TestProfileStore::olderFormKeptWhenSecretsOnlyInMemory() {
    TestFolder folder;
    const QByteArray field = QByteArray("<") + encodePassword("hunter2");
    writeTable(folder, {{"Account", field}});
    FakeSecretStore secrets;
    secrets.atRest = false;
    ProfileStore store(secrets);
    QVERIFY(store.loadProfiles());
    QCOMPARE(store.readProfile("Account")->password, QString("hunter2"));
    QCOMPARE(rawFieldOf(folder, "Password"), QList<QByteArray>{field});
}

// Converting a record writes to the secret store, and during that wait another handler may look up
// a profile. The flag must still be written to the record being converted, not to the one the
// lookup reached last.
void TestProfileStore::conversionSurvivesLookupsDuringSecretWrites() {
    TestFolder folder;
    writeTable(folder, {{"Bravo", QByteArray("<") + encodePassword("b-pw")},
                        {"Alpha", QByteArray("@0") + encodeKeyedPassword("a-pw")},
                        {"Charlie", QByteArray("<")}});
    HookedSecretStore secrets;
    ProfileStore store(secrets);
    // Charlie needs no conversion itself, so a flag written to its record by mistake would leave
    // Alpha or Bravo in the older form.
    secrets.onWrite = [&] { store.readProfile("Charlie"); };
    QVERIFY(store.loadProfiles());
    secrets.onWrite = nullptr;
    QCOMPARE(store.profileNames(), (QStringList{"Alpha", "Bravo", "Charlie"}));
    // value(2) gives an empty string when the record is missing, so a lost record fails the
    // comparison below and does not stop the test with an index out of range.
    const QStringList flags = {fieldsOf(folder, "Alpha").value(2), fieldsOf(folder, "Bravo").value(2),
                               fieldsOf(folder, "Charlie").value(2)};
    QCOMPARE(flags, (QStringList{">", "<", "<"}));
    QCOMPARE(store.readProfile("Alpha")->password, QString("a-pw"));
    QCOMPARE(store.readProfile("Bravo")->password, QString("b-pw"));
    QCOMPARE(store.readProfile("Charlie")->password, QString());
}

void TestProfileStore::addUpdateDelete() {
    TestFolder folder;
    FakeSecretStore secrets;
    secrets.write(SecretStore::proxyEntry(), "proxy secret");
    ProfileStore store(secrets);
    QVERIFY(store.loadProfiles());
    QString error;
    QVERIFY2(store.addProfile("Work", "me@work", "pw1", true, &error), qPrintable(error));
    // The description is chosen to look like the name of the proxy's entry. The proxy's secret is
    // read again below, after the add and after a delete, to show that the two kinds of entry do
    // not meet.
    QVERIFY(store.addProfile("proxy", "p", "profile called like the proxy entry", false));
    QVERIFY(store.addProfile("Alpha", "a", "", false));
    // A new record gets the program's own mail host and a blank COLOR. An update, checked further
    // down, writes "0" to COLOR.
    QCOMPARE(fieldsOf(folder, "Work"), (QStringList{webMailHost(), "me@work", "<", ""}));
    QCOMPARE(fieldsOf(folder, "Alpha"), (QStringList{webMailHost(), "a", ">", ""}));
    QCOMPARE(secrets.read(SecretStore::profileEntry("Work")), std::optional<QString>("pw1"));
    QCOMPARE(secrets.logins().at(SecretStore::profileEntry("Work")), QString("me@work"));
    QCOMPARE(secrets.read(SecretStore::proxyEntry()), std::optional<QString>("proxy secret"));
    // An empty password makes no entry in the secret store.
    QVERIFY(!secrets.read(SecretStore::profileEntry("Alpha")).has_value());
    // Added profiles are listed last, as they come; the list is sorted at the next start.
    QCOMPARE(store.profileNames(), (QStringList{"Work", "proxy", "Alpha"}));

    // Added records are in the order at once.
    QCOMPARE(store.readProfile("Work")->name, QString("me@work"));
    QVERIFY(store.loadProfiles());
    // Capital letters sort before small ones, so "proxy" comes after "Work".
    QCOMPARE(store.profileNames(), (QStringList{"Alpha", "Work", "proxy"}));
    QCOMPARE(store.profileCount(), 3);

    QVERIFY2(store.updateProfile("Work", "other", "pw2", false, &error), qPrintable(error));
    QCOMPARE(fieldsOf(folder, "Work"), (QStringList{webMailHost(), "other", ">", "0"}));
    auto work = store.readProfile("Work");
    QCOMPARE(work->password, QString("pw2"));
    QCOMPARE(secrets.logins().at(SecretStore::profileEntry("Work")), QString("other"));
    QVERIFY(!work->checked);
    QCOMPARE(work->server, webMailHost());

    QVERIFY2(store.deleteProfile("Work", &error), qPrintable(error));
    QVERIFY(!store.readProfile("Work").has_value());
    QCOMPARE(store.profileNames(), (QStringList{"Alpha", "proxy"}));
    QVERIFY(!secrets.read(SecretStore::profileEntry("Work")).has_value());
    QCOMPARE(rawFieldOf(folder, "Profile"), (QList<QByteArray>{"proxy", "Alpha"})); // in the file's order
    // 540 bytes: the 194 of an empty table and two records of 173. The deleted record is really
    // gone from the file and not just marked as deleted.
    QCOMPARE(QFileInfo(folder.file("enotify.DBF")).size(), 194 + 2 * 173);
    QCOMPARE(secrets.read(SecretStore::proxyEntry()), std::optional<QString>("proxy secret"));
    QVERIFY(!store.updateProfile("Work", "x", "y", true, &error));
    QVERIFY(!error.isEmpty());
}

void TestProfileStore::descriptionStoredCutAndTrimmed() {
    TestFolder folder;
    FakeSecretStore secrets;
    ProfileStore store(secrets);
    QVERIFY(store.loadProfiles());
    // The text has 34 characters and PROFILE holds 30, so the stored description ends in "descrip"
    // and the last four letters are lost.
    const QString long35 = "An account with a long description";
    QVERIFY(store.addProfile("Home  ", "h", "pw-home", true));
    QVERIFY(store.addProfile(long35, "l", "pw-long", true));
    QCOMPARE(ProfileStore::storedDescription("Home  "), QString("Home"));
    QCOMPARE(ProfileStore::storedDescription(long35), long35.left(30));
    // Only blanks at the end are dropped, since the padding of the field makes them impossible to
    // keep. Leading blanks are part of the description.
    QCOMPARE(ProfileStore::storedDescription("  x  "), QString("  x"));
    // The entry is named by the description as stored, not as typed. Otherwise the password could
    // not be found after the next start, when only the table's text is known.
    QCOMPARE(secrets.read(SecretStore::profileEntry("Home")), std::optional<QString>("pw-home"));
    QCOMPARE(secrets.read(SecretStore::profileEntry(long35.left(30))), std::optional<QString>("pw-long"));

    QVERIFY(store.loadProfiles());
    QCOMPARE(store.profileNames(), (QStringList{long35.left(30), "Home"}));
    QCOMPARE(store.readProfile("Home")->password, QString("pw-home"));
    QCOMPARE(store.readProfile("Home  ")->password, QString("pw-home"));
    QCOMPARE(store.readProfile(long35.left(30))->password, QString("pw-long"));
    // Lookups cut and trim their argument in the same way, so the description as it was typed
    // still reaches the record.
    QCOMPARE(store.readProfile(long35)->password, QString("pw-long"));
}

void TestProfileStore::lookupsReachTheRightRecord() {
    TestFolder folder;
    // "Mail 2" and "Mailbox" both begin with "Mail", and "Work" and "work" differ only in letter
    // case. A lookup that matched by beginning or ignored case would return the wrong login name.
    writeTable(folder, {{"Mail 2", "<", "second"},
                        {"Mailbox", "<", "box"},
                        {"Work", ">", "w1"},
                        {"Work", "<", "w2"},
                        {"work", "<", "lower"}});
    FakeSecretStore secrets;
    // Both Work records hold only a flag, so this one entry serves the two of them.
    secrets.write(SecretStore::profileEntry("Work"), "shared");
    ProfileStore store(secrets);
    QVERIFY(store.loadProfiles());
    QCOMPARE(store.profileNames(), (QStringList{"Mail 2", "Mailbox", "Work", "Work", "work"}));

    // "Mail" is only the beginning of other descriptions.
    QVERIFY(!store.readProfile("Mail").has_value());
    QVERIFY(!store.updateProfile("Mail", "x", "y", true));
    QCOMPARE(store.readProfile("Mail 2")->name, QString("second"));
    QVERIFY(store.addProfile("Mail", "first", "", true));
    QCOMPARE(store.readProfile("Mail")->name, QString("first"));
    QCOMPARE(store.readProfile("work")->name, QString("lower"));

    // Equal descriptions: every lookup reaches the first in the order.
    QCOMPARE(store.readProfile("Work")->name, QString("w1"));
    QVERIFY(store.deleteProfile("Work"));
    QCOMPARE(store.readProfile("Work")->name, QString("w2"));
    // Deleting one of two equal descriptions must leave the entry, because the other record still
    // needs it. It goes with the last record of that description, as the end of the test checks.
    QCOMPARE(secrets.read(SecretStore::profileEntry("Work")), std::optional<QString>("shared"));
    QVERIFY(store.deleteProfile("Work"));
    QVERIFY(!store.readProfile("Work").has_value());
    QVERIFY(!secrets.read(SecretStore::profileEntry("Work")).has_value());
}

void TestProfileStore::loadFailures_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("table name taken by a folder") << "folder";
    QTest::newRow("not a table") << "garbage";
    QTest::newRow("program folder missing") << "nofolder";
}

// Each kind makes loading fail at another point: the name belongs to a folder, the content is no
// table, or the folder itself does not exist. In each case the store has to end up closed and
// empty, with a message, and refuse an add.
void TestProfileStore::loadFailures() {
    QFETCH(QString, kind);
    TestFolder folder;
    if (kind == "folder") {
        QVERIFY(QDir(folder.path()).mkdir("enotify.DBF"));
    } else if (kind == "garbage") {
        writeAll(folder.file("Enotify.dbf"), "not a dBase table at all, just text\n");
    } else {
        // Points the program folder at a path inside the test folder that was never created.
        overrideProgramFolder(folder.file("gone"));
    }
    FakeSecretStore secrets;
    ProfileStore store(secrets);
    QString error;
    QVERIFY(!store.loadProfiles(&error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!store.isOpen());
    QCOMPARE(store.profileCount(), 0);
    QVERIFY(store.profileNames().isEmpty());
    QVERIFY(!store.addProfile("New", "n", "p", true, &error));
}

void TestProfileStore::secretStoreFailureReported() {
    TestFolder folder;
    FakeSecretStore secrets;
    ProfileStore store(secrets);
    QVERIFY(store.loadProfiles());
    // Set only after loading, so the table is open and the failure comes from the secret store
    // alone.
    secrets.failAll = true;
    QString error;
    // The result is false although the record was written: the table is changed first, and the
    // failure concerns the password. A caller must not take false to mean that nothing happened.
    QVERIFY(!store.addProfile("Work", "me", "pw", true, &error));
    QVERIFY(error.contains("Work"));
    // The record is there, and listed; only its password is missing.
    QVERIFY(store.readProfile("Work").has_value());
    QCOMPARE(store.readProfile("Work")->password, QString());
    QCOMPARE(store.profileNames(), QStringList{"Work"});
    // Cleared because the message from the add also contains "Work" and would satisfy the check
    // after the delete.
    error.clear();
    QVERIFY(!store.deleteProfile("Work", &error));
    QVERIFY(error.contains("Work"));
    // The record left the table though its password stayed: it leaves the list.
    QVERIFY(!store.readProfile("Work").has_value());
    QVERIFY(store.profileNames().isEmpty());
}

// Two records of one description are listed twice; a delete takes one of them.
void TestProfileStore::duplicateDescriptionsListed() {
    TestFolder folder;
    writeTable(folder, {{"Alpha", "<"}});
    FakeSecretStore secrets;
    ProfileStore store(secrets);
    QVERIFY(store.loadProfiles());
    QVERIFY(store.updateProfile("Alpha", "a", "pw", true));
    // A delete of an unknown description fails and leaves the list as it was.
    QVERIFY(!store.deleteProfile("Nobody"));
    QCOMPARE(store.profileNames(), QStringList{"Alpha"});
    QVERIFY(store.addProfile("Alpha", "a", "pw", true)); // a second record of the same name
    QCOMPARE(store.profileNames(), (QStringList{"Alpha", "Alpha"}));
    QVERIFY(store.deleteProfile("Alpha"));
    QCOMPARE(store.profileNames(), QStringList{"Alpha"});
    // Closing and loading again with the same store shows that the list matches what the file
    // holds, not only what was kept in memory.
    store.closeTable();
    QVERIFY(store.loadProfiles());
    QCOMPARE(store.profileNames(), QStringList{"Alpha"});
}

// An entry that does not exist and an entry that cannot be read both give an empty password.
// passwordUnavailable is what tells them apart, so that a caller does not take an unreadable
// password for one that was never set.
void TestProfileStore::unreadablePasswordToldApart() {
    TestFolder folder;
    writeTable(folder, {{"Kept", "<"}, {"Older", QByteArray("<") + encodePassword("plain")}});
    FakeSecretStore secrets;
    secrets.atRest = false; // the older form stays in the table
    ProfileStore store(secrets);
    QVERIFY(store.loadProfiles());
    QVERIFY(!store.readProfile("Kept")->passwordUnavailable); // no entry: an empty password
    secrets.unreadable.insert(SecretStore::profileEntry("Kept"));
    QVERIFY(store.readProfile("Kept")->passwordUnavailable);
    QCOMPARE(store.readProfile("Kept")->password, QString());
    // A password the table itself holds needs no secret store.
    QVERIFY(!store.readProfile("Older")->passwordUnavailable);
    QCOMPARE(store.readProfile("Older")->password, QString("plain"));
}

void TestProfileStore::foreignLayoutRefused_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("zeroWidthField"); // index of a field whose width is patched to 0, or -1
    QTest::addColumn<QString>("missing");
    QTest::newRow("no PROFILE") << QStringList{"NAME;C;60;0", "SERVER;C;60;0", "PASSWORD;C;20;0",
                                               "COLOR;C;2;0"}
                                << -1 << "PROFILE";
    QTest::newRow("COLOR a number") << QStringList{"PROFILE;C;30;0", "SERVER;C;60;0", "NAME;C;60;0",
                                                   "PASSWORD;C;20;0", "COLOR;N;2;0"}
                                    << -1 << "COLOR";
    // Index 3 is PASSWORD. COLOR follows it and takes over its width, so the record length stays
    // right and only the check of the field itself can refuse the table.
    QTest::newRow("PASSWORD of width 0") << QStringList{"PROFILE;C;30;0",  "SERVER;C;60;0", "NAME;C;60;0",
                                                        "PASSWORD;C;20;0", "COLOR;C;2;0",   "NOTE;C;20;0"}
                                         << 3 << "PASSWORD";
    QTest::newRow("someone else's table") << QStringList{"CITY;C;40;0", "POP;N;10;0"} << -1 << "PROFILE";
}

void TestProfileStore::foreignLayoutRefused() {
    QFETCH(QStringList, fields);
    QFETCH(int, zeroWidthField);
    QFETCH(QString, missing);
    TestFolder folder;
    const QString path = folder.file("enotify.DBF");
    QVERIFY(DbfTable::createTable(path, fields));
    {
        DbfTable table;
        QVERIFY(table.openTable(folder.path(), "enotify.DBF"));
        DbfRecord record = table.blankRecord();
        // The tables have different fields, so the value goes to whichever comes first, its name
        // being the part of the definition before the first semicolon.
        record.setValue(fields[0].section(';', 0, 0), "kept as it is");
        QVERIFY(table.append(record));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    if (zeroWidthField >= 0) {
        // The width moves to the field after it, so the record length still adds up.
        const int at = 32 + 32 * zeroWidthField + 16;
        bytes[at + 32] =
            static_cast<char>(static_cast<uchar>(bytes[at + 32]) + static_cast<uchar>(bytes[at]));
        bytes[at] = 0;
        // readAll left the position at the end, where the write would append a second copy.
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // Closing flushes the patched bytes to disk before the store opens the same file. The array
    // keeps them for the comparison after the refused load.
    file.close();

    FakeSecretStore secrets;
    ProfileStore store(secrets);
    QString error;
    QVERIFY(!store.loadProfiles(&error));
    QVERIFY2(error.contains(path) && error.contains(missing), qPrintable(error));
    QVERIFY(!store.isOpen());
    QCOMPARE(store.profileCount(), 0);
    QString addError;
    QVERIFY(!store.addProfile("New", "n", "p", true, &addError));
    QVERIFY(!addError.isEmpty());
    QCOMPARE(readAll(path), bytes);
    QVERIFY(secrets.entries().empty());
    // Hidden files are listed as well, so a temporary or backup file left behind by the refused
    // load would be noticed.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"enotify.DBF"});
}

void TestProfileStore::narrowerFieldsCutToTheirWidths() {
    // Another program's table with narrower fields: what is stored is cut to
    // them, and the profile is found again by its description.
    TestFolder folder;
    QVERIFY(DbfTable::createTable(folder.file("enotify.DBF"), {"PROFILE;C;8;0", "SERVER;C;10;0", "NAME;C;4;0",
                                                               "PASSWORD;C;1;0", "COLOR;C;1;0"}));
    FakeSecretStore secrets;
    ProfileStore store(secrets);
    QString error;
    QVERIFY2(store.loadProfiles(&error), qPrintable(error));
    QVERIFY2(store.addProfile("Holidays abroad", "traveller", "pw", true, &error), qPrintable(error));
    // The width is the open table's own, 8 here, so "Holidays abroad" becomes "Holidays". That is
    // why storedName is asked of the store, while the static storedDescription used earlier cuts
    // to 30.
    QCOMPARE(store.storedName("Holidays abroad"), QString("Holidays"));
    const auto profile = store.readProfile("Holidays abroad");
    QVERIFY(profile.has_value());
    QCOMPARE(profile->name, QString("trav"));
    // PASSWORD has room for the flag alone, and the password comes back whole because it is in the
    // secret store.
    QCOMPARE(profile->password, QString("pw"));
    QVERIFY(profile->checked);
    QCOMPARE(secrets.read(SecretStore::profileEntry("Holidays")), std::optional<QString>("pw"));
    QVERIFY2(store.updateProfile("Holidays", "tom", "pw2", false, &error), qPrintable(error));
    QCOMPARE(fieldsOf(folder, "Holidays"), (QStringList{webMailHost().left(10), "tom", ">", "0"}));
    QVERIFY2(store.deleteProfile("Holidays abroad", &error), qPrintable(error));
    QVERIFY(!store.readProfile("Holidays").has_value());
}

// A record's key stays with the record: through an update and a reading of the
// table again, not to a record added anew or renamed; a description listed
// twice has none of its own.
void TestProfileStore::recordKeysFollowTheRecords() {
    TestFolder folder;
    writeTable(folder, {{"Home", "<", "h"}, {"Work", "<", "w1"}, {"Work", "<", "w2"}});
    FakeSecretStore secrets;
    ProfileStore store(secrets);
    QVERIFY(store.loadProfiles());
    // The records were written in alphabetical order, so positions 0, 1 and 2 are Home, the first
    // Work and the second Work.
    const QList<quint64> first{store.recordKeyAt(0), store.recordKeyAt(1), store.recordKeyAt(2)};
    QCOMPARE(QSet<quint64>(first.cbegin(), first.cend()).size(), 3);
    // 0 is kept for "no key": it is the answer for a position past the end, an unknown description
    // and one listed twice.
    QVERIFY(!first.contains(0));
    QCOMPARE(store.recordKeyAt(3), quint64{0});
    QCOMPARE(store.recordKey("Home"), first.at(0));
    QCOMPARE(store.recordKey("Work"), quint64{0});
    QCOMPARE(store.recordKey("Nobody"), quint64{0});

    QVERIFY(store.updateProfile("Home", "h", "pw", true));
    QVERIFY(store.loadProfiles());
    // The update left the login name as it was, and the keys survive both it and a fresh reading
    // of the table.
    QCOMPARE((QList<quint64>{store.recordKeyAt(0), store.recordKeyAt(1), store.recordKeyAt(2)}), first);

    // The second Work goes: the first keeps its key, now its description's own.
    QVERIFY(store.deleteProfileAt(2));
    QCOMPARE(store.recordKey("Work"), first.at(1));

    QVERIFY(store.deleteProfile("Home"));
    QVERIFY(store.addProfile("Home", "h", "pw", true));
    const quint64 added = store.recordKey("Home");
    // The new Home has the same description and login name as the deleted one, yet it gets a key
    // not used before. Something remembered under the old key cannot be applied to it.
    QVERIFY(added != 0 && !first.contains(added));

    // Another login name read from the table is another record.
    DbfTable table;
    // A second table changes the file behind the store's back, as another program could. It is
    // closed before the store loads again and sees the change.
    QVERIFY(table.openTable(folder.path(), "enotify.DBF"));
    std::optional<DbfRecord> work = table.find("Work");
    QVERIFY(work);
    work->setValue("NAME", "someone-else");
    QVERIFY(table.update(*work));
    table.closeTable();
    QVERIFY(store.loadProfiles());
    // The change to Work leaves Home's key alone, although both records were read anew.
    QCOMPARE(store.recordKey("Home"), added);
    QVERIFY(store.recordKey("Work") != first.at(1));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file has to be
// included after it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestProfileStore)
#include "test_profilestore.moc"
