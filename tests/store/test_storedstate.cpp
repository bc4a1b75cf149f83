// SPDX-License-Identifier: MIT
#include "core/CheckSchedule.h"
#include "core/Config.h"
#include "store/ProfileStore.h"
#include "store/Settings.h"
#include "store/StoredState.h"
#include "tests/support/Fakes.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestFolder.h"

#include <QDir>
#include <QtTest>

#include <memory>

namespace {

// The system's dial-up entries, and what the start asked of them.
class FakeDialUpEntries : public DialUpEntries {
public:
    QStringList dialUpEntries() override {
        ++listings;
        return entries;
    }
    // Each call is appended, so a test sees both the name passed on and that it came just once; an
    // empty list means no call was made.
    void setService(const QString& name) override { services << name; }

    QStringList entries;
    int listings = 0;
    QStringList services;
};

// A start and an end of the program over one folder, with no window.
struct StoredStateRig {
    // The schedule is built on the rig's own options before anything is loaded, and the tests
    // expect it to follow values that start() loads later.
    StoredStateRig() : schedule(options) {}
    void start() {
        // Reset a previous object before calling this again: the assignment destroys the old one
        // only after the new one is built, and the old destructor may save.
        stored = std::make_unique<StoredState>(options, profiles, secrets, dialUp, schedule, messages);
        stored->load();
    }

    TestFolder folder;
    FakeSecretStore secrets;
    FakeDialUpEntries dialUp;
    FakeMessages messages;
    Options options;
    CheckSchedule schedule;
    ProfileStore profiles{secrets};
    // Declared last so that it is destroyed first: its destructor may save, and the folder,
    // options and profiles above must still exist then.
    std::unique_ptr<StoredState> stored;
};

} // namespace

class TestStoredState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void load_data();
    void load();
    void unwritableSettingsStopLoading();
    void unreadableTableStopsAfterTheOptions();
    void endSavesOnce();
    void closeWithoutSavingWritesNothing();
};

// Qt Test runs load() once for each row here. RAS counts entries from one, with 0 for none: RAS=2
// with Modem and Office ISDN selects Office ISDN.
void TestStoredState::load_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("listings");
    QTest::addColumn<QStringList>("services");
    QTest::addColumn<int>("selected");
    const QStringList twoEntries = {"Modem", "Office ISDN"};
    QTest::newRow("no entry named: the list is not asked for")
        << QByteArray("[Options]\nRAS=0\n") << twoEntries << 0 << QStringList() << 0;
    QTest::newRow("entry named") << QByteArray("[Options]\nRAS=2\n") << twoEntries << 1
                                 << QStringList{"Office ISDN"} << 2;
    // With two entries, 3 is past the end, so the selection falls back to 0 and no service is set,
    // though the list was asked for once.
    QTest::newRow("entry gone: none for this run")
        << QByteArray("[Options]\nRAS=3\n") << twoEntries << 1 << QStringList() << 0;
    QTest::newRow("no entries at all")
        << QByteArray("[Options]\nRAS=1\n") << QStringList() << 1 << QStringList() << 0;
    QTest::newRow("first run") << QByteArray() << twoEntries << 0 << QStringList() << 0;
}

void TestStoredState::load() {
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, entries);
    StoredStateRig rig;
    // The first-run row leaves the file missing rather than writing an empty one.
    if (!settings.isEmpty())
        writeAll(settingsPath(), settings);
    rig.dialUp.entries = entries;
    rig.start();
    QVERIFY2(rig.messages.errors.isEmpty(), qPrintable(rig.messages.errors.join('\n')));
    QVERIFY(rig.stored->loaded().optionsLoaded);
    QVERIFY(rig.stored->loaded().profilesLoaded);
    QVERIFY(rig.profiles.isOpen());
    // QTEST compares with the named column of the current row.
    QTEST(rig.dialUp.listings, "listings");
    QTEST(rig.dialUp.services, "services");
    QTEST(rig.options.selectedDialUpEntry, "selected");
    // No row sets Time, so this is the interval for a missing key: 10 minutes, 600000 in
    // milliseconds.
    QCOMPARE(rig.schedule.interval(), 10 * 60000);
    QVERIFY(rig.schedule.isActive());
}

