// SPDX-License-Identifier: MIT
// The options dialog driven through its own widgets, over the real profile
// table and settings file in a temporary folder.
#include "tests/options/OptionsRig.h"

#include "core/Config.h"
#include "core/KeptBytes.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileSizeLimit.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>

using State = OptionsDialog::ProfileState;
// Qt Test keeps each table cell in a QVariant, so the enum has to be known to the meta type system
// before addColumn<State>(), QFETCH or QTEST can carry it. The macro must stand at global scope
// and ahead of the first such use, hence its place before the unnamed namespace.
Q_DECLARE_METATYPE(OptionsDialog::ProfileState)

namespace {

// Alpha comes first and is the profile shown when the dialog opens. The two differ in login,
// password and tick, so a test notices when the values of one end up in the fields or the record
// of the other.
const QList<SeedProfile> TwoProfiles{{"Alpha", "alice", "apass", true}, {"Bravo", "bob", "bpass", false}};

// Enabled state of the profile part: descriptionCombo, descriptionEdit shown, loginEdit, passwordEdit,
// checkMailBox, New, Save, Cancel, Delete.
QString profileControls(const OptionsRig& rig) {
    // Builds one digit per control in the order of the list below, '1' for on and '0' for off. The
    // look constants are written in the same order, so a control added here needs a digit at the
    // same place in each of them.
    QString flags;
    for (const char* name :
         {"descriptionCombo", "descriptionEdit", "loginEdit", "passwordEdit", "checkMailBox", "newButton",
          "saveButton", "cancelButton", "deleteProfileButton"}) {
        const QWidget* w = rig.w(name);
        // The description edit is judged by whether it was hidden itself, the others by whether
        // they are enabled. isHidden() stays false for a widget whose parent merely is not on
        // screen, so the digit holds even while the dialog is closed.
        const bool on = qstrcmp(name, "descriptionEdit") == 0 ? !w->isHidden() : w->isEnabled();
        flags += on ? QLatin1Char('1') : QLatin1Char('0');
    }
    return flags;
}

// Only New, the sixth digit, is on: without a profile there is nothing to choose, edit, save or
// delete.
const QString NoProfilesLook = "000001000";
// The list, the three fields, New and Delete are on. The description edit is hidden, and Save and
// Cancel are off because nothing has changed yet.
const QString BrowsingLook = "101111001";
// The browsing look with the seventh and eighth digits on as well: Save and Cancel become
// available, while New and Delete stay so.
const QString EditedLook = "101111111";
// The description edit is shown and the list is disabled. New and Delete are off until Save or
// Cancel ends the entry.
const QString AddingLook = "011110110";

// Carries out one step named in a test table. QVERIFY and QFAIL return from this function only, so
// a caller has to ask QTest::currentTestFailed() before it goes on. The key steps replace the
// whole field with "x", because the rig's type() selects and deletes the old text first.
void act(OptionsRig& rig, const QString& action) {
    if (action == "new")
        rig.click("newButton");
    else if (action == "save")
        rig.click("saveButton");
    else if (action == "cancel")
        rig.click("cancelButton");
    else if (action == "delete")
        rig.click("deleteProfileButton");
    else if (action == "key1")
        rig.type("loginEdit", "x");
    else if (action == "key2")
        rig.type("passwordEdit", "x");
    else if (action == "tick2")
        rig.click("checkMailBox");
    else if (action == "choose1")
        QVERIFY(rig.choose("descriptionCombo", 1));
    else if (action == "close")
        rig.close();
    else if (action == "show")
        rig.show();
    else
        QFAIL(qPrintable("unknown action " + action));
}

// A settings file holding the lines in its one section.
void writeSettings(const QString& path, const QByteArray& lines) {
    // The file must be written before the rig starts, since loading happens there. Each setting in
    // the argument needs its own line end, because nothing is added between or after the lines.
    writeAll(path, "[Options]\n" + lines);
}

} // namespace

class TestOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstShow();
    void oneCaptionBarMovesTheWindow();
    void closedByCaptionOrEscape_data();
    void closedByCaptionOrEscape();
    void firstFocusOnTheFirstField_data();
    void firstFocusOnTheFirstField();
    void stateTable_data();
    void stateTable();
    void accountNumbering();
    void soundFileNamedByBytesThatAreNotUtf8();
    void unreadPasswordsStayInTheSecretStore();
    void typingThenChoosingAnotherProfile();
    void cancelRestoresStoredValues();
    void deleteOnlyProfile();
    void descriptionRefused_data();
    void descriptionRefused();
    void duplicateDescriptions();
    void unstorableTextRefused_data();
    void unstorableTextRefused();
    void newRefusedAtSlotLimit();
    void storeFailures_data();
    void storeFailures();
    void connectionChoice_data();
    void connectionChoice();
    void startLoadsWithoutTheDialog();
    void controlsShowTheLoadedOptions_data();
    void controlsShowTheLoadedOptions();
    void connectionAtCreation_data();
    void connectionAtCreation();
    void hangUpBoxes_data();
    void hangUpBoxes();
    void timerArmedOnlyAtStartAndClose();
    void intervalText_data();
    void intervalText();
    void newProposalIsReplacedByTyping();
    void descriptionListShowsFourRows();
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
    OptionsDialog& dialog = rig.open();
    QCOMPARE(dialog.size(), QSize(366, 327));
    // Fixed: the window manager is given equal smallest and largest sizes.
    QCOMPARE(dialog.minimumSize(), dialog.size());
    QCOMPARE(dialog.maximumSize(), dialog.size());
    auto* tabs = dialog.findChild<QTabWidget*>("tabs");
    QVERIFY(tabs);
    QCOMPARE(tabs->tabText(tabs->currentIndex()), QString("Mail Server Setting"));
    QCOMPARE(tabs->tabText(1), QString("Dial-Up / Spam Filter"));
    QCOMPARE(tabs->tabBar()->tabRect(0).size(), QSize(122, 20));
    QCOMPARE(rig.w<QLineEdit>("passwordEdit")->maxLength(), 18);
    QCOMPARE(rig.w<QLineEdit>("passwordEdit")->echoMode(), QLineEdit::Password);
    QCOMPARE(rig.w<QLineEdit>("proxyPasswordEdit")->echoMode(), QLineEdit::Password);
    QCOMPARE(rig.w<QSpinBox>("intervalSpin")->minimum(), 1);
    QCOMPARE(rig.w<QSpinBox>("intervalSpin")->maximum(), 1440);
    QCOMPARE(rig.w<QSpinBox>("intervalSpin")->value(), 10);
    QCOMPARE(FileOpenDialog::nameFilters(dialog.soundFileChooser().filter), QString("Wave File (*.wav)"));
    QVERIFY(rig.messages.errors.isEmpty());
}

