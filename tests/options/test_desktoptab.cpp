// SPDX-License-Identifier: MIT
// The options dialog's "Desktop" tab: the box shows and sets whether the
// desktop session starts the program, through the user's autostart entry only.
#include "AutostartEntry.h"
#include "DesktopTab.h"
#include "Fakes.h"
#include "FileBytes.h"
#include "OptionsRig.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

class TestDesktopTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tickingWritesUntickingRemoves();
    void followsTheEntryWhenShown();
    void failureLeavesTheBoxAsTheDesktopSeesIt();
    void inTheOptionsDialog();
};

void TestDesktopTab::tickingWritesUntickingRemoves() {
    QTemporaryDir config;
    FakeMessages messages;
    DesktopTab tab(AutostartEntry(config.path(), "/usr/bin/orlntf"), messages);
    const QString file = config.path() + "/autostart/orlntf.desktop";
    QCOMPARE(tab.startAtLogInBox()->text(), QString("Start ORLNTF when I log in"));
    QVERIFY(!tab.startAtLogInBox()->isChecked());

    tab.startAtLogInBox()->click();
    QVERIFY(tab.startAtLogInBox()->isChecked());
    QVERIFY(readAll(file).contains("\nExec=/usr/bin/orlntf\n"));

    tab.startAtLogInBox()->click();
    QVERIFY(!tab.startAtLogInBox()->isChecked());
    QVERIFY(!QFile::exists(file));
    QVERIFY(messages.errors.isEmpty());
}

void TestDesktopTab::followsTheEntryWhenShown() {
    QTemporaryDir config;
    FakeMessages messages;
    AutostartEntry entry(config.path(), "/usr/bin/orlntf");
    QVERIFY(entry.enable());
    DesktopTab tab(entry, messages);
    QVERIFY(tab.startAtLogInBox()->isChecked());
    // The user turns it off in the desktop's own settings, then opens the tab again.
    QVERIFY(entry.disable());
    tab.show();
    QVERIFY(!tab.startAtLogInBox()->isChecked());
    // Showing the tab only reads: no entry appears.
    QVERIFY(!QFile::exists(entry.filePath()));
}

void TestDesktopTab::failureLeavesTheBoxAsTheDesktopSeesIt() {
    QTemporaryDir config;
    FakeMessages messages;
    QFile blocker(config.path() + "/autostart");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DesktopTab tab(AutostartEntry(config.path(), "/usr/bin/orlntf"), messages);
    tab.startAtLogInBox()->click();
    QVERIFY(!tab.startAtLogInBox()->isChecked());
    QCOMPARE(messages.errors,
             QStringList{"Unable to write to " + config.path() + "/autostart/orlntf.desktop"});
}

void TestDesktopTab::inTheOptionsDialog() {
    OptionsRig rig;
    OptionsDialog& form = rig.open();
    auto* tabs = form.findChild<QTabWidget*>("tabs");
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(2), QString("Desktop"));
    QCOMPARE(tabs->currentIndex(), 0);
    // All three tab headers fit beside each other in the window, with no scroll buttons.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(tabs->tabBar()->tabRect(i).size(), QSize(122, 20));
    QVERIFY(tabs->tabBar()->tabRect(2).right() < form.width());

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

QTEST_MAIN(TestDesktopTab)
#include "test_desktoptab.moc"
