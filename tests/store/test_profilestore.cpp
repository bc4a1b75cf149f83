// SPDX-License-Identifier: MIT
#include "Config.h"
#include "ProfileStore.h"
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

const QStringList ProfileFields = {"PROFILE;C;30;0", "SERVER;C;60;0", "NAME;C;60;0", "PASSWORD;C;20;0",
                                   "COLOR;C;2;0"};

struct Record {
    QString Profile;
    QByteArray Password; // the field's bytes as stored
    QString Name = "login";
};

// A table as an older program left it, in the folder, closed.
void writeTable(const TestFolder& folder, const std::vector<Record>& records,
                const QString& fileName = "enotify.DBF") {
    QVERIFY(DbfTable::CreateTable(folder.file(fileName), ProfileFields));
    DbfTable table;
    QVERIFY(table.OpenTable(folder.path(), fileName));
    for (const Record& r : records) {
        table.Append();
        table.SetField("PROFILE", r.Profile);
        table.SetField("SERVER", "webmail.old.example");
        table.SetField("NAME", r.Name);
        table.SetField("PASSWORD", DbfTable::FromCp437(r.Password));
        QVERIFY(table.Post());
    }
}

// The fields of the record of that description, read by a table of its own.
QStringList fieldsOf(const TestFolder& folder, const QString& description) {
    DbfTable table;
    if (!table.OpenTable(folder.path(), "enotify.DBF"))
        return {};
    for (table.First(); !table.Eof(); table.Next()) {
        if (table.GetField("Profile") == description)
            return {table.GetField("Server"), table.GetField("Name"), table.GetField("Password"),
                    table.GetField("Color")};
    }
    return {};
}

// Runs a hook inside every write, as the event loop may run other handlers while
// a real secret store waits.
class HookedSecretStore : public MemorySecretStore {
public:
    bool Write(const QString& entry, const QString& secret) override {
        if (OnWrite)
            OnWrite();
        return MemorySecretStore::Write(entry, secret);
    }
    std::function<void()> OnWrite;
};

} // namespace

class TestProfileStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartCreatesEmptyTable();
    void existingTableFoundWithoutLetterCase();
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
};

void TestProfileStore::firstStartCreatesEmptyTable() {
    TestFolder folder;
    MemorySecretStore secrets;
    int count = 5;
    ProfileStore store(secrets, count);
    store.ProfileNames << "stale";
    QString error;
    QVERIFY2(store.LoadProfiles(&error), qPrintable(error));
    QVERIFY(store.IsOpen());
    QCOMPARE(QFileInfo(folder.file("enotify.DBF")).size(), 194);
    QCOMPARE(count, 0);
    QVERIFY(store.ProfileNames.isEmpty());
    QVERIFY(!store.ReadProfile("").has_value());
    QVERIFY(!QFile::exists(folder.file("enotify.cdx")));
}

void TestProfileStore::existingTableFoundWithoutLetterCase() {
    TestFolder folder;
    writeTable(folder, {{"Zulu", "<"}, {"Alpha", ">"}, {"Mike", "<"}}, "ENOTIFY.DBF");
    MemorySecretStore secrets;
    int count = 0;
    ProfileStore store(secrets, count);
    QVERIFY(store.LoadProfiles());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"ENOTIFY.DBF"});
    QCOMPARE(store.ProfileNames, (QStringList{"Alpha", "Mike", "Zulu"}));
    QCOMPARE(count, 3);
}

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
    QTest::newRow("other flag") << QByteArray("#") << "-" << false << "" << QByteArray("#");
    QTest::newRow("shift checked") << QByteArray("<") + EncodePassword("hunter2") << "-" << true << "hunter2"
                                   << QByteArray("<");
    QTest::newRow("shift not checked")
        << QByteArray(">") + EncodePassword("Ab&c d") << "-" << false << "Ab&c d" << QByteArray(">");
    QTest::newRow("shift other flag")
        << QByteArray("x") + EncodePassword("abc") << "-" << false << "abc" << QByteArray(">");
    QTest::newRow("shift replaces a stale secret")
        << QByteArray("<") + EncodePassword("new") << "old" << true << "new" << QByteArray("<");
    QTest::newRow("keyed @1") << QByteArray("@1") + EncodeKeyedPassword("s3cr3t!") << "-" << true << "s3cr3t!"
                              << QByteArray("<");
    QTest::newRow("keyed @0") << QByteArray("@0") + EncodeKeyedPassword("s3cr3t!") << "-" << false
                              << "s3cr3t!" << QByteArray(">");
    QTest::newRow("keyed @< is not checked")
        << QByteArray("@<") + EncodeKeyedPassword("pw") << "-" << false << "pw" << QByteArray(">");
    QTest::newRow("keyed @ alone") << QByteArray("@") << "-" << false << "" << QByteArray(">");
    QTest::newRow("keyed latin-1") << QByteArray("@1") + EncodeKeyedPassword("päss") << "-" << true << "päss"
                                   << QByteArray("<");
}