void TestStoredState::unwritableSettingsStopLoading() {
    StoredStateRig rig;
    rig.dialUp.entries = {"Modem"};
    // Differs from the default, so the comparison with Options{} below shows that the failed load
    // put the defaults back.
    rig.options.checkIntervalMinutes = 99;
    {
        const FileSizeLimit limit(8); // the first-run file cannot be written
        rig.start();
    }
    QCOMPARE(rig.messages.errors, QStringList{"Unable to write to " + settingsPath()});
    QVERIFY(!rig.stored->loaded().optionsLoaded);
    QVERIFY(!rig.stored->loaded().profilesLoaded);
    QCOMPARE(rig.options, Options{});
    QCOMPARE(rig.dialUp.listings, 0);
    QVERIFY(!rig.schedule.isActive());
    QVERIFY(!rig.profiles.isOpen());
    // The end of the first check still waits a whole interval of the values
    // for missing keys before the next one, not none at all.
    rig.schedule.resume();
    QVERIFY(rig.schedule.isActive());
    QCOMPARE(rig.schedule.interval(), Options{}.checkIntervalMinutes * 60000);
}

void TestStoredState::unreadableTableStopsAfterTheOptions() {
    StoredStateRig rig;
    rig.dialUp.entries = {"Modem"};
    writeAll(settingsPath(), "[Options]\nTime=7\nRAS=1\n");
    // A folder under the table's file name keeps it from being opened as a file, while the
    // settings beside it stay readable.
    QVERIFY(QDir(rig.folder.path()).mkdir(TableFileName));
    rig.start();
    QCOMPARE(rig.messages.errors.size(), 1);
    QVERIFY(rig.stored->loaded().optionsLoaded);
    QVERIFY(!rig.stored->loaded().profilesLoaded);
    // The failed table does not hold back what depends on the options alone: the service is set
    // and the schedule runs at 7 minutes.
    QCOMPARE(rig.dialUp.services, QStringList{"Modem"});
    QCOMPARE(rig.schedule.interval(), 7 * 60000);
    QVERIFY(rig.schedule.isActive());
}

void TestStoredState::endSavesOnce() {
    StoredStateRig rig;
    rig.start();
    rig.options.checkIntervalMinutes = 25;
    rig.stored->finish();
    QVERIFY(!rig.profiles.isOpen());
    // The line breaks on both sides make this match the whole line, so Time=250 would not pass.
    QVERIFY(readAll(settingsPath()).contains("\nTime=25\n"));
    // A value that differs from the saved one, so a second save by finish() or the destructor
    // would show in the file.
    rig.options.checkIntervalMinutes = 30;
    rig.stored->finish();
    rig.stored.reset(); // the destructor saves only when the end did not
    QVERIFY(readAll(settingsPath()).contains("\nTime=25\n"));
    QVERIFY(rig.messages.errors.isEmpty());

    // Without the end sequence, the destructor saves.
    rig.start();
    rig.options.checkIntervalMinutes = 40;
    rig.stored.reset();
    QVERIFY(readAll(settingsPath()).contains("\nTime=40\n"));
}

void TestStoredState::closeWithoutSavingWritesNothing() {
    StoredStateRig rig;
    rig.start();
    // Taken after the start, since a first run writes the settings file itself.
    const QByteArray before = readAll(settingsPath());
    rig.options.checkIntervalMinutes = 25;
    rig.stored->closeWithoutSaving();
    QVERIFY(!rig.profiles.isOpen());
    rig.stored.reset();
    QCOMPARE(readAll(settingsPath()), before);
    QVERIFY(rig.messages.errors.isEmpty());
}

QTEST_GUILESS_MAIN(TestStoredState)
#include "test_storedstate.moc"
