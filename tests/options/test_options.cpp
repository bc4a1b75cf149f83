// SPDX-License-Identifier: MIT
// The options dialog driven through its own widgets, over the real profile
// table and settings file in a temporary folder.
#include "OptionsRig.h"

#include "Config.h"
#include "FileSizeLimit.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTabBar>
#include <QTabWidget>

using State = OptionsDialog::ProfileState;
Q_DECLARE_METATYPE(OptionsDialog::ProfileState)

namespace {

const QList<SeedProfile> TwoProfiles{{"Alpha", "alice", "apass", true}, {"Bravo", "bob", "bpass", false}};

// Enabled state of the profile part: ComboBox1, Edit3 shown, Edit1, Edit2,
// CheckBox2, New, Save, Cancel, Delete.
QString ProfileControls(const OptionsRig& rig) {
    QString flags;
    for (const char* name :
         {"ComboBox1", "Edit3", "Edit1", "Edit2", "CheckBox2", "Button1", "Button2", "Button3", "Button4"}) {
        const QWidget* w = rig.W(name);
        const bool on = qstrcmp(name, "Edit3") == 0 ? !w->isHidden() : w->isEnabled();
        flags += on ? QLatin1Char('1') : QLatin1Char('0');
    }
    return flags;
}

const QString NoProfilesLook = "000001000";
const QString BrowsingLook = "101111001";
const QString EditedLook = "101111111";
const QString AddingLook = "011110110";

void Act(OptionsRig& rig, const QString& action) {
    if (action == "new")
        rig.Click("Button1");
    else if (action == "save")
        rig.Click("Button2");
    else if (action == "cancel")
        rig.Click("Button3");
    else if (action == "delete")
        rig.Click("Button4");
    else if (action == "key1")
        rig.Type("Edit1", "x");
    else if (action == "key2")
        rig.Type("Edit2", "x");
    else if (action == "tick2")
        rig.Click("CheckBox2");
    else if (action == "choose1")
        QVERIFY(rig.Choose("ComboBox1", 1));
    else if (action == "close")
        rig.Close();
    else if (action == "show")
        rig.Show();
    else
        QFAIL(qPrintable("unknown action " + action));
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteSettings(const QString& path, const QByteArray& lines) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Options]\n" + lines);
}

} // namespace

class TestOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstShow();
    void stateTable_data();
    void stateTable();
    void accountNumbering();
    void typingThenChoosingAnotherProfile();
    void cancelRestoresStoredValues();
    void deleteOnlyProfile();
    void descriptionRefused_data();
    void descriptionRefused();
    void newRefusedAtSlotLimit();
    void storeFailures_data();
    void storeFailures();
    void connectionChoice_data();
    void connectionChoice();
    void connectionAtCreation_data();
    void connectionAtCreation();
    void hangUpBoxes_data();
    void hangUpBoxes();
    void timerArmedOnlyAtCreationAndClose();
    void intervalText_data();
    void intervalText();
    void optionGroupsFollowTheirBox();
    void browseAndPlay_data();
    void browseAndPlay();
    void loadOptionsFailureStopsLoading();
    void loadProfilesFailureStopsLoading();
    void accessibleNames_data();
    void accessibleNames();
    void passwordsNotExposed();
    void roundTripThroughProgramEnd();
    void endSequenceSavesOnce();
};

void TestOptions::firstShow() {
    OptionsRig rig;
    OptionsDialog& form = rig.Open();
    QCOMPARE(form.windowTitle(), QString("Options for Orlavin E-Mail Notify"));
    QCOMPARE(form.size(), QSize(366, 327));
    auto* tabs = form.findChild<QTabWidget*>("PageControl1");
    QVERIFY(tabs);
    QCOMPARE(tabs->tabText(tabs->currentIndex()), QString("Mail Server Setting"));
    QCOMPARE(tabs->tabText(1), QString("Dial-Up / Spam Filter"));
    QCOMPARE(tabs->tabBar()->tabRect(0).size(), QSize(180, 20));
    QCOMPARE(rig.W<QLineEdit>("Edit2")->maxLength(), 18);
    QCOMPARE(rig.W<QLineEdit>("Edit2")->echoMode(), QLineEdit::Password);
    QCOMPARE(rig.W<QLineEdit>("Edit8")->echoMode(), QLineEdit::Password);
    QCOMPARE(rig.W<QSpinBox>("SpinEdit1")->minimum(), 1);
    QCOMPARE(rig.W<QSpinBox>("SpinEdit1")->maximum(), 1440);
    QCOMPARE(rig.W<QSpinBox>("SpinEdit1")->value(), 10);
    QCOMPARE(FileOpenDialog::NameFilters(form.OpenDialog2().Filter), QString("Wave File (*.wav)"));
    QVERIFY(rig.messages.Errors.isEmpty());
}