// The dialog draws its caption bar, so the window manager draws none; dragging
// the drawn bar moves the window and leaves its fixed size as it was.
void TestOptions::oneCaptionBarMovesTheWindow() {
    OptionsRig rig;
    OptionsDialog& dialog = rig.open();
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    auto* caption = rig.w("captionLabel");
    const QPoint before = dialog.pos();
    const QPoint grab(20, 8);
    const QPoint globalGrab = caption->mapToGlobal(grab);
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, caption->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(caption, &event);
    };
    send(QEvent::MouseButtonPress, globalGrab, Qt::LeftButton);
    send(QEvent::MouseMove, globalGrab + QPoint(30, 40), Qt::LeftButton);
    send(QEvent::MouseMove, globalGrab + QPoint(-15, 25), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, globalGrab + QPoint(-15, 25), Qt::NoButton);
    QCOMPARE(dialog.pos(), before + QPoint(-15, 25));
    // Moving the pointer after the release moves nothing.
    send(QEvent::MouseMove, globalGrab + QPoint(100, 100), Qt::NoButton);
    QCOMPARE(dialog.pos(), before + QPoint(-15, 25));
    QCOMPARE(dialog.size(), QSize(366, 327));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
}

// The caption's close button and Escape (wherever the focus is) close the dialog
// alike: the close's own work runs (the check timer takes the new interval).
void TestOptions::closedByCaptionOrEscape_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("caption close button") << "button";
    QTest::newRow("Escape on the dialog") << "escape";
    QTest::newRow("Escape in a text field") << "escape in field";
}

void TestOptions::closedByCaptionOrEscape() {
    QFETCH(QString, how);
    OptionsRig rig;
    QVERIFY(rig.seed({{"Alpha", "a", "1"}}));
    OptionsDialog& dialog = rig.open();
    rig.type("intervalSpin", "1440");
    QCOMPARE(rig.schedule.interval(), 600000);
    if (how == "button")
        rig.click("captionCloseButton");
    else if (how == "escape")
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        QTest::keyClick(rig.w("loginEdit"), Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(rig.schedule.interval(), 86400000);
    QVERIFY(rig.messages.errors.isEmpty());
}

// The focus starts on the first field that takes it, never on the caption's
// close button (where Space or Return would close the dialog at once).
void TestOptions::firstFocusOnTheFirstField_data() {
    QTest::addColumn<int>("profiles");
    QTest::addColumn<QString>("focused");
    QTest::newRow("no profile") << 0 << "newButton";
    QTest::newRow("a profile") << 1 << "descriptionCombo";
}

void TestOptions::firstFocusOnTheFirstField() {
    QFETCH(int, profiles);
    QFETCH(QString, focused);
    OptionsRig rig;
    if (profiles > 0)
        QVERIFY(rig.seed({{"Alpha", "a", "1"}}));
    OptionsDialog& dialog = rig.open();
    QVERIFY(dialog.focusWidget());
    QCOMPARE(dialog.focusWidget()->objectName(), focused);
    QCOMPARE(rig.w("captionCloseButton")->focusPolicy(), Qt::NoFocus);
    // Shown again after a close, it starts there again.
    rig.w("passwordEdit")->setFocus();
    rig.close();
    rig.show();
    QCOMPARE(dialog.focusWidget()->objectName(), focused);
}

// "profiles" is how many of TwoProfiles are seeded, "actions" a comma-separated list of steps for
// act(), and "controls" the digits expected from profileControls(). "count" includes a profile
// still being entered: New on an empty table expects 1 although nothing is stored yet.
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
    QTest::newRow("key in loginEdit") << 2 << "key1" << State::Edited << EditedLook << 2;
    QTest::newRow("key in passwordEdit") << 2 << "key2" << State::Edited << EditedLook << 2;
    QTest::newRow("user changes checkMailBox") << 2 << "tick2" << State::Edited << EditedLook << 2;
    QTest::newRow("Browsing, other profile") << 2 << "choose1" << State::Browsing << BrowsingLook << 2;
    // Choosing another profile does not end the edited state, so Save and Cancel stay enabled
    // although the fields now hold the stored values of the other profile.
    QTest::newRow("Edited, other profile") << 2 << "key1,choose1" << State::Edited << EditedLook << 2;
    QTest::newRow("Edited, Save") << 2 << "key1,save" << State::Browsing << BrowsingLook << 2;
    QTest::newRow("Edited, Cancel") << 2 << "key1,cancel" << State::Browsing << BrowsingLook << 2;
    QTest::newRow("Browsing, Delete, some left") << 2 << "delete" << State::Browsing << BrowsingLook << 1;
    // Deleting while edited removes the profile but keeps the state, so the remaining profile is
    // shown with Save and Cancel still enabled.
    QTest::newRow("Edited, Delete, some left") << 2 << "key1,delete" << State::Edited << EditedLook << 1;
    QTest::newRow("Browsing, Delete the last") << 1 << "delete" << State::NoProfiles << NoProfilesLook << 0;
    QTest::newRow("Edited, Delete the last")
        << 1 << "key2,delete" << State::NoProfiles << NoProfilesLook << 0;
    // Saving straight after New works because the proposed description is valid as it stands and
    // an empty login name and password are accepted.
    QTest::newRow("Adding, Save") << 0 << "new,save" << State::Browsing << BrowsingLook << 1;
    QTest::newRow("Adding, Cancel, profiles") << 2 << "new,cancel" << State::Browsing << BrowsingLook << 2;
    QTest::newRow("Adding, Cancel, none") << 0 << "new,cancel" << State::NoProfiles << NoProfilesLook << 0;
    // Closing drops an unsaved edit of a stored profile: the dialog comes back browsing.
    QTest::newRow("Edited, shown again") << 2 << "key1,close,show" << State::Browsing << BrowsingLook << 2;
    // A profile being entered outlives closing the dialog, unlike an edit. Its look differs from
    // AddingLook in the seventh and eighth digits: Save and Cancel are off until a field changes
    // again, which the next two rows show with a key and with the tick box.
    QTest::newRow("Adding, shown again") << 2 << "new,close,show" << State::Adding << "011110000" << 3;
    QTest::newRow("Adding, shown again, key")
        << 2 << "new,close,show,key2" << State::Adding << AddingLook << 3;
    QTest::newRow("Adding, shown again, checkMailBox")
        << 0 << "new,close,show,tick2" << State::Adding << AddingLook << 1;
    QTest::newRow("Adding across close, Save")
        << 0 << "new,close,show,key1,save" << State::Browsing << BrowsingLook << 1;
}

void TestOptions::stateTable() {
    QFETCH(int, profiles);
    QFETCH(QString, actions);
    OptionsRig rig;
    QVERIFY(rig.seed(TwoProfiles.mid(0, profiles)));
    rig.open();
    for (const QString& action : actions.split(',', Qt::SkipEmptyParts)) {
        act(rig, action);
        if (QTest::currentTestFailed())
            return;
    }
    QTEST(rig.dialog->state(), "state");
    QTEST(profileControls(rig), "controls");
    // The count takes in the profile being entered.
    QTEST(rig.profiles->profileCount() + (rig.dialog->state() == State::Adding), "count");
    QVERIFY(rig.messages.errors.isEmpty());
}