void TestProfileStore::passwordForms() {
    QFETCH(QByteArray, field);
    QFETCH(QString, secret);
    QFETCH(bool, checked);
    QFETCH(QString, password);
    QFETCH(QByteArray, fieldAfterLoad);
    QVERIFY2(!field.endsWith(' '), "a coded password ending in a space would lose it in the table");

    TestFolder folder;
    writeTable(folder, {{"Account", field}});
    MemorySecretStore secrets;
    if (secret != "-")
        secrets.Write(SecretStore::ProfileEntry("Account"), secret);
    int count = 0;
    for (int start = 1; start <= 2; ++start) { // a second start reads the converted record
        ProfileStore store(secrets, count);
        QVERIFY(store.LoadProfiles());
        QCOMPARE(store.ProfileNames, QStringList{"Account"});
        const auto profile = store.ReadProfile("Account");
        QVERIFY(profile.has_value());
        QCOMPARE(profile->Checked, checked);
        QCOMPARE(profile->Password, password);
        QCOMPARE(profile->Name, QString("login"));
        QCOMPARE(store.Table().GetRawField("Password"), fieldAfterLoad);
    }
}

void TestProfileStore::olderFormKeptWhenSecretsOnlyInMemory() {
    TestFolder folder;
    const QByteArray field = QByteArray("<") + EncodePassword("hunter2");
    writeTable(folder, {{"Account", field}});
    MemorySecretStore secrets;
    secrets.AtRest = false;
    int count = 0;
    ProfileStore store(secrets, count);
    QVERIFY(store.LoadProfiles());
    QCOMPARE(store.ReadProfile("Account")->Password, QString("hunter2"));
    QCOMPARE(store.Table().GetRawField("Password"), field);
}

void TestProfileStore::conversionSurvivesLookupsDuringSecretWrites() {
    TestFolder folder;
    writeTable(folder, {{"Bravo", QByteArray("<") + EncodePassword("b-pw")},
                        {"Alpha", QByteArray("@0") + EncodeKeyedPassword("a-pw")},
                        {"Charlie", QByteArray("<")}});
    HookedSecretStore secrets;
    int count = 0;
    ProfileStore store(secrets, count);
    secrets.OnWrite = [&] { store.ReadProfile("Charlie"); };
    QVERIFY(store.LoadProfiles());
    secrets.OnWrite = nullptr;
    QCOMPARE(store.ProfileNames, (QStringList{"Alpha", "Bravo", "Charlie"}));
    const QStringList flags = {fieldsOf(folder, "Alpha").value(2), fieldsOf(folder, "Bravo").value(2),
                               fieldsOf(folder, "Charlie").value(2)};
    QCOMPARE(flags, (QStringList{">", "<", "<"}));
    QCOMPARE(store.ReadProfile("Alpha")->Password, QString("a-pw"));
    QCOMPARE(store.ReadProfile("Bravo")->Password, QString("b-pw"));
    QCOMPARE(store.ReadProfile("Charlie")->Password, QString());
}

