// SPDX-License-Identifier: MIT
// The options dialog's "Desktop" tab: the box shows and sets whether the
// desktop session starts the program, through the user's autostart entry only.
#include "options/DesktopTab.h"
#include "store/AutostartEntry.h"
#include "tests/options/OptionsRig.h"
#include "tests/support/Fakes.h"
#include "tests/support/FileBytes.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

const AccountResults noResults;
const QStringList noProfiles;

AccountResult resultOf(const QString& profile, AccountResult::Outcome outcome, int count,
                       FailureReason reason, const QString& detail = QString()) {
    AccountResult r;
    r.profile = profile;
    r.outcome = outcome;
    r.newCount = count;
    r.reason = reason;
    r.detail = detail;
    r.checkedAt = QDateTime(QDate::currentDate().addDays(-3), QTime(8, 15, 30));
    return r;
}

QCheckBox* box(const DesktopTab& tab, const char* name) {
    return tab.findChild<QCheckBox*>(QString::fromLatin1(name));
}

} // namespace

class TestDesktopTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tickingWritesUntickingRemoves();
    void followsTheEntryWhenShown();
    void failureLeavesTheBoxAsTheDesktopSeesIt();
    void inTheOptionsDialog();
    void notificationSwitches();
    void secureConnectionSwitch();
    void everyWayOfChangingABoxWrites_data();
    void everyWayOfChangingABoxWrites();
    void listAfterAMixedCheck();
};

void TestDesktopTab::tickingWritesUntickingRemoves() {
    QTemporaryDir config;
    FakeMessages messages;
    DesktopTab tab(AutostartEntry(config.path(), "/usr/bin/orlntf"), NotificationSettings(config.path()),
                   noResults, noProfiles, messages);
    const QString file = config.path() + "/autostart/orlntf.desktop";
    QCOMPARE(box(tab, "startAtLogInBox")->text(), QString("Start ORLNTF when I log in"));
    QVERIFY(!box(tab, "startAtLogInBox")->isChecked());

    box(tab, "startAtLogInBox")->click();
    QVERIFY(box(tab, "startAtLogInBox")->isChecked());
    QVERIFY(readAll(file).contains("\nExec=/usr/bin/orlntf\n"));

    box(tab, "startAtLogInBox")->click();
    QVERIFY(!box(tab, "startAtLogInBox")->isChecked());
    QVERIFY(!QFile::exists(file));
    QVERIFY(messages.errors.isEmpty());
}

void TestDesktopTab::followsTheEntryWhenShown() {
    QTemporaryDir config;
    FakeMessages messages;
    AutostartEntry entry(config.path(), "/usr/bin/orlntf");
    QVERIFY(entry.enable());
    DesktopTab tab(entry, NotificationSettings(config.path()), noResults, noProfiles, messages);
    QVERIFY(box(tab, "startAtLogInBox")->isChecked());
    // The user turns it off in the desktop's own settings, then opens the tab again.
    QVERIFY(entry.disable());
    tab.show();
    QVERIFY(!box(tab, "startAtLogInBox")->isChecked());
    // Showing the tab only reads: no entry appears.
    QVERIFY(!QFile::exists(entry.filePath()));
}

void TestDesktopTab::failureLeavesTheBoxAsTheDesktopSeesIt() {
    QTemporaryDir config;
    FakeMessages messages;
    writeAll(config.path() + "/autostart", "not a folder");
    DesktopTab tab(AutostartEntry(config.path(), "/usr/bin/orlntf"), NotificationSettings(config.path()),
                   noResults, noProfiles, messages);
    box(tab, "startAtLogInBox")->click();
    QVERIFY(!box(tab, "startAtLogInBox")->isChecked());
    QCOMPARE(messages.errors,
             QStringList{"Unable to write to " + config.path() + "/autostart/orlntf.desktop"});
}

void TestDesktopTab::inTheOptionsDialog() {
    OptionsRig rig;
    OptionsDialog& dialog = rig.open();
    auto* tabs = dialog.findChild<QTabWidget*>("tabs");
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(2), QString("Desktop"));
    QCOMPARE(tabs->currentIndex(), 0);
    // All three tab headers fit beside each other in the window, with no scroll buttons.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(tabs->tabBar()->tabRect(i).size(), QSize(122, 20));
    QVERIFY(tabs->tabBar()->tabRect(2).right() < dialog.width());

    // The entry lands in the user's configuration folder, pointing at this program file.
    const QString entry = AutostartEntry::userConfigHome() + "/autostart/orlntf.desktop";
    QVERIFY(!QFile::exists(entry));
    tabs->setCurrentIndex(2);
    rig.click("startAtLogInBox");
    QVERIFY(readAll(entry).contains(
        ("\nExec=" + AutostartEntry::execArgument(QCoreApplication::applicationFilePath()) + "\n").toUtf8()));

    // Nothing of it goes into the settings file: after the program's end the
    // file holds the same keys as without the tab.
    rig.restart();
    const QByteArray ini = readAll(rig.folder.file("TARVOLD.INI"));
    QVERIFY(!ini.isEmpty());
    QVERIFY(!ini.toLower().contains("autostart"));
    QVERIFY(rig.ticked("startAtLogInBox"));
    QVERIFY(rig.messages.errors.isEmpty());
}