void TestOptions::accountNumbering() {
    {
        OptionsRig rig;
        rig.open();
        rig.click("newButton");
        QCOMPARE(rig.text("descriptionEdit"), QString("My Account1"));
        rig.click("saveButton");
        rig.click("newButton");
        QCOMPARE(rig.text("descriptionEdit"), QString("My Account2"));
        rig.click("saveButton");
        QCOMPARE(rig.profiles->profileNames(), QStringList({"My Account1", "My Account2"}));
        QCOMPARE(rig.w<QComboBox>("descriptionCombo")->currentText(), QString("My Account2"));
        QCOMPARE(rig.w<QComboBox>("descriptionCombo")->count(), 2);
    }
    OptionsRig rig;
    QVERIFY(rig.seed({{"Alpha", "a", "1"}, {"Bravo", "b", "2"}, {"My Account3", "c", "3"}}));
    rig.open();
    rig.click("newButton");
    QCOMPARE(rig.text("descriptionEdit"), QString("My Account4"));
    rig.click("cancelButton");
    rig.click("deleteProfileButton"); // deletes the first, Alpha
    rig.click("newButton");
    QCOMPARE(rig.text("descriptionEdit"), QString("My Account3"));
    // That description is taken: saving it is refused and nothing is stored.
    rig.click("saveButton");
    QCOMPARE(rig.messages.errors.size(), 1);
    QCOMPARE(rig.dialog->state(), State::Adding);
    QCOMPARE(rig.profiles->profileNames(), QStringList({"Bravo", "My Account3"}));
    QCOMPARE((*rig.profiles).readProfile("My Account3")->name, QString("c"));
}

// Text typed for one profile is dropped when another is chosen. Save then writes to the profile
// now shown: Bravo keeps "bob" and Alpha keeps "alice", so "mallory" reaches neither record.
void TestOptions::typingThenChoosingAnotherProfile() {
    OptionsRig rig;
    QVERIFY(rig.seed(TwoProfiles));
    rig.open();
    QCOMPARE(rig.text("loginEdit"), QString("alice"));
    rig.type("loginEdit", "mallory");
    QVERIFY(rig.choose("descriptionCombo", 1));
    QCOMPARE(rig.text("loginEdit"), QString("bob"));
    QCOMPARE(rig.text("passwordEdit"), QString("bpass"));
    QVERIFY(!rig.ticked("checkMailBox"));
    QVERIFY(rig.enabled("saveButton"));
    QVERIFY(rig.enabled("cancelButton"));
    rig.click("saveButton");
    const auto bravo = (*rig.profiles).readProfile("Bravo");
    QVERIFY(bravo);
    QCOMPARE(bravo->name, QString("bob"));
    QCOMPARE(bravo->password, QString("bpass"));
    QVERIFY(!bravo->checked);
    QCOMPARE((*rig.profiles).readProfile("Alpha")->name, QString("alice"));
}

void TestOptions::cancelRestoresStoredValues() {
    OptionsRig rig;
    QVERIFY(rig.seed(TwoProfiles));
    rig.open();
    rig.type("loginEdit", "changed");
    rig.type("passwordEdit", "other");
    rig.click("checkMailBox");
    QVERIFY(!rig.ticked("checkMailBox"));
    rig.click("cancelButton");
    QCOMPARE(rig.text("loginEdit"), QString("alice"));
    QCOMPARE(rig.text("passwordEdit"), QString("apass"));
    QVERIFY(rig.ticked("checkMailBox"));
    QCOMPARE(rig.dialog->state(), State::Browsing);
    QCOMPARE((*rig.profiles).readProfile("Alpha")->name, QString("alice"));
}

// Deleting the last profile has to empty the fields as well as the list, and it takes the password
// out of the secret store together with the record. A password left behind would belong to no
// profile.
void TestOptions::deleteOnlyProfile() {
    OptionsRig rig;
    QVERIFY(rig.seed({{"Only", "olga", "opass", true}}));
    rig.open();
    rig.click("deleteProfileButton");
    QCOMPARE(profileControls(rig), NoProfilesLook);
    QCOMPARE(rig.text("loginEdit"), QString());
    QCOMPARE(rig.text("passwordEdit"), QString());
    QCOMPARE(rig.w<QComboBox>("descriptionCombo")->currentText(), QString());
    QCOMPARE(rig.profiles->profileCount(), 0);
    QVERIFY(rig.profiles->profileNames().isEmpty());
    QVERIFY(!(*rig.profiles).readProfile("Only"));
    QVERIFY(!rig.secrets.read(SecretStore::profileEntry("Only")));
}

void TestOptions::descriptionRefused_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("refused");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("only spaces") << "   " << true;
    // This row and the next mark the length limit: 30 characters are accepted, 31 are refused. The
    // edit field must let the 31st character in, or the text would be cut and then saved.
    QTest::newRow("31 characters") << QString(31, 'd') << true;
    QTest::newRow("30 characters") << QString(30, 'd') << false;
    QTest::newRow("equal to an existing one") << "Alpha" << true;
    // A trailing space does not make a description different from a stored one, whereas the next
    // two rows show that letter case and a shorter beginning do.
    QTest::newRow("existing one with a trailing space") << "Alpha " << true;
    QTest::newRow("other letter case") << "alpha" << false;
    QTest::newRow("beginning of an existing one") << "Alp" << false;
    QTest::newRow("dot") << "." << true;
    QTest::newRow("dot dot") << ".." << true;
    QTest::newRow("slash") << "../etc/passwd" << true;
    QTest::newRow("control character") << "tab\there" << true;
    // The settings file on disk is TARVOLD.INI, so this row also shows that a spelling differing
    // only in letter case is refused. That is stricter than the comparison between two profiles,
    // where "alpha" may stand beside "Alpha".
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
    QVERIFY(rig.seed({{"Alpha", "alice", "apass", true}}));
    const QStringList filesBefore = QDir(rig.folder.path()).entryList(QDir::Files);
    rig.open();
    rig.click("newButton");
    rig.w<QLineEdit>("descriptionEdit")->setText(description);
    rig.type("loginEdit", "login");
    rig.type("passwordEdit", "secret");
    rig.click("saveButton");
    if (!refused) {
        QVERIFY(rig.messages.errors.isEmpty());
        QCOMPARE(rig.dialog->state(), State::Browsing);
        QCOMPARE(rig.profiles->profileNames().size(), 2);
        return;
    }
    QCOMPARE(rig.messages.errors.size(), 1);
    QVERIFY(!rig.messages.errors.first().isEmpty());
    QCOMPARE(rig.dialog->state(), State::Adding);
    QCOMPARE(rig.profiles->profileNames(), QStringList{"Alpha"});
    QCOMPARE(rig.profiles->profileCount(), 1);
    QCOMPARE(rig.secrets.entries().size(), std::size_t{1});
    rig.click("cancelButton");
    QCOMPARE(rig.profiles->profileCount(), 1);
    rig.end();
    // The table still holds the one profile only, and no file came from the name.
    ProfileStore store(rig.secrets);
    QVERIFY(store.loadProfiles());
    QCOMPARE(store.profileNames(), QStringList{"Alpha"});
    QStringList filesAfter = QDir(rig.folder.path()).entryList(QDir::Files);
    filesAfter.removeAll(SettingsFileName);
    QStringList expected = filesBefore;
    expected.removeAll(SettingsFileName);
    QCOMPARE(filesAfter, expected);
}