void TestOptions::stateTable_data() {
    QTest::addColumn<int>("profiles");
    QTest::addColumn<QString>("actions");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("controls");
    QTest::addColumn<int>("count");

    QTest::newRow("created, no profiles") << 0 << "" << State::NoProfiles << NoProfilesLook << 0;
    QTest::newRow("created, profiles") << 2 << "" << State::Browsing << BrowsingLook << 2;
    QTest::newRow("NoProfiles, New") << 0 << "new" << State::Adding << AddingLook << 1;
    QTest::newRow("Browsing, New") << 2 << "new" << State::Adding << AddingLook << 3;
    QTest::newRow("Edited, New") << 2 << "key1,new" << State::Adding << AddingLook << 3;
    QTest::newRow("key in Edit1") << 2 << "key1" << State::Edited << EditedLook << 2;
    QTest::newRow("key in Edit2") << 2 << "key2" << State::Edited << EditedLook << 2;
    QTest::newRow("user changes CheckBox2") << 2 << "tick2" << State::Edited << EditedLook << 2;
    QTest::newRow("Browsing, other profile") << 2 << "choose1" << State::Browsing << BrowsingLook << 2;
    QTest::newRow("Edited, other profile") << 2 << "key1,choose1" << State::Edited << EditedLook << 2;
    QTest::newRow("Edited, Save") << 2 << "key1,save" << State::Browsing << BrowsingLook << 2;
    QTest::newRow("Edited, Cancel") << 2 << "key1,cancel" << State::Browsing << BrowsingLook << 2;
    QTest::newRow("Browsing, Delete, some left") << 2 << "delete" << State::Browsing << BrowsingLook << 1;
    QTest::newRow("Edited, Delete, some left") << 2 << "key1,delete" << State::Edited << EditedLook << 1;
    QTest::newRow("Browsing, Delete the last") << 1 << "delete" << State::NoProfiles << NoProfilesLook << 0;
    QTest::newRow("Edited, Delete the last")
        << 1 << "key2,delete" << State::NoProfiles << NoProfilesLook << 0;
    QTest::newRow("Adding, Save") << 0 << "new,save" << State::Browsing << BrowsingLook << 1;
    QTest::newRow("Adding, Cancel, profiles") << 2 << "new,cancel" << State::Browsing << BrowsingLook << 2;
    QTest::newRow("Adding, Cancel, none") << 0 << "new,cancel" << State::NoProfiles << NoProfilesLook << 0;
    QTest::newRow("Edited, shown again") << 2 << "key1,close,show" << State::Browsing << BrowsingLook << 2;
    QTest::newRow("Adding, shown again") << 2 << "new,close,show" << State::Adding << "011110000" << 3;
    QTest::newRow("Adding, shown again, key")
        << 2 << "new,close,show,key2" << State::Adding << AddingLook << 3;
    QTest::newRow("Adding, shown again, CheckBox2")
        << 0 << "new,close,show,tick2" << State::Adding << AddingLook << 1;
    QTest::newRow("Adding across close, Save")
        << 0 << "new,close,show,key1,save" << State::Browsing << BrowsingLook << 1;
}

void TestOptions::stateTable() {
    QFETCH(int, profiles);
    QFETCH(QString, actions);
    OptionsRig rig;
    QVERIFY(rig.Seed(TwoProfiles.mid(0, profiles)));
    rig.Open();
    for (const QString& action : actions.split(',', Qt::SkipEmptyParts)) {
        Act(rig, action);
        if (QTest::currentTestFailed())
            return;
    }
    QTEST(rig.form->State(), "state");
    QTEST(ProfileControls(rig), "controls");
    QTEST(rig.state.ProfileCount, "count");
    QCOMPARE(rig.form->Profiles().ProfileNames.size(),
             rig.state.ProfileCount - (rig.form->State() == State::Adding));
    QVERIFY(rig.messages.Errors.isEmpty());
}

void TestOptions::accountNumbering() {
    {
        OptionsRig rig;
        rig.Open();
        rig.Click("Button1");
        QCOMPARE(rig.Text("Edit3"), QString("My Account1"));
        rig.Click("Button2");
        rig.Click("Button1");
        QCOMPARE(rig.Text("Edit3"), QString("My Account2"));
        rig.Click("Button2");
        QCOMPARE(rig.form->Profiles().ProfileNames, QStringList({"My Account1", "My Account2"}));
        QCOMPARE(rig.W<QComboBox>("ComboBox1")->currentText(), QString("My Account2"));
        QCOMPARE(rig.W<QComboBox>("ComboBox1")->count(), 2);
    }
    OptionsRig rig;
    QVERIFY(rig.Seed({{"Alpha", "a", "1"}, {"Bravo", "b", "2"}, {"My Account3", "c", "3"}}));
    rig.Open();
    rig.Click("Button1");
    QCOMPARE(rig.Text("Edit3"), QString("My Account4"));
    rig.Click("Button3");
    rig.Click("Button4"); // deletes the first, Alpha
    rig.Click("Button1");
    QCOMPARE(rig.Text("Edit3"), QString("My Account3"));
    // That description is taken: saving it is refused and nothing is stored.
    rig.Click("Button2");
    QCOMPARE(rig.messages.Errors.size(), 1);
    QCOMPARE(rig.form->State(), State::Adding);
    QCOMPARE(rig.form->Profiles().ProfileNames, QStringList({"Bravo", "My Account3"}));
    QCOMPARE(rig.form->Profiles().ReadProfile("My Account3")->Name, QString("c"));
}