void TestProfileStore::addUpdateDelete() {
    TestFolder folder;
    MemorySecretStore secrets;
    secrets.Write(SecretStore::ProxyEntry(), "proxy secret");
    int count = 0;
    ProfileStore store(secrets, count);
    QVERIFY(store.LoadProfiles());
    QString error;
    QVERIFY2(store.AddProfile("Work", "me@work", "pw1", true, &error), qPrintable(error));
    QVERIFY(store.AddProfile("proxy", "p", "profile called like the proxy entry", false));
    QVERIFY(store.AddProfile("Alpha", "a", "", false));
    QCOMPARE(fieldsOf(folder, "Work"), (QStringList{WebMailHost(), "me@work", "<", ""}));
    QCOMPARE(fieldsOf(folder, "Alpha"), (QStringList{WebMailHost(), "a", ">", ""}));
    QCOMPARE(secrets.Read(SecretStore::ProfileEntry("Work")), std::optional<QString>("pw1"));
    QCOMPARE(secrets.Read(SecretStore::ProxyEntry()), std::optional<QString>("proxy secret"));
    QVERIFY(!secrets.Read(SecretStore::ProfileEntry("Alpha")).has_value());
    QCOMPARE(count, 0); // the dialog keeps the count and the list
    QVERIFY(store.ProfileNames.isEmpty());

    // Added records are in the order at once, and the list is sorted at the next start.
    QCOMPARE(store.ReadProfile("Work")->Name, QString("me@work"));
    QVERIFY(store.LoadProfiles());
    QCOMPARE(store.ProfileNames, (QStringList{"Alpha", "Work", "proxy"}));
    QCOMPARE(count, 3);

    QVERIFY2(store.UpdateProfile("Work", "other", "pw2", false, &error), qPrintable(error));
    QCOMPARE(fieldsOf(folder, "Work"), (QStringList{WebMailHost(), "other", ">", "0"}));
    auto work = store.ReadProfile("Work");
    QCOMPARE(work->Password, QString("pw2"));
    QVERIFY(!work->Checked);
    QCOMPARE(work->Server, WebMailHost());

    QVERIFY2(store.DeleteProfile("Work", &error), qPrintable(error));
    QCOMPARE(store.Table().GetField("Profile"), QString("Alpha")); // stands on the first record
    QVERIFY(!store.ReadProfile("Work").has_value());
    QVERIFY(!secrets.Read(SecretStore::ProfileEntry("Work")).has_value());
    QCOMPARE(store.Table().RecordCount(), 2);
    QCOMPARE(QFileInfo(folder.file("enotify.DBF")).size(), 194 + 2 * 173);
    QCOMPARE(secrets.Read(SecretStore::ProxyEntry()), std::optional<QString>("proxy secret"));
    QVERIFY(!store.UpdateProfile("Work", "x", "y", true, &error));
    QVERIFY(!error.isEmpty());
}

void TestProfileStore::descriptionStoredCutAndTrimmed() {
    TestFolder folder;
    MemorySecretStore secrets;
    int count = 0;
    ProfileStore store(secrets, count);
    QVERIFY(store.LoadProfiles());
    const QString long35 = "An account with a long description";
    QVERIFY(store.AddProfile("Home  ", "h", "pw-home", true));
    QVERIFY(store.AddProfile(long35, "l", "pw-long", true));
    QCOMPARE(ProfileStore::StoredDescription("Home  "), QString("Home"));
    QCOMPARE(ProfileStore::StoredDescription(long35), long35.left(30));
    QCOMPARE(ProfileStore::StoredDescription("  x  "), QString("  x"));
    QCOMPARE(secrets.Read(SecretStore::ProfileEntry("Home")), std::optional<QString>("pw-home"));
    QCOMPARE(secrets.Read(SecretStore::ProfileEntry(long35.left(30))), std::optional<QString>("pw-long"));

    QVERIFY(store.LoadProfiles());
    QCOMPARE(store.ProfileNames, (QStringList{long35.left(30), "Home"}));
    QCOMPARE(store.ReadProfile("Home")->Password, QString("pw-home"));
    QCOMPARE(store.ReadProfile("Home  ")->Password, QString("pw-home"));
    QCOMPARE(store.ReadProfile(long35.left(30))->Password, QString("pw-long"));
    QCOMPARE(store.ReadProfile(long35)->Password, QString("pw-long"));
}