// An older table's description used twice: each entry shows its own record,
// the dialog says the description is used twice, Save changes neither, and
// Delete removes the chosen one.
void TestOptions::duplicateDescriptions() {
    OptionsRig rig;
    QVERIFY(rig.seed({{"Alpha", "alice", "apass", true}}));
    {
        DbfTable table;
        QVERIFY(table.openTable(rig.folder.path(), TableFileName));
        for (const auto& [login, password] : {std::pair{"first", "pw-1"}, std::pair{"second", "pw-2"}}) {
            DbfRecord record = table.blankRecord();
            record.setValue("PROFILE", "Work");
            record.setValue("NAME", login);
            record.setValue("PASSWORD", DbfTable::fromCp437("<" + encodePassword(password)));
            QVERIFY(table.append(record));
        }
    }
    rig.open();
    const QByteArray loaded = readAll(rig.folder.file(TableFileName));
    QVERIFY(rig.messages.errors.isEmpty());
    QVERIFY(rig.choose("descriptionCombo", 2));
    QCOMPARE(rig.text("loginEdit"), QString("second"));
    QCOMPARE(rig.text("passwordEdit"), QString("pw-2"));
    // Passing over the first entry of the two said it too.
    QVERIFY(!rig.messages.errors.isEmpty());
    QVERIFY2(rig.messages.errors.last().contains("\"Work\" is used twice"),
             qPrintable(rig.messages.errors.last()));
    QVERIFY(rig.choose("descriptionCombo", 1));
    QCOMPARE(rig.text("loginEdit"), QString("first"));
    QCOMPARE(rig.text("passwordEdit"), QString("pw-1"));
    rig.messages.errors.clear();
    rig.type("passwordEdit", "changed");
    rig.click("saveButton");
    QCOMPARE(rig.messages.errors.size(), 1);
    QCOMPARE(readAll(rig.folder.file(TableFileName)), loaded);
    QVERIFY(!rig.secrets.read(SecretStore::profileEntry("Work")).has_value());

    rig.click("cancelButton");
    QVERIFY(rig.choose("descriptionCombo", 2));
    rig.click("deleteProfileButton");
    QCOMPARE(rig.profiles->profileNames(), (QStringList{"Alpha", "Work"}));
    QCOMPARE(rig.profiles->profileAt(1)->password, QString("pw-1"));
}

void TestOptions::unstorableTextRefused_data() {
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("named"); // the character the message names; empty: accepted
    QTest::newRow("adding, emoji in the description") << true << "Mail \U0001F389 box"
                                                      << "ann"
                                                      << "\U0001F389";
    QTest::newRow("adding, heart in the login") << true << "Mail"
                                                << "zo\u00eb\u2764"
                                                << "\u2764";
    QTest::newRow("adding, CP437 letters") << true << "Caf\u00e9 \u00c5"
                                           << "zo\u00eb"
                                           << "";
    QTest::newRow("saving, emoji in the login") << false << ""
                                                << "zo\u00eb\U0001F600"
                                                << "\U0001F600";
    QTest::newRow("saving, box drawing and Greek") << false << ""
                                                   << "\u2554\u03b1"
                                                   << "";
}

// Text the table's code page cannot hold is refused by Save with a message
// naming the character; nothing is stored with "?" in its place.
void TestOptions::unstorableTextRefused() {
    QFETCH(bool, adding);
    QFETCH(QString, description);
    QFETCH(QString, login);
    QFETCH(QString, named);
    OptionsRig rig;
    QVERIFY(rig.seed({{"Alpha", "alice", "apass", true}}));
    const QString table = rig.folder.file(TableFileName);
    const QByteArray before = readAll(table);
    const auto secretsBefore = rig.secrets.entries();
    rig.open();
    if (adding) {
        rig.click("newButton");
        rig.w<QLineEdit>("descriptionEdit")->setText(description);
    }
    rig.w<QLineEdit>("loginEdit")->setText(login);
    rig.type("passwordEdit", "pw");
    rig.click("saveButton");
    if (named.isEmpty()) {
        QCOMPARE(rig.messages.errors, QStringList{});
        QCOMPARE(rig.dialog->state(), State::Browsing);
        ProfileStore store(rig.secrets);
        QVERIFY(store.loadProfiles());
        QCOMPARE(store.readProfile(adding ? description : QString("Alpha"))->name, login);
        return;
    }
    QCOMPARE(rig.messages.errors.size(), 1);
    QVERIFY2(rig.messages.errors.first().contains(named), qPrintable(rig.messages.errors.first()));
    QCOMPARE(rig.dialog->state(), adding ? State::Adding : State::Edited);
    QCOMPARE(readAll(table), before);
    QCOMPARE(rig.secrets.entries(), secretsBefore);
    QCOMPARE(rig.profiles->profileNames(), QStringList{"Alpha"});
}

void TestOptions::newRefusedAtSlotLimit() {
    OptionsRig rig;
    QVERIFY(rig.seedNumbered(MaxCheckedProfiles - 1));
    rig.open();
    rig.click("newButton");
    rig.click("saveButton");
    QVERIFY(rig.messages.errors.isEmpty());
    QCOMPARE(rig.profiles->profileCount(), MaxCheckedProfiles);
    rig.click("newButton");
    QCOMPARE(rig.messages.errors.size(), 1);
    QCOMPARE(rig.profiles->profileCount(), MaxCheckedProfiles);
    QCOMPARE(rig.dialog->state(), State::Browsing);
    QVERIFY(rig.w("descriptionEdit")->isHidden());
}

// "failing" says which of the two stores refuses the write. "names" is what the dialog must list
// after the failure and also what the table must hold when it is opened again, so the list and the
// disk may not drift apart.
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
    // A failed update keeps the edited state, so the typed values remain in the form and Save can
    // be tried again.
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
    QVERIFY(rig.seed(TwoProfiles));
    rig.open();
    if (action == "add") {
        rig.click("newButton");
        rig.type("descriptionEdit", "Charlie");
        rig.type("loginEdit", "carl");
        rig.type("passwordEdit", "cpass");
    } else if (action == "update") {
        rig.type("loginEdit", "changed");
    }
    {
        std::optional<FileSizeLimit> limit;
        if (failing == "table")
            limit.emplace(100);
        rig.secrets.failAll = failing == "secrets";
        rig.click(action == "delete" ? "deleteProfileButton" : "saveButton");
        rig.secrets.failAll = false;
    }
    QCOMPARE(rig.messages.errors.size(), 1);
    QTEST(rig.dialog->state(), "state");
    QCOMPARE(rig.profiles->profileNames(), names);
    QCOMPARE(rig.w<QComboBox>("descriptionCombo")->count(), names.size());
    QCOMPARE(rig.profiles->profileCount(), names.size());

    rig.end();
    ProfileStore table(rig.secrets);
    QVERIFY(table.loadProfiles());
    QCOMPARE(table.profileNames(), names);
}