void TestOptions::typingThenChoosingAnotherProfile() {
    OptionsRig rig;
    QVERIFY(rig.Seed(TwoProfiles));
    rig.Open();
    QCOMPARE(rig.Text("Edit1"), QString("alice"));
    rig.Type("Edit1", "mallory");
    QVERIFY(rig.Choose("ComboBox1", 1));
    QCOMPARE(rig.Text("Edit1"), QString("bob"));
    QCOMPARE(rig.Text("Edit2"), QString("bpass"));
    QVERIFY(!rig.Ticked("CheckBox2"));
    QVERIFY(rig.Enabled("Button2"));
    QVERIFY(rig.Enabled("Button3"));
    rig.Click("Button2");
    const auto bravo = rig.form->Profiles().ReadProfile("Bravo");
    QVERIFY(bravo);
    QCOMPARE(bravo->Name, QString("bob"));
    QCOMPARE(bravo->Password, QString("bpass"));
    QVERIFY(!bravo->Checked);
    QCOMPARE(rig.form->Profiles().ReadProfile("Alpha")->Name, QString("alice"));
}

void TestOptions::cancelRestoresStoredValues() {
    OptionsRig rig;
    QVERIFY(rig.Seed(TwoProfiles));
    rig.Open();
    rig.Type("Edit1", "changed");
    rig.Type("Edit2", "other");
    rig.Click("CheckBox2");
    QVERIFY(!rig.Ticked("CheckBox2"));
    rig.Click("Button3");
    QCOMPARE(rig.Text("Edit1"), QString("alice"));
    QCOMPARE(rig.Text("Edit2"), QString("apass"));
    QVERIFY(rig.Ticked("CheckBox2"));
    QCOMPARE(rig.form->State(), State::Browsing);
    QCOMPARE(rig.form->Profiles().ReadProfile("Alpha")->Name, QString("alice"));
}

void TestOptions::deleteOnlyProfile() {
    OptionsRig rig;
    QVERIFY(rig.Seed({{"Only", "olga", "opass", true}}));
    rig.Open();
    rig.Click("Button4");
    QCOMPARE(ProfileControls(rig), NoProfilesLook);
    QCOMPARE(rig.Text("Edit1"), QString());
    QCOMPARE(rig.Text("Edit2"), QString());
    QCOMPARE(rig.W<QComboBox>("ComboBox1")->currentText(), QString());
    QCOMPARE(rig.state.ProfileCount, 0);
    QVERIFY(rig.form->Profiles().ProfileNames.isEmpty());
    QVERIFY(!rig.form->Profiles().ReadProfile("Only"));
    QVERIFY(!rig.secrets.Read(SecretStore::ProfileEntry("Only")));
}

void TestOptions::descriptionRefused_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("refused");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("only spaces") << "   " << true;
    QTest::newRow("31 characters") << QString(31, 'd') << true;
    QTest::newRow("30 characters") << QString(30, 'd') << false;
    QTest::newRow("equal to an existing one") << "Alpha" << true;
    QTest::newRow("existing one with a trailing space") << "Alpha " << true;
    QTest::newRow("other letter case") << "alpha" << false;
    QTest::newRow("beginning of an existing one") << "Alp" << false;
    QTest::newRow("dot") << "." << true;
    QTest::newRow("dot dot") << ".." << true;
    QTest::newRow("slash") << "../etc/passwd" << true;
    QTest::newRow("control character") << "tab\there" << true;
    QTest::newRow("settings file") << "tarvold.ini" << true;
    QTest::newRow("profile table") << "ENOTIFY.DBF" << true;
    QTest::newRow("index") << "enotify.cdx" << true;
    QTest::newRow("scratch file") << "temp.html" << true;
    QTest::newRow("delete answer") << "Temp2.html" << true;
}