void TestProfileStore::lookupsReachTheRightRecord() {
    TestFolder folder;
    writeTable(folder, {{"Mail 2", "<", "second"},
                        {"Mailbox", "<", "box"},
                        {"Work", ">", "w1"},
                        {"Work", "<", "w2"},
                        {"work", "<", "lower"}});
    MemorySecretStore secrets;
    secrets.Write(SecretStore::ProfileEntry("Work"), "shared");
    int count = 0;
    ProfileStore store(secrets, count);
    QVERIFY(store.LoadProfiles());
    QCOMPARE(store.ProfileNames, (QStringList{"Mail 2", "Mailbox", "Work", "Work", "work"}));

    // "Mail" is only the beginning of other descriptions.
    QVERIFY(!store.ReadProfile("Mail").has_value());
    QVERIFY(!store.UpdateProfile("Mail", "x", "y", true));
    QCOMPARE(store.ReadProfile("Mail 2")->Name, QString("second"));
    QVERIFY(store.AddProfile("Mail", "first", "", true));
    QCOMPARE(store.ReadProfile("Mail")->Name, QString("first"));
    QCOMPARE(store.ReadProfile("work")->Name, QString("lower"));

    // Equal descriptions: every lookup reaches the first in the order.
    QCOMPARE(store.ReadProfile("Work")->Name, QString("w1"));
    QVERIFY(store.DeleteProfile("Work"));
    QCOMPARE(store.ReadProfile("Work")->Name, QString("w2"));
    QCOMPARE(secrets.Read(SecretStore::ProfileEntry("Work")), std::optional<QString>("shared"));
    QVERIFY(store.DeleteProfile("Work"));
    QVERIFY(!store.ReadProfile("Work").has_value());
    QVERIFY(!secrets.Read(SecretStore::ProfileEntry("Work")).has_value());
}

void TestProfileStore::loadFailures_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("table name taken by a folder") << "folder";
    QTest::newRow("not a table") << "garbage";
    QTest::newRow("program folder missing") << "nofolder";
}

void TestProfileStore::loadFailures() {
    QFETCH(QString, kind);
    TestFolder folder;
    if (kind == "folder") {
        QVERIFY(QDir(folder.path()).mkdir("enotify.DBF"));
    } else if (kind == "garbage") {
        QFile f(folder.file("Enotify.dbf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a dBase table at all, just text\n");
    } else {
        OverrideProgramFolder(folder.file("gone"));
    }
    MemorySecretStore secrets;
    int count = 0;
    ProfileStore store(secrets, count);
    QString error;
    QVERIFY(!store.LoadProfiles(&error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!store.IsOpen());
    QCOMPARE(count, 0);
    QVERIFY(store.ProfileNames.isEmpty());
    QVERIFY(!store.AddProfile("New", "n", "p", true, &error));
}

void TestProfileStore::secretStoreFailureReported() {
    TestFolder folder;
    MemorySecretStore secrets;
    int count = 0;
    ProfileStore store(secrets, count);
    QVERIFY(store.LoadProfiles());
    secrets.FailAll = true;
    QString error;
    QVERIFY(!store.AddProfile("Work", "me", "pw", true, &error));
    QVERIFY(error.contains("Work"));
    // The record is there; only its password is missing.
    QVERIFY(store.ReadProfile("Work").has_value());
    QCOMPARE(store.ReadProfile("Work")->Password, QString());
}

QTEST_GUILESS_MAIN(TestProfileStore)
#include "test_profilestore.moc"