void TestOptions::connectionChoice_data() {
    QTest::addColumn<QString>("actions");
    QTest::addColumn<bool>("dedicatedLine");
    QTest::addColumn<int>("dialUpEntry");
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
    rig.open();
    QVERIFY(rig.ticked("dialUpRadio"));
    QCOMPARE(rig.w<QComboBox>("connectionCombo")->currentText(), QString("None"));
    QVERIFY(rig.enabled("connectionCombo"));
    QCOMPARE(rig.w<QTabWidget>("tabs")->count(), 3);
    rig.w<QTabWidget>("tabs")->setCurrentIndex(1);
    for (const QString& action : actions.split(',')) {
        if (action == "close")
            rig.close();
        else if (action == "up")
            rig.link->dialUpConnect(); // nothing to dial: the link counts as up
        else
            QVERIFY(rig.choose("connectionCombo", action.toInt()));
    }
    const Options& o = rig.options;
    QTEST(o.dedicatedLine, "dedicatedLine");
    QTEST(o.dialUpEntry, "dialUpEntry");
    QTEST(o.selectedDialUpEntry, "selection");
    QTEST(rig.link->service(), "service");
    QCOMPARE(rig.ticked("dedicatedLineRadio"), o.dedicatedLine);
    QCOMPARE(rig.ticked("dialUpRadio"), !o.dedicatedLine);
    for (const char* name :
         {"connectionLabel", "connectionCombo", "noHangUpBox", "forceHangUpBox", "onlineOnlyBox"})
        QCOMPARE(rig.enabled(name), !o.dedicatedLine);
    if (actions.startsWith("up")) {
        QVERIFY(!rig.messages.errors.isEmpty());
        for (const QString& error : rig.messages.errors)
            QCOMPARE(error, QString("This property can be set only before\nestablishing the connection"));
    } else
        QVERIFY(rig.messages.errors.isEmpty());
}

void TestOptions::startLoadsWithoutTheDialog() {
    // The start reads everything into the model and arms the timer with no
    // window made; the dialog made later shows it and changes none of it.
    OptionsRig rig({"Modem", "Office ISDN"});
    QVERIFY(rig.seed(TwoProfiles));
    writeSettings(rig.folder.file(SettingsFileName),
                  "AutoCheck=true\nTime=25\nPlayCheck=true\nPlayfile=/tmp/new.wav\nLoopcheck=true\n"
                  "ProxyCheck=true\nProxy=proxy.example\nProxyport=3128\nProxyuser=pu\nStartCheck=false\n"
                  "Internet=false\nRAS=2\nHangup=true\nCheckOnline=true\nDbClickCheck=true\n");
    rig.start();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
    QVERIFY(rig.messages.errors.isEmpty());
    QVERIFY(rig.stored->loaded().optionsLoaded);
    QVERIFY(rig.stored->loaded().profilesLoaded);
    const Options atStart = rig.options;
    QCOMPARE(atStart.checkIntervalMinutes, 25);
    QCOMPARE(atStart.proxyHost, QString("proxy.example"));
    QCOMPARE(atStart.selectedDialUpEntry, 2);
    QVERIFY(atStart.forceHangUp && !atStart.checkAtStartup && atStart.doubleClickChecks);
    QCOMPARE(rig.link->service(), QString("Office ISDN"));
    QCOMPARE(rig.schedule.interval(), 25 * 60000);
    QVERIFY(rig.schedule.isActive());
    QCOMPARE(rig.profiles->profileNames(), (QStringList{"Alpha", "Bravo"}));

    rig.makeDialog();
    QVERIFY(rig.options == atStart);
    QCOMPARE(rig.w<QSpinBox>("intervalSpin")->value(), 25);
    QCOMPARE(rig.text("soundFileEdit"), QString("/tmp/new.wav"));
    QCOMPARE(rig.text("proxyPortEdit"), QString("3128"));
    QVERIFY(rig.ticked("forceHangUpBox") && !rig.ticked("noHangUpBox"));
    QVERIFY(!rig.ticked("startupCheckBox") && rig.ticked("doubleClickCheckBox"));
    QCOMPARE(rig.w<QComboBox>("connectionCombo")->currentText(), QString("Office ISDN"));
    QCOMPARE(rig.w<QComboBox>("descriptionCombo")->currentText(), QString("Alpha"));
    QCOMPARE(rig.text("loginEdit"), QString("alice"));
    QCOMPARE(rig.dialog->state(), State::Browsing);
    QVERIFY(rig.messages.errors.isEmpty());

    // Ending without the dialog ever made saves what the start read.
    rig.end();
    rig.start();
    QVERIFY(rig.options == atStart);
}

void TestOptions::controlsShowTheLoadedOptions_data() {
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shown"); // a box's or radio button's tick, a field's text
    // Each setting differs from what the control shows as designed.
    QTest::newRow("AutoCheck") << QByteArray("AutoCheck=false") << "autoCheckBox"
                               << "false";
    QTest::newRow("Time") << QByteArray("Time=25") << "intervalSpin"
                          << "25";
    QTest::newRow("PlayCheck") << QByteArray("PlayCheck=true") << "playSoundBox"
                               << "true";
    QTest::newRow("Playfile") << QByteArray("Playfile=/sounds/a.wav") << "soundFileEdit"
                              << "/sounds/a.wav";
    QTest::newRow("Loopcheck") << QByteArray("Loopcheck=true") << "loopingBox"
                               << "true";
    QTest::newRow("ProxyCheck") << QByteArray("ProxyCheck=true") << "proxyBox"
                                << "true";
    QTest::newRow("Proxy") << QByteArray("Proxy=proxy.example") << "proxyEdit"
                           << "proxy.example";
    QTest::newRow("Proxyport") << QByteArray("Proxyport=3128") << "proxyPortEdit"
                               << "3128";
    QTest::newRow("Proxyuser") << QByteArray("Proxyuser=pu") << "proxyUserEdit"
                               << "pu";
    QTest::newRow("Proxypasswd") << QByteArray("Proxypasswd=pp") << "proxyPasswordEdit"
                                 << "pp";
    QTest::newRow("StartCheck") << QByteArray("StartCheck=false") << "startupCheckBox"
                                << "false";
    QTest::newRow("NoHangup") << QByteArray("NoHangup=true") << "noHangUpBox"
                              << "true";
    QTest::newRow("Hangup") << QByteArray("Hangup=true") << "forceHangUpBox"
                            << "true";
    QTest::newRow("CheckOnline") << QByteArray("CheckOnline=true") << "onlineOnlyBox"
                                 << "true";
    QTest::newRow("DbClickCheck") << QByteArray("DbClickCheck=true") << "doubleClickCheckBox"
                                  << "true";
    QTest::newRow("Internet true") << QByteArray("Internet=true") << "dedicatedLineRadio"
                                   << "true";
    QTest::newRow("Internet false") << QByteArray("Internet=false") << "dialUpRadio"
                                    << "true";
}

void TestOptions::controlsShowTheLoadedOptions() {
    QFETCH(QByteArray, setting);
    QFETCH(QString, control);
    OptionsRig rig;
    writeSettings(rig.folder.file(SettingsFileName), setting + "\n");
    rig.start();
    const Options atStart = rig.options;
    rig.makeDialog();
    QWidget* shown = rig.w(qPrintable(control));
    QString value;
    if (auto* button = qobject_cast<QAbstractButton*>(shown))
        value = button->isChecked() ? "true" : "false";
    else if (auto* edit = qobject_cast<QLineEdit*>(shown))
        value = edit->text();
    else if (auto* spin = qobject_cast<QSpinBox*>(shown))
        value = QString::number(spin->value());
    QTEST(value, "shown");
    QVERIFY(rig.options == atStart); // showing changes no option
}