void TestOptions::descriptionRefused() {
    QFETCH(QString, description);
    QFETCH(bool, refused);
    OptionsRig rig;
    QVERIFY(rig.Seed({{"Alpha", "alice", "apass", true}}));
    const QStringList filesBefore = QDir(rig.folder.path()).entryList(QDir::Files);
    rig.Open();
    rig.Click("Button1");
    rig.W<QLineEdit>("Edit3")->setText(description);
    rig.Type("Edit1", "login");
    rig.Type("Edit2", "secret");
    rig.Click("Button2");
    if (!refused) {
        QVERIFY(rig.messages.Errors.isEmpty());
        QCOMPARE(rig.form->State(), State::Browsing);
        QCOMPARE(rig.form->Profiles().ProfileNames.size(), 2);
        return;
    }
    QCOMPARE(rig.messages.Errors.size(), 1);
    QVERIFY(!rig.messages.Errors.first().isEmpty());
    QCOMPARE(rig.form->State(), State::Adding);
    QCOMPARE(rig.form->Profiles().ProfileNames, QStringList{"Alpha"});
    QCOMPARE(rig.state.ProfileCount, 2); // still counting the one being entered
    QCOMPARE(rig.secrets.Entries().size(), std::size_t{1});
    rig.Click("Button3");
    QCOMPARE(rig.state.ProfileCount, 1);
    rig.form.reset();
    // The table still holds the one profile only, and no file came from the name.
    int count = 0;
    ProfileStore store(rig.secrets, count);
    QVERIFY(store.LoadProfiles());
    QCOMPARE(store.ProfileNames, QStringList{"Alpha"});
    QStringList filesAfter = QDir(rig.folder.path()).entryList(QDir::Files);
    filesAfter.removeAll(SettingsFileName);
    QStringList expected = filesBefore;
    expected.removeAll(SettingsFileName);
    QCOMPARE(filesAfter, expected);
}

void TestOptions::newRefusedAtSlotLimit() {
    OptionsRig rig;
    QVERIFY(rig.SeedNumbered(MaxClientSlots - 1));
    rig.Open();
    rig.Click("Button1");
    rig.Click("Button2");
    QVERIFY(rig.messages.Errors.isEmpty());
    QCOMPARE(rig.state.ProfileCount, MaxClientSlots);
    rig.Click("Button1");
    QCOMPARE(rig.messages.Errors.size(), 1);
    QCOMPARE(rig.state.ProfileCount, MaxClientSlots);
    QCOMPARE(rig.form->State(), State::Browsing);
    QVERIFY(rig.W("Edit3")->isHidden());
}

void TestOptions::storeFailures_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<State>("state");
    QTest::addColumn<QStringList>("names");
    const QStringList both{"Alpha", "Bravo"};
    QTest::newRow("add, table not written") << "add"
                                            << "table" << State::Adding << both;
    // The record is in the table, only its password is not: it is listed, so that
    // saving again cannot add it twice.
    QTest::newRow("add, password not stored")
        << "add"
        << "secrets" << State::Browsing << QStringList{"Alpha", "Bravo", "Charlie"};
    QTest::newRow("update, table not written") << "update"
                                               << "table" << State::Edited << both;
    QTest::newRow("update, password not stored") << "update"
                                                 << "secrets" << State::Edited << both;
    QTest::newRow("delete, table not written") << "delete"
                                               << "table" << State::Browsing << both;
    // The record left the table: it leaves the list too, or the check would look for it.
    QTest::newRow("delete, password not removed") << "delete"
                                                  << "secrets" << State::Browsing << QStringList{"Bravo"};
}

void TestOptions::storeFailures() {
    QFETCH(QString, action);
    QFETCH(QString, failing);
    QFETCH(QStringList, names);
    OptionsRig rig;
    QVERIFY(rig.Seed(TwoProfiles));
    rig.Open();
    if (action == "add") {
        rig.Click("Button1");
        rig.Type("Edit3", "Charlie");
        rig.Type("Edit1", "carl");
        rig.Type("Edit2", "cpass");
    } else if (action == "update") {
        rig.Type("Edit1", "changed");
    }
    {
        std::optional<FileSizeLimit> limit;
        if (failing == "table")
            limit.emplace(100);
        rig.secrets.FailAll = failing == "secrets";
        rig.Click(action == "delete" ? "Button4" : "Button2");
        rig.secrets.FailAll = false;
    }
    QCOMPARE(rig.messages.Errors.size(), 1);
    QTEST(rig.form->State(), "state");
    QCOMPARE(rig.form->Profiles().ProfileNames, names);
    QCOMPARE(rig.W<QComboBox>("ComboBox1")->count(), names.size());
    QCOMPARE(rig.state.ProfileCount, names.size() + (rig.form->State() == State::Adding));

    rig.form.reset();
    int count = 0;
    ProfileStore table(rig.secrets, count);
    QVERIFY(table.LoadProfiles());
    QCOMPARE(table.ProfileNames, names);
}

