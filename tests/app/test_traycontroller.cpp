// SPDX-License-Identifier: MIT
#include "TrayMenu.h"
#include "Fakes.h"
#include "MailGrid.h"
#include "SignalWatcher.h"
#include "TrayController.h"
#include "TrayIcon.h"

#include <QAction>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>

Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)

class TestTrayController : public QObject {
    Q_OBJECT

    // The main window with every link recording what it was asked.
    struct Rig {
        TrayController form;
        Options options;
        MailGrid grid;
        FakeSound sound{&form.State().SoundPlaying};
        FakeShell shell;
        FakeMessages messages;
        QStringList calls;
        bool ownConnection = false;
        Rig() {
            form.SetOptions(&options);
            form.SetMailGrid(&grid);
            form.SetSound(&sound);
            form.SetShell(&shell);
            form.SetMessages(&messages);
            grid.AddRow();
            grid.AddRow();
            MainWindowLinks& l = form.Links;
            auto record = [this](const char* name) { return [this, name] { calls << name; }; };
            l.ShowMailWindow = record("ShowMail");
            l.HideMailWindow = record("HideMail");
            l.ShowOptions = record("ShowOptions");
            l.Timer1Timer = [this] {
                calls << "Check";
                // A check runs while the end is asked for: it unwinds first.
                if (endDuringCheck) {
                    form.State().CheckRunning = true;
                    form.Exit1Click();
                    calls << "CheckUnwound";
                    form.State().CheckRunning = false;
                }
            };
            l.CheckEmail1Click = [this] {
                form.State().ManualCheck = true;
                calls << "ManualCheck";
            };
            l.AbortRequests = record("Abort");
            l.DestroyClients = record("DestroyClients");
            l.OptionsDestroy = record("OptionsDestroy");
            l.SetCheckRunning = [this](bool on) { calls << (on ? "Running" : "NotRunning"); };
            l.OwnConnection = [this] { return ownConnection; };
            l.DialUpHangUp = [this] {
                calls << "HangUp";
                ownConnection = false;
            };
            l.DialUpCancel = record("CancelDial");
            l.BringToFront = record("Front");
            l.ExitLoop = [this](int code) { calls << QString("Exit(%1)").arg(code); };
        }
        bool endDuringCheck = false;
        QAction* item(const char* name) { return form.PopupMenu1().findChild<QAction*>(name); }
    };

private Q_SLOTS:
    void menuItems() {
        Rig r;
        const QList<QAction*> actions = r.form.PopupMenu1().actions();
        QStringList names, captions;
        QList<int> help;
        for (QAction* a : actions) {
            names << a->objectName();
            captions << a->text();
            help << TrayMenu::HelpContext(a);
        }
        QCOMPARE(names, (QStringList{"CheckEmail1", "Options1", "ViewMessageHeader1", "AboutUs1", "Exit1"}));
        QCOMPARE(captions, (QStringList{" Check WebMail", " Options", " View Message Header",
                                        " Visit Our Web-Site", " Exit ORLNTF"}));
        QCOMPARE(help, (QList<int>{410, 420, 460, 500, 530}));
        QVERIFY(!r.item("ViewMessageHeader1")->isEnabled());
        QCOMPARE(r.form.PopupMenu1().objectName(), QString("PopupMenu1"));
        QCOMPARE(r.form.windowTitle(), QString("Orlavin E-Mail Notify"));
    }

    void viewHeaderFollowsCount_data() {
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("one") << 1 << true;
        QTest::newRow("after deletes below zero") << -1 << false;
    }
    void viewHeaderFollowsCount() {
        QFETCH(int, total);
        QFETCH(bool, enabled);
        Rig r;
        r.item("ViewMessageHeader1")->setEnabled(!enabled);
        r.form.State().TotalNewCount = total;
        Q_EMIT r.form.PopupMenu1().aboutToShow();
        QCOMPARE(r.item("ViewMessageHeader1")->isEnabled(), enabled);
    }