// "entries" counts the rows of the connection list including "None", so a phone book of two gives
// 3. "dialUp" says which radio button is ticked and with it whether the list is enabled.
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
    // An index past the end of the phone book falls back to None: RAS=5 with two entries gives
    // selection 0 and no service, and no error is reported.
    QTest::newRow("entry gone") << true << QByteArray("RAS=5\nInternet=false\n") << 3 << "None" << 0 << ""
                                << true;
    // With a dedicated line the stored entry is still shown and handed to the link. Only the list
    // and its label are disabled.
    QTest::newRow("dedicated") << true << QByteArray("RAS=1\nInternet=true\n") << 3 << "Modem" << 1 << "Modem"
                               << false;
    // The rig is given the same two entries, but with dial-up networking absent the list holds
    // "None" alone and the stored RAS=1 becomes selection 0.
    QTest::newRow("no dial-up networking")
        << false << QByteArray("RAS=1\nInternet=false\n") << 1 << "None" << 0 << "" << true;
}

void TestOptions::connectionAtCreation() {
    QFETCH(bool, dialUpPresent);
    QFETCH(QByteArray, settings);
    OptionsRig rig({"Modem", "Office ISDN"}, dialUpPresent);
    writeSettings(rig.folder.file(SettingsFileName), settings);
    rig.open();
    const auto* combo = rig.w<QComboBox>("connectionCombo");
    QTEST(int(combo->count()), "entries");
    QCOMPARE(combo->itemText(0), QString("None"));
    QTEST(combo->currentText(), "shown");
    QTEST(rig.options.selectedDialUpEntry, "selection");
    QTEST(rig.link->service(), "service");
    QFETCH(bool, dialUp);
    QCOMPARE(rig.ticked("dialUpRadio"), dialUp);
    QCOMPARE(rig.enabled("connectionCombo"), dialUp);
    QCOMPARE(rig.enabled("connectionLabel"), dialUp);
    QVERIFY(rig.messages.errors.isEmpty());
}

void TestOptions::hangUpBoxes_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<bool>("stayConnected");
    QTest::addColumn<bool>("forceHangUp");
    QTest::newRow("force clears don't") << QByteArray("NoHangup=true\n") << "forceHangUpBox" << false << true;
    QTest::newRow("don't clears force") << QByteArray("Hangup=true\n") << "noHangUpBox" << true << false;
    QTest::newRow("both may be clear") << QByteArray("Hangup=true\n") << "forceHangUpBox" << false << false;
}

void TestOptions::hangUpBoxes() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, clicked);
    OptionsRig rig;
    writeSettings(rig.folder.file(SettingsFileName), "Internet=false\n" + settings);
    rig.open();
    rig.click(qPrintable(clicked));
    QTEST(rig.ticked("noHangUpBox"), "stayConnected");
    QTEST(rig.ticked("forceHangUpBox"), "forceHangUp");
    QTEST(rig.options.stayConnected, "stayConnected");
    QTEST(rig.options.forceHangUp, "forceHangUp");
}

void TestOptions::timerArmedOnlyAtStartAndClose() {
    OptionsRig rig;
    rig.open();
    QCOMPARE(rig.schedule.interval(), 600000);
    QVERIFY(rig.schedule.isActive());
    rig.type("intervalSpin", "1440");
    QCOMPARE(rig.options.checkIntervalMinutes, 1440); // the option changes at once ...
    QCOMPARE(rig.schedule.interval(), 600000);        // ... the timer only when the dialog closes
    rig.close();
    QCOMPARE(rig.schedule.interval(), 86400000);
    QVERIFY(rig.schedule.isActive());

    rig.show();
    rig.click("autoCheckBox");
    QVERIFY(!rig.options.autoCheck);
    QVERIFY(!rig.enabled("intervalSpin"));
    QVERIFY(rig.schedule.isActive());
    rig.close();
    QVERIFY(!rig.schedule.isActive());
    QVERIFY(!rig.dialog->isVisible());
}

void TestOptions::intervalText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("shownAfterLeaving");
    QTest::newRow("number") << "25" << 25 << 25;
    QTest::newRow("nothing") << "" << 1 << 1;
    QTest::newRow("zero") << "0" << 1 << 1;
    QTest::newRow("the top") << "1440" << 1440 << 1440;
    QTest::newRow("past the top") << "5000" << 1440 << 1440;
    QTest::newRow("nine digits") << "999999999" << 1440 << 1440;
}

void TestOptions::intervalText() {
    QFETCH(QString, typed);
    OptionsRig rig;
    rig.open();
    QVERIFY(QTest::qWaitForWindowActive(rig.dialog.get()));
    auto* spin = rig.w<QSpinBox>("intervalSpin");
    spin->setFocus();
    rig.type("intervalSpin", typed);
    QCOMPARE(spin->text(), typed); // every digit is taken while typing
    QTEST(rig.options.checkIntervalMinutes, "minutes");
    QTest::keyClick(spin, Qt::Key_Tab); // the field loses the focus
    QVERIFY(!spin->hasFocus());
    QTEST(spin->value(), "shownAfterLeaving");
    QCOMPARE(spin->text(), QString::number(spin->value()));
    QCOMPARE(rig.options.checkIntervalMinutes, spin->value());
}

void TestOptions::newProposalIsReplacedByTyping() {
    OptionsRig rig;
    QVERIFY(rig.seed({{"Alpha", "a", "1"}, {"Bravo", "b", "2"}}));
    rig.open();
    QVERIFY(QTest::qWaitForWindowActive(rig.dialog.get()));
    QTest::mouseClick(rig.w("newButton"), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), rig.w("descriptionEdit"));
    QCOMPARE(rig.text("descriptionEdit"), QString("My Account3"));
    QTest::keyClicks(QApplication::focusWidget(), "Added one");
    QCOMPARE(rig.text("descriptionEdit"), QString("Added one"));
}

// Seven profiles are more than the list may show, so its height is limited by the setting and not
// by the number of rows.
void TestOptions::descriptionListShowsFourRows() {
    OptionsRig rig;
    QVERIFY(rig.seedNumbered(7));
    rig.open();
    auto* combo = rig.w<QComboBox>("descriptionCombo");
    QVERIFY(combo->isEnabled());
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* list = combo->view();
    // The popup may open with a delay, so its visibility is polled before a row is measured.
    QTRY_VERIFY(list->isVisible());
    const int rowHeight = list->visualRect(combo->model()->index(0, 0)).height();
    QVERIFY(rowHeight > 0);
    // Integer division drops a remainder smaller than one row, so a few spare pixels in the view
    // do no harm, but room for a fifth full row would fail.
    QCOMPARE(list->viewport()->height() / rowHeight, 4);
    combo->hidePopup();
}

void TestOptions::optionGroupsFollowTheirBox() {
    OptionsRig rig;
    rig.open();
    const QList<const char*> proxy{"proxyEdit", "proxyPortEdit", "proxyUserEdit", "proxyPasswordEdit"};
    const QList<const char*> sound{"soundFileEdit", "browseButton", "playButton", "loopingBox"};
    for (const char* name : proxy + sound)
        QVERIFY2(!rig.enabled(name), name);
    rig.click("proxyBox");
    rig.click("playSoundBox");
    for (const char* name : proxy + sound)
        QVERIFY2(rig.enabled(name), name);
    QVERIFY(rig.options.useProxy);
    QVERIFY(rig.options.playSound);
    rig.click("proxyBox");
    for (const char* name : proxy)
        QVERIFY2(!rig.enabled(name), name);
    QVERIFY(!rig.options.useProxy);
}