void TestOptions::connectionChoice_data() {
    QTest::addColumn<QString>("actions");
    QTest::addColumn<bool>("internet");
    QTest::addColumn<int>("ras");
    QTest::addColumn<int>("selection");
    QTest::addColumn<QString>("service");
    QTest::newRow("entry chosen") << "2" << false << 2 << 2 << "Office ISDN";
    QTest::newRow("None chosen after an entry") << "1,0" << true << 1 << 0 << "Modem";
    QTest::newRow("closed with None") << "close" << true << 0 << 0 << "";
    QTest::newRow("closed with an entry") << "1,close" << false << 1 << 1 << "Modem";
    // The link refuses a new entry while it knows a connection to be up.
    QTest::newRow("entry chosen while the link is up") << "up,2" << false << 2 << 2 << "";
}

void TestOptions::connectionChoice() {
    QFETCH(QString, actions);
    OptionsRig rig({"Modem", "Office ISDN"});
    rig.Open();
    QVERIFY(rig.Ticked("Checkbox7"));
    QCOMPARE(rig.W<QComboBox>("ComboBox3")->currentText(), QString("None"));
    QVERIFY(rig.Enabled("ComboBox3"));
    QCOMPARE(rig.W<QTabWidget>("PageControl1")->count(), 2);
    rig.W<QTabWidget>("PageControl1")->setCurrentIndex(1);
    for (const QString& action : actions.split(',')) {
        if (action == "close")
            rig.Close();
        else if (action == "up")
            rig.link->DialUpConnect(); // nothing to dial: the link counts as up
        else
            QVERIFY(rig.Choose("ComboBox3", action.toInt()));
    }
    const Options& o = rig.form->Opts();
    QTEST(o.Internet, "internet");
    QTEST(o.RAS, "ras");
    QTEST(o.RASSelection, "selection");
    QTEST(rig.link->Service(), "service");
    QCOMPARE(rig.Ticked("Checkbox6"), o.Internet);
    QCOMPARE(rig.Ticked("Checkbox7"), !o.Internet);
    for (const char* name : {"Label3D14", "ComboBox3", "CheckBox17", "CheckBox19", "CheckBox20"})
        QCOMPARE(rig.Enabled(name), !o.Internet);
    if (actions.startsWith("up")) {
        QVERIFY(!rig.messages.Errors.isEmpty());
        for (const QString& error : rig.messages.Errors)
            QCOMPARE(error, QString("This property can be set only before\nestablishing the connection"));
    } else
        QVERIFY(rig.messages.Errors.isEmpty());
}

void TestOptions::connectionAtCreation_data() {
    QTest::addColumn<bool>("dialUpPresent");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("selection");
    QTest::addColumn<QString>("service");
    QTest::addColumn<bool>("dialUp");
    QTest::newRow("None") << true << QByteArray("RAS=0\nInternet=false\n") << 3 << "None" << 0 << "" << true;
    QTest::newRow("second entry") << true << QByteArray("RAS=2\nInternet=false\n") << 3 << "Office ISDN" << 2
                                  << "Office ISDN" << true;
    QTest::newRow("entry gone") << true << QByteArray("RAS=5\nInternet=false\n") << 3 << "None" << 0 << ""
                                << true;
    QTest::newRow("dedicated") << true << QByteArray("RAS=1\nInternet=true\n") << 3 << "Modem" << 1 << "Modem"
                               << false;
    QTest::newRow("no dial-up networking")
        << false << QByteArray("RAS=1\nInternet=false\n") << 1 << "None" << 0 << "" << true;
}

void TestOptions::connectionAtCreation() {
    QFETCH(bool, dialUpPresent);
    QFETCH(QByteArray, settings);
    OptionsRig rig({"Modem", "Office ISDN"}, dialUpPresent);
    WriteSettings(rig.folder.file(SettingsFileName), settings);
    rig.Open();
    const auto* combo = rig.W<QComboBox>("ComboBox3");
    QTEST(int(combo->count()), "entries");
    QCOMPARE(combo->itemText(0), QString("None"));
    QTEST(combo->currentText(), "shown");
    QTEST(rig.form->Opts().RASSelection, "selection");
    QTEST(rig.link->Service(), "service");
    QFETCH(bool, dialUp);
    QCOMPARE(rig.Ticked("Checkbox7"), dialUp);
    QCOMPARE(rig.Enabled("ComboBox3"), dialUp);
    QCOMPARE(rig.Enabled("Label3D14"), dialUp);
    QVERIFY(rig.messages.Errors.isEmpty());
}

void TestOptions::hangUpBoxes_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<bool>("noHangup");
    QTest::addColumn<bool>("hangup");
    QTest::newRow("force clears don't") << QByteArray("NoHangup=true\n") << "CheckBox19" << false << true;
    QTest::newRow("don't clears force") << QByteArray("Hangup=true\n") << "CheckBox17" << true << false;
    QTest::newRow("both may be clear") << QByteArray("Hangup=true\n") << "CheckBox19" << false << false;
}