void TestDesktopTab::notificationSwitches() {
    QTemporaryDir config;
    FakeMessages messages;
    {
        DesktopTab tab(AutostartEntry(config.path(), "/usr/bin/orlntf"), NotificationSettings(config.path()),
                       noResults, noProfiles, messages);
        QCOMPARE(box(tab, "notifyNewMailBox")->text(), QString("Notify me of new mail"));
        QCOMPARE(box(tab, "notifyFailuresBox")->text(), QString("Notify me when an account fails"));
        // On until the user turns them off; showing the tab writes nothing.
        QVERIFY(box(tab, "notifyNewMailBox")->isChecked());
        QVERIFY(box(tab, "notifyFailuresBox")->isChecked());
        QVERIFY(!QFile::exists(config.path() + "/orlntf/notifications.conf"));
        box(tab, "notifyFailuresBox")->click();
    }
    NotificationSettings settings(config.path());
    QVERIFY(settings.notifyNewMail());
    QVERIFY(!settings.notifyAccountFailures());
    DesktopTab again(AutostartEntry(config.path(), "/usr/bin/orlntf"), NotificationSettings(config.path()),
                     noResults, noProfiles, messages);
    QVERIFY(box(again, "notifyNewMailBox")->isChecked());
    QVERIFY(!box(again, "notifyFailuresBox")->isChecked());
    box(again, "notifyFailuresBox")->click();
    QVERIFY(NotificationSettings(config.path()).notifyAccountFailures());
    QVERIFY(messages.errors.isEmpty());

    // A configuration folder that cannot be written: the user is told, and
    // the box shows what will happen.
    QTemporaryDir blocked;
    writeAll(blocked.path() + "/orlntf", "not a folder");
    DesktopTab stuck(AutostartEntry(blocked.path(), "/usr/bin/orlntf"), NotificationSettings(blocked.path()),
                     noResults, noProfiles, messages);
    box(stuck, "notifyNewMailBox")->click();
    QVERIFY(box(stuck, "notifyNewMailBox")->isChecked());
    QCOMPARE(messages.errors.size(), 1);
}

void TestDesktopTab::secureConnectionSwitch() {
    QTemporaryDir config;
    FakeMessages messages;
    QList<bool> announced;
    {
        DesktopTab tab(AutostartEntry(config.path(), "/usr/bin/orlntf"), NotificationSettings(config.path()),
                       noResults, noProfiles, messages);
        connect(&tab, &DesktopTab::alwaysSecureChanged, this,
                [&announced](bool on) { announced.append(on); });
        QCOMPARE(box(tab, "alwaysSecureBox")->text(), QString("Always use a secure connection (https)"));
        // Off until the user turns it on.
        QVERIFY(!box(tab, "alwaysSecureBox")->isChecked());
        box(tab, "alwaysSecureBox")->click();
    }
    QCOMPARE(announced, QList<bool>{true});
    QVERIFY(NotificationSettings(config.path()).alwaysSecure());
    // Beside the notification switches, which it leaves as they were.
    QVERIFY(NotificationSettings(config.path()).notifyNewMail());
    QVERIFY(readAll(config.path() + "/orlntf/notifications.conf").contains("AlwaysSecure=true"));
    DesktopTab again(AutostartEntry(config.path(), "/usr/bin/orlntf"), NotificationSettings(config.path()),
                     noResults, noProfiles, messages);
    QVERIFY(box(again, "alwaysSecureBox")->isChecked());

    // A switch that cannot be written stays off, and that is what the connections are told.
    QTemporaryDir blocked;
    writeAll(blocked.path() + "/orlntf", "not a folder");
    DesktopTab stuck(AutostartEntry(blocked.path(), "/usr/bin/orlntf"), NotificationSettings(blocked.path()),
                     noResults, noProfiles, messages);
    connect(&stuck, &DesktopTab::alwaysSecureChanged, this, [&announced](bool on) { announced.append(on); });
    box(stuck, "alwaysSecureBox")->click();
    QVERIFY(!box(stuck, "alwaysSecureBox")->isChecked());
    QCOMPARE(announced, (QList<bool>{true, false}));
    QCOMPARE(messages.errors.size(), 1);
}

// A box is changed by a click, by the keyboard or by assistive technology's
// "Toggle" action (which changes the state with no click): each writes.
enum class Change { Click, SpaceKey, AccessibleToggle };
Q_DECLARE_METATYPE(Change)

void TestDesktopTab::everyWayOfChangingABoxWrites_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<Change>("change");
    const std::pair<const char*, Change> ways[] = {{"click", Change::Click},
                                                   {"space key", Change::SpaceKey},
                                                   {"accessible toggle", Change::AccessibleToggle}};
    for (const char* box : {"startAtLogInBox", "notifyNewMailBox", "notifyFailuresBox", "alwaysSecureBox"})
        for (const auto& [way, change] : ways)
            QTest::addRow("%s by %s", box, way) << QString::fromLatin1(box) << change;
}