// "played" lists the calls the fake sound is expected to record. The number after the file name
// follows the loop flag: 0 normally, 1 while a sound loops. With no file named, Play makes no call
// at all.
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
    rig.open();
    rig.click("playSoundBox");
    rig.w<QLineEdit>("soundFileEdit")->setText(before);
    rig.sound.loop = looping;
    if (action == "pick")
        rig.dialog->soundFileChooser().answerNext(QString("/x.wav"));
    else if (action == "cancel")
        rig.dialog->soundFileChooser().answerNext(std::nullopt);
    rig.click(action == "play" ? "playButton" : "browseButton");
    QTEST(rig.text("soundFileEdit"), "after");
    QTEST(rig.options.soundFile, "after");
    QTEST(rig.sound.calls, "played");
    QVERIFY(!rig.sound.playing());
    QCOMPARE(rig.dialog->soundFileChooser().executeCount(), action == "play" ? 0 : 1);
}

void TestOptions::loadOptionsFailureStopsLoading() {
    OptionsRig rig({"Modem"});
    QVERIFY(rig.seed(TwoProfiles));
    const QString nowhere = "/proc/orlntf-no-such-folder";
    overrideProgramFolder(nowhere);
    rig.open();
    QCOMPARE(rig.messages.errors, QStringList{"Unable to write to " + nowhere + "/" + SettingsFileName});
    QVERIFY(!rig.schedule.isActive());
    QCOMPARE(rig.profiles->profileCount(), 0);
    QCOMPARE(rig.w<QComboBox>("connectionCombo")->count(), 0);
    QCOMPARE(rig.dialog->state(), State::NoProfiles);
    QCOMPARE(rig.options.checkIntervalMinutes, 10);
}

void TestOptions::loadProfilesFailureStopsLoading() {
    OptionsRig rig({"Modem"});
    writeSettings(rig.folder.file(SettingsFileName), "Time=7\nAutoCheck=true\n");
    QVERIFY(QDir(rig.folder.path()).mkdir(TableFileName)); // a table that cannot be opened
    rig.open();
    QCOMPARE(rig.messages.errors.size(), 1);
    QCOMPARE(rig.options.checkIntervalMinutes, 7);
    QCOMPARE(rig.schedule.interval(), 7 * 60000);
    QVERIFY(rig.schedule.isActive());
    QCOMPARE(rig.profiles->profileCount(), 0);
    QCOMPARE(rig.dialog->state(), State::NoProfiles);
    QCOMPARE(rig.w<QComboBox>("connectionCombo")->count(), 0);
}

// "name" is the visible caption without its colon. The description list and the description edit
// share one caption, and both password fields are called "Password".
void TestOptions::accessibleNames_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("descriptionCombo") << "descriptionCombo"
                                      << "Account Descrip.";
    QTest::newRow("descriptionEdit") << "descriptionEdit"
                                     << "Account Descrip.";
    QTest::newRow("loginEdit") << "loginEdit"
                               << "Login Name";
    QTest::newRow("passwordEdit") << "passwordEdit"
                                  << "Password";
    QTest::newRow("proxyEdit") << "proxyEdit"
                               << "Proxy Server";
    QTest::newRow("proxyPortEdit") << "proxyPortEdit"
                                   << "Port";
    QTest::newRow("proxyUserEdit") << "proxyUserEdit"
                                   << "User Name";
    QTest::newRow("proxyPasswordEdit") << "proxyPasswordEdit"
                                       << "Password";
    QTest::newRow("intervalSpin") << "intervalSpin"
                                  << "Check every";
    QTest::newRow("connectionCombo") << "connectionCombo"
                                     << "Connection";
    QTest::newRow("soundFileEdit") << "soundFileEdit"
                                   << "Wave file";
    QTest::newRow("caption close button") << "captionCloseButton"
                                          << "Close";
}

void TestOptions::accessibleNames() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    OptionsRig rig;
    rig.open();
    // Qt keeps this interface in its own cache and owns it, so it must not be deleted here.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(rig.w(qPrintable(control)));
    QVERIFY(iface);
    // A field is named by its label; a list is named by its entry and labelled
    // through the label relation.
    QStringList spoken{iface->text(QAccessible::Name)};
    for (const auto& [label, relation] : iface->relations(QAccessible::Label))
        spoken << label->text(QAccessible::Name);
    // Captions carry a trailing colon on screen, so "Password:" is reduced to "Password" before it
    // is compared. One match among the collected names is enough.
    for (QString& s : spoken) {
        if (s.endsWith(':'))
            s.chop(1);
        s = s.trimmed();
    }
    QVERIFY2(spoken.contains(name), qPrintable(spoken.join('|')));
}

void TestOptions::passwordsNotExposed() {
    OptionsRig rig;
    QVERIFY(rig.seed({{"Alpha", "alice", "Hidden-Pw-1", true}}));
    rig.open();
    // The proxy fields are disabled until the box is ticked, and typing into a disabled field
    // would enter nothing, leaving no password to look for.
    rig.click("proxyBox");
    rig.type("proxyPasswordEdit", "Hidden-Pw-2");
    for (const char* name : {"passwordEdit", "proxyPasswordEdit"}) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(rig.w(name));
        QVERIFY(iface);
        // Both passwords begin with "Hidden-Pw", so one search covers both fields. The text
        // interface is checked separately because assistive programs can also read a field's
        // content through it.
        for (QAccessible::Text t : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
            QVERIFY2(!iface->text(t).contains("Hidden-Pw"), name);
        if (QAccessibleTextInterface* text = iface->textInterface())
            QVERIFY2(!text->text(0, text->characterCount()).contains("Hidden-Pw"), name);
    }
}