void TestOptions::hangUpBoxes() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, clicked);
    OptionsRig rig;
    WriteSettings(rig.folder.file(SettingsFileName), "Internet=false\n" + settings);
    rig.Open();
    rig.Click(qPrintable(clicked));
    QTEST(rig.Ticked("CheckBox17"), "noHangup");
    QTEST(rig.Ticked("CheckBox19"), "hangup");
    QTEST(rig.form->Opts().NoHangup, "noHangup");
    QTEST(rig.form->Opts().Hangup, "hangup");
}

void TestOptions::timerArmedOnlyAtCreationAndClose() {
    OptionsRig rig;
    rig.Open();
    QCOMPARE(rig.timer1.interval(), 600000);
    QVERIFY(rig.timer1.isActive());
    rig.Type("SpinEdit1", "1440");
    QCOMPARE(rig.form->Opts().Time, 1440);   // the option changes at once ...
    QCOMPARE(rig.timer1.interval(), 600000); // ... the timer only when the dialog closes
    rig.Close();
    QCOMPARE(rig.timer1.interval(), 86400000);
    QVERIFY(rig.timer1.isActive());

    rig.Show();
    rig.Click("CheckBox1");
    QVERIFY(!rig.form->Opts().AutoCheck);
    QVERIFY(!rig.Enabled("SpinEdit1"));
    QVERIFY(rig.timer1.isActive());
    rig.Close();
    QVERIFY(!rig.timer1.isActive());
    QVERIFY(!rig.form->isVisible());
}

void TestOptions::intervalText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("time");
    QTest::addColumn<int>("shownAfterLeaving");
    QTest::newRow("number") << "25" << 25 << 25;
    QTest::newRow("nothing") << "" << 1 << 1;
    QTest::newRow("zero") << "0" << 1 << 1;
}

void TestOptions::intervalText() {
    QFETCH(QString, typed);
    OptionsRig rig;
    rig.Open();
    rig.Type("SpinEdit1", typed);
    QTEST(rig.form->Opts().Time, "time");
    auto* spin = rig.W<QSpinBox>("SpinEdit1");
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(spin, &leave);
    QTEST(spin->value(), "shownAfterLeaving");
    QCOMPARE(rig.form->Opts().Time, spin->value());
}

void TestOptions::optionGroupsFollowTheirBox() {
    OptionsRig rig;
    rig.Open();
    const QList<const char*> proxy{"Edit4", "Edit6", "Edit7", "Edit8"};
    const QList<const char*> sound{"Edit5", "Button7", "Button8", "CheckBox11"};
    for (const char* name : proxy + sound)
        QVERIFY2(!rig.Enabled(name), name);
    rig.Click("CheckBox4");
    rig.Click("CheckBox3");
    for (const char* name : proxy + sound)
        QVERIFY2(rig.Enabled(name), name);
    QVERIFY(rig.form->Opts().ProxyCheck);
    QVERIFY(rig.form->Opts().PlayCheck);
    rig.Click("CheckBox4");
    for (const char* name : proxy)
        QVERIFY2(!rig.Enabled(name), name);
    QVERIFY(!rig.form->Opts().ProxyCheck);
}

void TestOptions::browseAndPlay_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("looping");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("played");
    QTest::newRow("browse, picked") << "/old.wav"
                                    << "pick" << false << "/x.wav" << QStringList();
    QTest::newRow("browse, cancelled") << "/old.wav"
                                       << "cancel" << false << "/old.wav" << QStringList();
    QTest::newRow("play") << "/old.wav"
                          << "play" << false << "/old.wav" << QStringList{"PlayFile(/old.wav,0)"};
    QTest::newRow("play while a sound loops")
        << "/old.wav"
        << "play" << true << "/old.wav" << QStringList{"PlayFile(/old.wav,1)"};
    QTest::newRow("play, no file") << ""
                                   << "play" << false << "" << QStringList();
}

void TestOptions::browseAndPlay() {
    QFETCH(QString, before);
    QFETCH(QString, action);
    QFETCH(bool, looping);
    OptionsRig rig;
    rig.Open();
    rig.Click("CheckBox3");
    rig.W<QLineEdit>("Edit5")->setText(before);
    rig.sound.Loop = looping;
    if (action == "pick")
        rig.form->OpenDialog2().AnswerNext(QString("/x.wav"));
    else if (action == "cancel")
        rig.form->OpenDialog2().AnswerNext(std::nullopt);
    rig.Click(action == "play" ? "Button8" : "Button7");
    QTEST(rig.Text("Edit5"), "after");
    QTEST(rig.form->Opts().Playfile, "after");
    QTEST(rig.sound.Calls, "played");
    QVERIFY(!rig.soundPlaying);
    QCOMPARE(rig.form->OpenDialog2().ExecuteCount(), action == "play" ? 0 : 1);
}