void TestDesktopTab::everyWayOfChangingABoxWrites() {
    QFETCH(QString, box);
    QFETCH(Change, change);
    QTemporaryDir config;
    FakeMessages messages;
    DesktopTab tab(AutostartEntry(config.path(), "/usr/bin/orlntf"), NotificationSettings(config.path()),
                   noResults, noProfiles, messages);
    tab.show();
    auto* checkBox = tab.findChild<QCheckBox*>(box);
    QVERIFY(checkBox);
    // What the desktop will do, read from the files the tab writes.
    auto written = [&] {
        if (box == "startAtLogInBox")
            return AutostartEntry(config.path(), "/usr/bin/orlntf").isEnabled();
        NotificationSettings settings(config.path());
        if (box == "alwaysSecureBox")
            return settings.alwaysSecure();
        return box == "notifyNewMailBox" ? settings.notifyNewMail() : settings.notifyAccountFailures();
    };
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(checkBox);
    QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr;
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    auto changeIt = [&] {
        switch (change) {
        case Change::Click:
            checkBox->click();
            break;
        case Change::SpaceKey:
            checkBox->setFocus();
            QTest::keyClick(checkBox, Qt::Key_Space);
            break;
        case Change::AccessibleToggle:
            actions->doAction(QAccessibleActionInterface::toggleAction());
            break;
        }
    };
    const bool before = checkBox->isChecked();
    QCOMPARE(written(), before);
    changeIt();
    QCOMPARE(checkBox->isChecked(), !before);
    QCOMPARE(written(), !before);
    changeIt();
    QCOMPARE(checkBox->isChecked(), before);
    QCOMPARE(written(), before);
    QVERIFY(messages.errors.isEmpty());
}

void TestDesktopTab::listAfterAMixedCheck() {
    QTemporaryDir config;
    FakeMessages messages;
    AccountResults results;
    QStringList profiles{"Alice", "Bob", "Carol", "Dave", "Erin", "Frank"};
    DesktopTab tab(AutostartEntry(config.path(), "/usr/bin/orlntf"), NotificationSettings(config.path()),
                   results, profiles, messages);
    auto* list = tab.findChild<QTreeWidget*>("resultsList");
    QVERIFY(list);
    QCOMPARE(list->topLevelItemCount(), 6);
    QCOMPARE(list->topLevelItem(0)->text(2), QString("not checked yet"));

    using O = AccountResult::Outcome;
    results.record(resultOf("Alice", O::NewMail, 3, FailureReason::None));
    results.record(resultOf("Bob", O::NoNewMail, 0, FailureReason::None));
    results.record(resultOf("Carol", O::Failed, 0, FailureReason::LoginNotAccepted));
    results.record(
        resultOf("Dave", O::Failed, 0, FailureReason::ProxyRefused, "407 Proxy Authentication Required"));
    results.record(resultOf("Erin", O::Failed, 0, FailureReason::Other, "500 Internal Server Error"));
    tab.refreshResults();

    const QList<QPair<QString, QString>> expected{
        {"Alice", "3 new mail"},
        {"Bob", "no new mail"},
        {"Carol", "failed: login not accepted"},
        {"Dave", "failed: proxy refused its credentials"},
        {"Erin", "failed: 500 Internal Server Error"},
        {"Frank", "not checked yet"},
    };
    QCOMPARE(list->topLevelItemCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(list->topLevelItem(i)->text(0), expected.at(i).first);
        QCOMPARE(list->topLevelItem(i)->text(2), expected.at(i).second);
    }
    // The check of an earlier day shows its date; one of today its time only.
    QCOMPARE(list->topLevelItem(0)->text(1),
             QLocale().toString(results.find("Alice")->checkedAt, QLocale::ShortFormat));
    AccountResult now = resultOf("Bob", O::NoNewMail, 0, FailureReason::None);
    now.checkedAt = QDateTime(QDate::currentDate(), QTime(0, 5, 9));
    results.record(now);
    tab.refreshResults();
    QCOMPARE(list->topLevelItem(1)->text(1), QLocale().toString(QTime(0, 5, 9), QLocale::ShortFormat));
    QCOMPARE(list->topLevelItem(5)->text(1), QString("-"));
    // The list only shows: nothing in it can be edited or chosen.
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(list->selectionMode(), QAbstractItemView::NoSelection);

    // A later check of one profile changes its row only; a removed profile leaves the list.
    results.record(resultOf("Carol", O::NoNewMail, 0, FailureReason::None));
    profiles.removeAll("Frank");
    tab.show();
    QCOMPARE(list->topLevelItemCount(), 5);
    QCOMPARE(list->topLevelItem(2)->text(2), QString("no new mail"));
    QCOMPARE(list->topLevelItem(3)->text(2), QString("failed: proxy refused its credentials"));
}

QTEST_MAIN(TestDesktopTab)
#include "test_desktoptab.moc"