    void menuCommands_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("firstRowMarked");
        QTest::newRow("check") << "CheckEmail1" << QStringList{"Running", "ManualCheck", "NotRunning"}
                               << false;
        QTest::newRow("options") << "Options1" << QStringList{"ShowOptions"} << false;
        QTest::newRow("view header") << "ViewMessageHeader1" << QStringList{"ShowMail"} << true;
    }
    void menuCommands() {
        QFETCH(QString, item);
        QFETCH(QStringList, calls);
        QFETCH(bool, firstRowMarked);
        Rig r;
        r.item(item.toLatin1())->setEnabled(true);
        r.item(item.toLatin1())->trigger();
        QCOMPARE(r.calls, calls);
        QCOMPARE(r.grid.RowSelected(1), firstRowMarked);
    }

    void visitWebSite_data() {
        QTest::addColumn<bool>("openWorks");
        QTest::addColumn<int>("calls");
        QTest::newRow("shell opens it") << true << 1;
        QTest::newRow("falls back to the browser") << false << 2;
    }
    void visitWebSite() {
        QFETCH(bool, openWorks);
        QFETCH(int, calls);
        qputenv("ORLNTF_MAKER_URL", "http://maker.test/");
        Rig r;
        r.shell.OpenWorks = openWorks;
        r.shell.BrowserWorks = false;
        r.item("AboutUs1")->trigger();
        QCOMPARE(r.shell.Calls.size(), calls);
        QCOMPARE(r.shell.Calls.first(), QString("Open(http://maker.test/)"));
        QVERIFY(r.messages.Errors.isEmpty()); // a failure is not reported
        qunsetenv("ORLNTF_MAKER_URL");
    }

    void doubleClick_data() {
        QTest::addColumn<bool>("listReady");
        QTest::addColumn<bool>("dbClickCheck");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("firstRowMarked");
        QTest::newRow("list ready") << true << true << QStringList{"Front", "ShowMail"} << true;
        QTest::newRow("check on double click")
            << false << true << QStringList{"HideMail", "Running", "ManualCheck", "NotRunning"} << false;
        QTest::newRow("options") << false << false << QStringList{"Front", "ShowOptions"} << false;
    }
    void doubleClick() {
        QFETCH(bool, listReady);
        QFETCH(bool, dbClickCheck);
        QFETCH(QStringList, calls);
        QFETCH(bool, firstRowMarked);
        Rig r;
        r.form.State().ListReady = listReady;
        r.options.DbClickCheck = dbClickCheck;
        r.form.Tray().Logic().Pressed(); // a double click starts as a press
        r.form.Tray().Logic().DoubleClicked();
        QCOMPARE(r.calls, calls);
        QCOMPARE(r.grid.RowSelected(1), firstRowMarked);
        QCOMPARE(r.form.State().ManualCheck, dbClickCheck && !listReady);
        // The press's single click was cancelled: no menu after the wait.
        QVERIFY(!r.form.Tray().ClickPending());
        QVERIFY(!r.form.PopupMenu1().isVisible());
    }

    void trayButtons_data() {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<bool>("clickPending");
        QTest::addColumn<int>("doubleClicks");
        QTest::newRow("left") << QSystemTrayIcon::Trigger << true << 0;
        QTest::newRow("right") << QSystemTrayIcon::Context << true << 0;
        QTest::newRow("middle") << QSystemTrayIcon::MiddleClick << true << 0;
        QTest::newRow("double") << QSystemTrayIcon::DoubleClick << false << 1;
        QTest::newRow("unknown") << QSystemTrayIcon::Unknown << false << 0;
    }
    // Every button's press waits for the single click; a double click fires at once.
    void trayButtons() {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(bool, clickPending);
        QFETCH(int, doubleClicks);
        Rig r;
        QSignalSpy clicks(&r.form.Tray(), &TrayIcon::Click);
        QSignalSpy doubles(&r.form.Tray(), &TrayIcon::DblClick);
        Q_EMIT r.form.Tray().Platform().activated(reason);
        QCOMPARE(r.form.Tray().ClickPending(), clickPending);
        QCOMPARE(clicks.size(), 0);
        QCOMPARE(doubles.size(), doubleClicks);
    }

    void clickOpensTheMenu() {
        Rig r;
        r.form.State().TotalNewCount = 2;
        r.form.TrayIconClick();
        QVERIFY(r.form.PopupMenu1().isVisible());
        QVERIFY(r.item("ViewMessageHeader1")->isEnabled());
        QCOMPARE(r.calls, QStringList{"Front"});
        r.form.PopupMenu1().hide();
    }

    void mouseEnterStopsSound() {
        Rig r;
        r.form.TrayIconMouseEnter();
        QVERIFY(r.sound.Calls.isEmpty()); // nothing plays: nothing to stop
        r.sound.PlayNewMailSound("/x.wav", true);
        r.form.Tray().Logic().OnMouseEnter();
        QCOMPARE(r.sound.Calls.last(), QString("nreset"));
        QVERIFY(!r.form.State().SoundPlaying);
    }

    void startUp_data() {
        QTest::addColumn<bool>("startCheck");
        QTest::addColumn<int>("checks");
        QTest::newRow("StartCheck on") << true << 1;
        QTest::newRow("StartCheck off") << false << 0;
    }
    void startUp() {
        QFETCH(bool, startCheck);
        QFETCH(int, checks);
        Rig r;
        r.options.StartCheck = startCheck;
        QVERIFY(r.form.State().FirstShow);
        QCOMPARE(r.form.Tray().Logic().State(), TrayState::tsAnimated);
        r.form.State().ListReady = true;
        r.form.FormShow();
        QCOMPARE(r.form.Tray().Logic().State(), TrayState::tsEnabled);
        QCOMPARE(r.form.Tray().Logic().Picture(), QString("DICON"));
        QVERIFY(!r.form.State().ListReady);
        QVERIFY(r.form.Timer2().isActive());
        QCOMPARE(r.form.Timer2().interval(), 500);
        r.form.Timer2Timer();
        QVERIFY(!r.form.Timer2().isActive());
        // A later show repeats the show's steps but not the start-up action.
        r.form.FormShow();
        QVERIFY(!r.form.Timer2().isActive());
        QCOMPARE(r.calls.count("Check"), checks);
        QVERIFY(!r.form.State().ManualCheck); // an automatic check
        QVERIFY(!r.form.isVisible());
    }

    void exitHangsUpOwnConnection_data() {
        QTest::addColumn<bool>("own");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("own connection")
            << true << QStringList{"HangUp", "Abort", "OptionsDestroy", "DestroyClients", "Exit(0)"};
        QTest::newRow("no own connection")
            << false << QStringList{"Abort", "OptionsDestroy", "DestroyClients", "Exit(0)"};
    }
    void exitHangsUpOwnConnection() {
        QFETCH(bool, own);
        QFETCH(QStringList, calls);
        Rig r;
        // Whatever the hang-up options say.
        r.options.NoHangup = true;
        r.options.Hangup = false;
        r.ownConnection = own;
        r.item("Exit1")->trigger();
        QVERIFY(r.form.State().Terminating);
        QTRY_VERIFY(r.form.Ended());
        QCOMPARE(r.calls, calls);
        r.form.Ending(); // runs once
        QCoreApplication::processEvents();
        QCOMPARE(r.calls.count("Exit(0)"), 1);
    }

    void endWaitsForTheCheck() {
        Rig r;
        r.endDuringCheck = true;
        r.form.Timer1Timer();
        // The check unwound before the windows and clients went.
        QTRY_VERIFY(r.form.Ended());
        QCOMPARE(r.calls, (QStringList{"Running", "Check", "Abort", "CancelDial", "CheckUnwound",
                                       "NotRunning", "OptionsDestroy", "DestroyClients", "Exit(0)"}));
    }

    void endWaitsForTheDelete() {
        Rig r;
        r.form.State().DeleteInProgress = true;
        r.form.Ending();
        QCoreApplication::processEvents();
        QVERIFY(!r.form.Ended());
        r.form.State().DeleteInProgress = false;
        r.form.DeleteFinished();
        QTRY_VERIFY(r.form.Ended());
        QVERIFY(!r.calls.contains("Check")); // no check starts once the end is under way
    }

    void checkAfterDelete() {
        Rig r;
        r.form.DeleteFinished();
        QVERIFY(r.calls.isEmpty());
        r.form.State().CheckAfterDelete = true;
        r.form.DeleteFinished();
        QCOMPARE(r.calls.count("Check"), 1);
        QVERIFY(!r.form.State().CheckAfterDelete);
    }

    void quitRequestEndsNormally() {
        // The session manager's quit arrives as the application's Quit event.
        Rig r;
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
        QTRY_VERIFY(r.form.Ended());
        QVERIFY(r.calls.contains("OptionsDestroy"));
    }

    void signalsEndNormally_data() {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void signalsEndNormally() {
        QFETCH(int, number);
        Rig r;
        r.ownConnection = true;
        SignalWatcher watcher;
        connect(&watcher, &SignalWatcher::Received, &r.form, [&r] { r.form.Ending(); });
        ::raise(number);
        QTRY_VERIFY(r.form.Ended());
        QCOMPARE(r.calls, (QStringList{"Abort", "HangUp", "OptionsDestroy", "DestroyClients", "Exit(0)"}));
    }

    void handlerErrorsGoToTheErrorBox() {
        Rig r;
        r.form.Links.ShowOptions = [] { throw std::runtime_error("Table is locked"); };
        r.item("Options1")->trigger();
        QCOMPARE(r.messages.Errors, QStringList{"Table is locked"});
    }
};

QTEST_MAIN(TestTrayController)
#include "test_traycontroller.moc"