void TestOptions::loadOptionsFailureStopsLoading() {
    OptionsRig rig({"Modem"});
    QVERIFY(rig.Seed(TwoProfiles));
    const QString nowhere = "/proc/orlntf-no-such-folder";
    OverrideProgramFolder(nowhere);
    rig.Open();
    QCOMPARE(rig.messages.Errors, QStringList{"Unable to write to " + nowhere + "/" + SettingsFileName});
    QVERIFY(!rig.timer1.isActive());
    QCOMPARE(rig.state.ProfileCount, 0);
    QCOMPARE(rig.W<QComboBox>("ComboBox3")->count(), 0);
    QCOMPARE(rig.form->State(), State::NoProfiles);
    QCOMPARE(rig.form->Opts().Time, 10);
}

void TestOptions::loadProfilesFailureStopsLoading() {
    OptionsRig rig({"Modem"});
    WriteSettings(rig.folder.file(SettingsFileName), "Time=7\nAutoCheck=true\n");
    QVERIFY(QDir(rig.folder.path()).mkdir(TableFileName)); // a table that cannot be opened
    rig.Open();
    QCOMPARE(rig.messages.Errors.size(), 1);
    QCOMPARE(rig.form->Opts().Time, 7);
    QCOMPARE(rig.timer1.interval(), 7 * 60000);
    QVERIFY(rig.timer1.isActive());
    QCOMPARE(rig.state.ProfileCount, 0);
    QCOMPARE(rig.form->State(), State::NoProfiles);
    QCOMPARE(rig.W<QComboBox>("ComboBox3")->count(), 0);
}

void TestOptions::accessibleNames_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("ComboBox1") << "ComboBox1"
                               << "Account Descrip.";
    QTest::newRow("Edit3") << "Edit3"
                           << "Account Descrip.";
    QTest::newRow("Edit1") << "Edit1"
                           << "Login Name";
    QTest::newRow("Edit2") << "Edit2"
                           << "Password";
    QTest::newRow("Edit4") << "Edit4"
                           << "Proxy Server";
    QTest::newRow("Edit6") << "Edit6"
                           << "Port";
    QTest::newRow("Edit7") << "Edit7"
                           << "User Name";
    QTest::newRow("Edit8") << "Edit8"
                           << "Password";
    QTest::newRow("SpinEdit1") << "SpinEdit1"
                               << "Check every";
    QTest::newRow("ComboBox3") << "ComboBox3"
                               << "Connection";
    QTest::newRow("Edit5") << "Edit5"
                           << "Wave file";
    QTest::newRow("caption close button") << "CaptionClose"
                                          << "Close";
}

void TestOptions::accessibleNames() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    OptionsRig rig;
    rig.Open();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(rig.W(qPrintable(control)));
    QVERIFY(iface);
    // A field is named by its label; a list is named by its entry and labelled
    // through the label relation.
    QStringList spoken{iface->text(QAccessible::Name)};
    for (const auto& [label, relation] : iface->relations(QAccessible::Label))
        spoken << label->text(QAccessible::Name);
    for (QString& s : spoken) {
        if (s.endsWith(':'))
            s.chop(1);
        s = s.trimmed();
    }
    QVERIFY2(spoken.contains(name), qPrintable(spoken.join('|')));
}

void TestOptions::passwordsNotExposed() {
    OptionsRig rig;
    QVERIFY(rig.Seed({{"Alpha", "alice", "Hidden-Pw-1", true}}));
    rig.Open();
    rig.Click("CheckBox4");
    rig.Type("Edit8", "Hidden-Pw-2");
    for (const char* name : {"Edit2", "Edit8"}) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(rig.W(name));
        QVERIFY(iface);
        for (QAccessible::Text t : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
            QVERIFY2(!iface->text(t).contains("Hidden-Pw"), name);
        if (QAccessibleTextInterface* text = iface->textInterface())
            QVERIFY2(!text->text(0, text->characterCount()).contains("Hidden-Pw"), name);
    }
}