void TestOptions::roundTripThroughProgramEnd() {
    const QStringList passwords{"Pw-home-77", "Pw-work-88", "Proxy-pw-99"};
    OptionsRig rig({"Modem", "Office ISDN"});
    rig.open();
    rig.click("newButton");
    rig.type("descriptionEdit", "Home mail");
    rig.type("loginEdit", "alice");
    rig.type("passwordEdit", passwords[0]);
    rig.click("checkMailBox");
    rig.click("saveButton");
    rig.click("newButton");
    rig.type("descriptionEdit", "Work");
    rig.type("loginEdit", "bob");
    rig.type("passwordEdit", passwords[1]);
    rig.click("checkMailBox"); // the box kept its tick from the first profile
    rig.click("saveButton");
    QVERIFY(rig.messages.errors.isEmpty());

    rig.type("intervalSpin", "25");
    rig.click("autoCheckBox");
    rig.click("startupCheckBox");
    rig.click("doubleClickCheckBox");
    rig.click("proxyBox");
    rig.type("proxyEdit", "proxy.local");
    rig.type("proxyPortEdit", "3128");
    rig.type("proxyUserEdit", "carol");
    rig.type("proxyPasswordEdit", passwords[2]);
    rig.click("playSoundBox");
    rig.type("soundFileEdit", "/sounds/new.wav");
    rig.click("loopingBox");
    QVERIFY(rig.choose("connectionCombo", 2));
    rig.click("forceHangUpBox");
    rig.click("onlineOnlyBox");
    rig.close();

    rig.restart();
    QVERIFY2(rig.messages.errors.isEmpty(), qPrintable(rig.messages.errors.join('\n')));
    QCOMPARE(rig.profiles->profileCount(), 2);
    QCOMPARE(rig.profiles->profileNames(), QStringList({"Home mail", "Work"}));
    QCOMPARE(rig.text("loginEdit"), QString("alice"));
    QCOMPARE(rig.text("passwordEdit"), passwords[0]);
    QVERIFY(rig.ticked("checkMailBox"));
    QVERIFY(rig.choose("descriptionCombo", 1));
    QCOMPARE(rig.text("loginEdit"), QString("bob"));
    QCOMPARE(rig.text("passwordEdit"), passwords[1]);
    QVERIFY(!rig.ticked("checkMailBox"));

    const Options& o = rig.options;
    QVERIFY(!o.autoCheck);
    QVERIFY(!rig.ticked("autoCheckBox"));
    QCOMPARE(o.checkIntervalMinutes, 25);
    QCOMPARE(rig.w<QSpinBox>("intervalSpin")->value(), 25);
    QVERIFY(!rig.enabled("intervalSpin"));
    QVERIFY(!o.checkAtStartup);
    QVERIFY(o.doubleClickChecks);
    QVERIFY(o.useProxy);
    QCOMPARE(o.proxyHost, QString("proxy.local"));
    QCOMPARE(o.proxyPort, QString("3128"));
    QCOMPARE(o.proxyUser, QString("carol"));
    QCOMPARE(o.proxyPassword, passwords[2]);
    QCOMPARE(rig.text("proxyPasswordEdit"), passwords[2]);
    QVERIFY(rig.enabled("proxyPasswordEdit"));
    QVERIFY(o.playSound);
    QCOMPARE(o.soundFile, QString("/sounds/new.wav"));
    QCOMPARE(rig.text("soundFileEdit"), QString("/sounds/new.wav"));
    QVERIFY(o.loopSound);
    QVERIFY(!o.dedicatedLine);
    QVERIFY(rig.ticked("dialUpRadio"));
    QCOMPARE(o.dialUpEntry, 2);
    QCOMPARE(o.selectedDialUpEntry, 2);
    QCOMPARE(rig.w<QComboBox>("connectionCombo")->currentText(), QString("Office ISDN"));
    QCOMPARE(rig.link->service(), QString("Office ISDN"));
    QVERIFY(o.forceHangUp);
    QVERIFY(!o.stayConnected);
    QVERIFY(o.checkOnlyWhenOnline);
    QCOMPARE(rig.schedule.interval(), 25 * 60000);
    QVERIFY(!rig.schedule.isActive());

    // At rest the passwords live in the secret store only.
    rig.end();
    int files = 0;
    QDirIterator it(rig.folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        const QByteArray bytes = readAll(path);
        for (const QString& password : passwords) {
            QVERIFY2(!bytes.contains(password.toUtf8()), qPrintable(path));
            const QByteArray wide(reinterpret_cast<const char*>(password.utf16()), password.size() * 2);
            QVERIFY2(!bytes.contains(wide), qPrintable(path));
        }
    }
    QVERIFY(files >= 2);
    QCOMPARE(rig.secrets.read(SecretStore::profileEntry("Work")), std::optional<QString>(passwords[1]));
}

void TestOptions::endSequenceSavesOnce() {
    OptionsRig rig;
    QVERIFY(rig.seed(TwoProfiles));
    rig.open();
    rig.click("doubleClickCheckBox");
    rig.stored->finish(); // the program's end sequence
    QVERIFY(!rig.profiles->isOpen());
    rig.click("startupCheckBox"); // after the save: not written any more
    rig.restart();
    QVERIFY(rig.options.doubleClickChecks);
    QVERIFY(rig.options.checkAtStartup);
    QCOMPARE(rig.profiles->profileCount(), 2);
    QVERIFY(rig.messages.errors.isEmpty());
}

void TestOptions::soundFileNamedByBytesThatAreNotUtf8() {
    // A Latin-1 path written by another tool: Play names the same bytes, and the
    // end writes the line back as it was.
    OptionsRig rig;
    // The bytes F6 and E4 are not valid UTF-8 before the letters that follow them. In the literal,
    // each hex escape ends because r and n are not hex digits; a letter from a to f there would be
    // taken into the escape.
    const QByteArray settings = "[Options]\nPlayCheck=true\nPlayfile=/home/j\xF6rg/Kl\xE4nge.wav\n";
    writeAll(rig.folder.file("TARVOLD.INI"), settings);
    rig.open();
    QCOMPARE(encodeKeepingBytes(rig.text("soundFileEdit")), QByteArray("/home/j\xF6rg/Kl\xE4nge.wav"));
    rig.click("playButton");
    QCOMPARE(rig.sound.calls.size(), 1);
    QVERIFY(rig.sound.calls[0].startsWith("PlayFile("));
    QCOMPARE(encodeKeepingBytes(rig.sound.calls[0]), QByteArray("PlayFile(/home/j\xF6rg/Kl\xE4nge.wav,0)"));
    rig.stored->finish();
    // The line ends on both sides make this a match of the whole line, so a changed or re-encoded
    // byte anywhere in the path fails it.
    QVERIFY(readAll(rig.folder.file("TARVOLD.INI")).contains("\nPlayfile=/home/j\xF6rg/Kl\xE4nge.wav\n"));
}

void TestOptions::unreadPasswordsStayInTheSecretStore() {
    // The secret store cannot give the passwords while the dialog shows them
    // (a locked collection): saving other changes leaves them where they are.
    OptionsRig rig;
    QVERIFY(rig.seed({{"Work", "me@work", "pw-work", true}}));
    QVERIFY(rig.secrets.write(SecretStore::proxyEntry(), "pw-proxy"));
    // From here on the fake store withholds these two entries while still holding their values.
    rig.secrets.unreadable = {SecretStore::profileEntry("Work"), SecretStore::proxyEntry()};
    rig.open();
    QCOMPARE(rig.text("passwordEdit"), QString());
    // Only the login changes. The password field is empty because the read failed, and saving that
    // emptiness would erase the stored password.
    rig.type("loginEdit", "me@home");
    rig.click("saveButton");
    QVERIFY(rig.messages.errors.isEmpty());
    rig.secrets.unreadable.clear(); // unlocked later
    QCOMPARE((*rig.profiles).readProfile("Work")->name, QString("me@home"));
    rig.stored->finish();
    // The profile password has come through Save and the end, the proxy password through the
    // saving of the options, although both looked empty while the dialog was open.
    QCOMPARE(rig.secrets.read(SecretStore::profileEntry("Work")), std::optional<QString>("pw-work"));
    QCOMPARE(rig.secrets.read(SecretStore::proxyEntry()), std::optional<QString>("pw-proxy"));

    // A password the user types is stored as usual.
    rig.restart();
    rig.type("passwordEdit", "typed");
    rig.click("saveButton");
    QCOMPARE(rig.secrets.read(SecretStore::profileEntry("Work")), std::optional<QString>("typed"));
}

// Supplies main() with the QApplication that widgets need. The class is declared in this source
// file, so the generated moc code has to be included after it for its slots to be found.
QTEST_MAIN(TestOptions)
#include "test_options.moc"