void TestOptions::roundTripThroughProgramEnd() {
    const QStringList passwords{"Pw-home-77", "Pw-work-88", "Proxy-pw-99"};
    OptionsRig rig({"Modem", "Office ISDN"});
    rig.Open();
    rig.Click("Button1");
    rig.Type("Edit3", "Home mail");
    rig.Type("Edit1", "alice");
    rig.Type("Edit2", passwords[0]);
    rig.Click("CheckBox2");
    rig.Click("Button2");
    rig.Click("Button1");
    rig.Type("Edit3", "Work");
    rig.Type("Edit1", "bob");
    rig.Type("Edit2", passwords[1]);
    rig.Click("CheckBox2"); // the box kept its tick from the first profile
    rig.Click("Button2");
    QVERIFY(rig.messages.Errors.isEmpty());

    rig.Type("SpinEdit1", "25");
    rig.Click("CheckBox1");
    rig.Click("CheckBox5");
    rig.Click("CheckBox21");
    rig.Click("CheckBox4");
    rig.Type("Edit4", "proxy.local");
    rig.Type("Edit6", "3128");
    rig.Type("Edit7", "carol");
    rig.Type("Edit8", passwords[2]);
    rig.Click("CheckBox3");
    rig.Type("Edit5", "/sounds/new.wav");
    rig.Click("CheckBox11");
    QVERIFY(rig.Choose("ComboBox3", 2));
    rig.Click("CheckBox19");
    rig.Click("CheckBox20");
    rig.Close();

    rig.Restart();
    QVERIFY2(rig.messages.Errors.isEmpty(), qPrintable(rig.messages.Errors.join('\n')));
    QCOMPARE(rig.state.ProfileCount, 2);
    QCOMPARE(rig.form->Profiles().ProfileNames, QStringList({"Home mail", "Work"}));
    QCOMPARE(rig.Text("Edit1"), QString("alice"));
    QCOMPARE(rig.Text("Edit2"), passwords[0]);
    QVERIFY(rig.Ticked("CheckBox2"));
    QVERIFY(rig.Choose("ComboBox1", 1));
    QCOMPARE(rig.Text("Edit1"), QString("bob"));
    QCOMPARE(rig.Text("Edit2"), passwords[1]);
    QVERIFY(!rig.Ticked("CheckBox2"));

    const Options& o = rig.form->Opts();
    QVERIFY(!o.AutoCheck);
    QVERIFY(!rig.Ticked("CheckBox1"));
    QCOMPARE(o.Time, 25);
    QCOMPARE(rig.W<QSpinBox>("SpinEdit1")->value(), 25);
    QVERIFY(!rig.Enabled("SpinEdit1"));
    QVERIFY(!o.StartCheck);
    QVERIFY(o.DbClickCheck);
    QVERIFY(o.ProxyCheck);
    QCOMPARE(o.Proxy, QString("proxy.local"));
    QCOMPARE(o.Proxyport, QString("3128"));
    QCOMPARE(o.Proxyuser, QString("carol"));
    QCOMPARE(o.Proxypasswd, passwords[2]);
    QCOMPARE(rig.Text("Edit8"), passwords[2]);
    QVERIFY(rig.Enabled("Edit8"));
    QVERIFY(o.PlayCheck);
    QCOMPARE(o.Playfile, QString("/sounds/new.wav"));
    QCOMPARE(rig.Text("Edit5"), QString("/sounds/new.wav"));
    QVERIFY(o.Loopcheck);
    QVERIFY(!o.Internet);
    QVERIFY(rig.Ticked("Checkbox7"));
    QCOMPARE(o.RAS, 2);
    QCOMPARE(o.RASSelection, 2);
    QCOMPARE(rig.W<QComboBox>("ComboBox3")->currentText(), QString("Office ISDN"));
    QCOMPARE(rig.link->Service(), QString("Office ISDN"));
    QVERIFY(o.Hangup);
    QVERIFY(!o.NoHangup);
    QVERIFY(o.CheckOnline);
    QCOMPARE(rig.timer1.interval(), 25 * 60000);
    QVERIFY(!rig.timer1.isActive());

    // At rest the passwords live in the secret store only.
    rig.form.reset();
    int files = 0;
    QDirIterator it(rig.folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        const QByteArray bytes = FileBytes(path);
        for (const QString& password : passwords) {
            QVERIFY2(!bytes.contains(password.toUtf8()), qPrintable(path));
            const QByteArray wide(reinterpret_cast<const char*>(password.utf16()), password.size() * 2);
            QVERIFY2(!bytes.contains(wide), qPrintable(path));
        }
    }
    QVERIFY(files >= 2);
    QCOMPARE(rig.secrets.Read(SecretStore::ProfileEntry("Work")), std::optional<QString>(passwords[1]));
}

void TestOptions::endSequenceSavesOnce() {
    OptionsRig rig;
    QVERIFY(rig.Seed(TwoProfiles));
    rig.Open();
    rig.Click("CheckBox21");
    rig.form->FormDestroy(); // the program's end sequence
    QVERIFY(!rig.form->Profiles().IsOpen());
    rig.Click("CheckBox5"); // after the save: not written any more
    rig.Restart();
    QVERIFY(rig.form->Opts().DbClickCheck);
    QVERIFY(rig.form->Opts().StartCheck);
    QCOMPARE(rig.state.ProfileCount, 2);
    QVERIFY(rig.messages.Errors.isEmpty());
}

QTEST_MAIN(TestOptions)
#include "test_options.moc"
