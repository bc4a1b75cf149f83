// SPDX-License-Identifier: MIT
#include "app/SignalWatcher.h"
#include "app/TrayController.h"
#include "app/TrayIcon.h"
#include "app/TrayMenu.h"
#include "gui/MessageBox.h"
#include "tests/support/Fakes.h"
#include "tests/support/TrayControllerFixture.h"

#include <QAction>
#include <QCursor>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <stdexcept>

// The error boxes on screen.
QList<QMessageBox*> visibleErrorBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible() && box->icon() == QMessageBox::Critical)
            boxes << box;
    }
    return boxes;
}

class TestTrayController : public QObject {
    Q_OBJECT

    // The tray controller with every link recording what it was asked.
    struct Rig : TrayControllerFixture {
        bool ownConnection = false;
        bool manualCheck = false; // a check asked for by the user
        // With a box display, errors go to error boxes on it (errorBoxes).
        explicit Rig(ErrorBoxDisplay* boxDisplay = nullptr) : TrayControllerFixture({}, false, boxDisplay) {
            TrayController* f = &controller;
            connect(f, &TrayController::showMailWindowRequested, record("ShowMail"));
            connect(f, &TrayController::hideMailWindowRequested, record("HideMail"));
            connect(f, &TrayController::showOptionsRequested, record("ShowOptions"));
            // The checks are marked running while they run, as the real one is.
            connect(f, &TrayController::checkRequested, [this] {
                const Activity::Scope running = activity.checkScope();
                calls << "Check";
                // A check runs while the end is asked for: it unwinds first.
                if (endDuringCheck) {
                    controller.quit();
                    calls << "CheckUnwound";
                }
            });
            connect(f, &TrayController::checkNowRequested, [this] {
                const Activity::Scope running = activity.checkScope();
                manualCheck = true;
                calls << "ManualCheck";
            });
            connect(f, &TrayController::abortRequested, record("Abort"));
            connect(f, &TrayController::releaseClientsRequested, record("DestroyClients"));
            connect(f, &TrayController::finishRequested, record("OptionsDestroy"));
            connect(&activity, &Activity::checkRunningChanged,
                    [this](bool on) { calls << (on ? "Running" : "NotRunning"); });
            connect(f, &TrayController::hangUpOwnConnectionRequested, [this] {
                if (!ownConnection)
                    return;
                calls << "HangUp";
                ownConnection = false;
            });
            connect(f, &TrayController::dialCancelRequested, record("CancelDial"));
            connect(f, &TrayController::bringToFrontRequested, record("Front"));
            connect(f, &TrayController::exitRequested,
                    [this](int code) { calls << QString("Exit(%1)").arg(code); });
        }
        bool endDuringCheck = false;
        bool ended() const { return activity.shutdown() == Shutdown::Done; }
        QAction* item(const char* name) { return controller.menu().findChild<QAction*>(name); }
    };

private Q_SLOTS:
    // Each test's end dismisses boxes from then on; the next test starts afresh.
    void init() { MessageBox::resetDismissing(); }

    void menuItems() {
        Rig r;
        const QList<QAction*> actions = r.controller.menu().actions();
        QStringList names, captions;
        for (QAction* a : actions) {
            names << a->objectName();
            captions << a->text();
        }
        QCOMPARE(names, (QStringList{"checkNowAction", "optionsAction", "newMailAction", "webSiteAction",
                                     "quitAction"}));
        QCOMPARE(captions, (QStringList{" Check WebMail", " Options", " View Message Header",
                                        " Visit Our Web-Site", " Exit ORLNTF"}));
        QVERIFY(!r.item("newMailAction")->isEnabled());
        QCOMPARE(r.controller.menu().objectName(), QString("trayMenu"));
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
        r.item("newMailAction")->setEnabled(!enabled);
        r.outcome.setTotalNewCount(total);
        Q_EMIT r.controller.menu().aboutToShow();
        QCOMPARE(r.item("newMailAction")->isEnabled(), enabled);
    }

    void menuCommands_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("check") << "checkNowAction" << QStringList{"Running", "ManualCheck", "NotRunning"};
        QTest::newRow("options") << "optionsAction" << QStringList{"ShowOptions"};
        QTest::newRow("view header") << "newMailAction" << QStringList{"ShowMail"};
    }
    void menuCommands() {
        QFETCH(QString, item);
        QFETCH(QStringList, calls);
        Rig r;
        r.item(item.toLatin1())->setEnabled(true);
        r.item(item.toLatin1())->trigger();
        QCOMPARE(r.calls, calls);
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
        // Set before the rig is built, so the address is in place however early it is read. The
        // test compares it with the first shell call.
        qputenv("ORLNTF_MAKER_URL", "http://maker.test/");
        Rig r;
        r.shell.openWorks = openWorks;
        // The browser fails in both rows. With openWorks false both attempts therefore fail, which
        // gives two calls and still no error message; with it true the browser is never tried and
        // the count stays 1.
        r.shell.browserWorks = false;
        r.item("webSiteAction")->trigger();
        QCOMPARE(r.shell.calls.size(), calls);
        QCOMPARE(r.shell.calls.first(), QString("Open(http://maker.test/)"));
        QVERIFY(r.messages.errors.isEmpty()); // a failure is not reported
        qunsetenv("ORLNTF_MAKER_URL");
    }

    void doubleClick_data() {
        QTest::addColumn<bool>("listReady");
        QTest::addColumn<bool>("dbClickCheck");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("list ready") << true << true << QStringList{"Front", "ShowMail"};
        QTest::newRow("check on double click")
            << false << true << QStringList{"HideMail", "Running", "ManualCheck", "NotRunning"};
        QTest::newRow("options") << false << false << QStringList{"Front", "ShowOptions"};
    }
    void doubleClick() {
        QFETCH(bool, listReady);
        QFETCH(bool, dbClickCheck);
        QFETCH(QStringList, calls);
        Rig r;
        r.outcome.setListReady(listReady);
        r.options.doubleClickChecks = dbClickCheck;
        r.host->press(); // a double click starts as a press
        r.host->doublePress();
        QCOMPARE(r.calls, calls);
        QCOMPARE(r.manualCheck, dbClickCheck && !listReady);
        // The press's single click was cancelled: no menu after the wait.
        r.host->clickWait.fire();
        QVERIFY(!r.controller.menu().isVisible());
    }

    // The click on the new-mail notification opens the list as the double click does.
    void notificationOpensTheList() {
        Rig r;
        r.outcome.setListReady(true);
        r.controller.openNewMailFromNotification();
        QCOMPARE(r.calls, (QStringList{"Front", "ShowMail"}));
    }

    void clickOpensTheMenu() {
        Rig r;
        r.outcome.setTotalNewCount(2);
        r.host->press();
        QVERIFY(!r.controller.menu().isVisible()); // the single click waits for a second press
        r.host->clickWait.fire();
        QVERIFY(r.controller.menu().isVisible());
        QVERIFY(r.item("newMailAction")->isEnabled());
        // The menu alone comes forward, no other window of the program.
        QCOMPARE(r.calls, QStringList{});
        r.controller.menu().hide();
    }

    // Where menus need a window to hang from (Wayland), the program's menu opens
    // only attached to its window that has the focus, over it; else it stays shut.
    void menuOnlyOverAWindow_data() {
        QTest::addColumn<QString>("windows"); // "none", "hidden", "shown", "active"
        QTest::addColumn<bool>("opens");
        QTest::newRow("no window") << "none" << false;
        QTest::newRow("a hidden window") << "hidden" << false;
        QTest::newRow("a window shown without the focus") << "shown" << false;
        QTest::newRow("the active window of two") << "active" << true;
    }
    void menuOnlyOverAWindow() {
        QFETCH(QString, windows);
        QFETCH(bool, opens);
        TrayControllerFixture r({}, true);
        QWidget first;
        QWidget second;
        first.setGeometry(20, 20, 300, 200);
        second.setGeometry(380, 20, 300, 200);
        if (windows == "shown") {
            first.show();
            QVERIFY(QTest::qWaitForWindowExposed(&first));
            QApplication::setActiveWindow(nullptr);
        }
        if (windows == "active") {
            first.show();
            second.show();
            QApplication::setActiveWindow(&second);
        }
        QWidget& owner = windows == "active" ? second : first;
        if (windows == "active")
            QVERIFY(QTest::qWaitForWindowActive(&owner));
        r.controller.onTrayMenuRequested(QPoint(5, 5));
        TrayMenu& menu = r.controller.menu();
        QCOMPARE(menu.isVisible(), opens);
        if (opens) {
            QCOMPARE(menu.windowHandle()->transientParent(), owner.windowHandle());
            QVERIFY(owner.frameGeometry().contains(menu.pos()));
            menu.hide();
        }
        // Nothing else of the program comes forward.
        QCOMPARE(r.calls, QStringList{});
    }

    void menuBesideThePointer_data() {
        QTest::addColumn<QPoint>("corner"); // 0 or 1 for each axis of the screen
        QTest::newRow("top left") << QPoint(0, 0);
        QTest::newRow("top right") << QPoint(1, 0);
        QTest::newRow("bottom left") << QPoint(0, 1);
        QTest::newRow("bottom right") << QPoint(1, 1);
    }
    // A click on an icon in a screen corner opens the whole menu on the screen with no
    // item under the pointer, so a second click there chooses nothing.
    void menuBesideThePointer() {
        QFETCH(QPoint, corner);
        Rig r;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The middle of a 24-pixel tray icon in that corner.
        const QPoint pointer(corner.x() ? screen.right() - 12 : screen.left() + 12,
                             corner.y() ? screen.bottom() - 12 : screen.top() + 12);
        QCursor::setPos(pointer);
        r.controller.onTrayClicked();
        TrayMenu& menu = r.controller.menu();
        QVERIFY(menu.isVisible());
        QVERIFY2(screen.contains(menu.geometry()), qPrintable(QDebug::toString(menu.geometry())));
        QCOMPARE(menu.actionAt(menu.mapFromGlobal(pointer)), nullptr);
        menu.hide();
    }

    void pointerArrivalStopsSound() {
        Rig r;
        r.controller.onTrayPointerEntered();
        QVERIFY(r.sound.calls.isEmpty()); // nothing plays: nothing to stop
        r.sound.playNewMailSound("/x.wav", true);
        Q_EMIT r.host->pointerEntered();
        QCOMPARE(r.sound.calls.last(), QString("stop"));
        QVERIFY(!r.sound.playing());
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
        r.options.checkAtStartup = startCheck;
        // In the tray from the start: a blank picture (an empty animated list).
        QVERIFY(r.host->shown);
        QCOMPARE(r.host->pictures, QStringList{""});
        QCOMPARE(r.host->toolTips.last(), ProgramTitle);
        r.outcome.setListReady(true);
        r.controller.onFirstShow();
        QCOMPARE(r.host->pictures, (QStringList{"", "DICON"}));
        QVERIFY(!r.outcome.listReady());
        QVERIFY(r.controller.startupTimer().isActive());
        QCOMPARE(r.controller.startupTimer().interval(), 500);
        r.controller.onStartupTimer();
        QVERIFY(!r.controller.startupTimer().isActive());
        // A later show repeats the show's steps but not the start-up action.
        r.controller.onFirstShow();
        QVERIFY(!r.controller.startupTimer().isActive());
        QCOMPARE(r.calls.count("Check"), checks);
        QVERIFY(!r.manualCheck); // an automatic check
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
        r.options.stayConnected = true;
        r.options.forceHangUp = false;
        r.ownConnection = own;
        r.item("quitAction")->trigger();
        QVERIFY(r.activity.ending());
        QTRY_VERIFY(r.ended());
        QCOMPARE(r.calls, calls);
        r.controller.ending(); // runs once
        QCoreApplication::processEvents();
        QCOMPARE(r.calls.count("Exit(0)"), 1);
    }

    void endWaitsForTheCheck() {
        Rig r;
        r.endDuringCheck = true;
        r.controller.onCheckDue();
        // The check unwound before the windows and clients went.
        QTRY_VERIFY(r.ended());
        QCOMPARE(r.calls, (QStringList{"Running", "Check", "Abort", "CancelDial", "CheckUnwound",
                                       "NotRunning", "OptionsDestroy", "DestroyClients", "Exit(0)"}));
    }

    void endWaitsForTheDelete() {
        Rig r;
        r.activity.setDeleteRunning(true);
        r.controller.ending();
        QCoreApplication::processEvents();
        QCOMPARE(r.activity.shutdown(), Shutdown::Unwinding);
        r.activity.setDeleteRunning(false);
        r.controller.deleteFinished();
        QTRY_VERIFY(r.ended());
        QVERIFY(!r.calls.contains("Check")); // no check starts once the end is under way
    }

    void checkAfterDelete() {
        Rig r;
        r.controller.deleteFinished();
        QVERIFY(r.calls.isEmpty());
        r.activity.holdCheckUntilDeleteEnds();
        r.controller.deleteFinished();
        QCOMPARE(r.calls.count("Check"), 1);
        QVERIFY(!r.activity.checkAfterDelete());
    }

    void quitRequestEndsNormally() {
        // The session manager's quit arrives as the application's Quit event.
        Rig r;
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
        QTRY_VERIFY(r.ended());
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
        connect(&watcher, &SignalWatcher::received, &r.controller, [&r] { r.controller.ending(); });
        ::raise(number);
        QTRY_VERIFY(r.ended());
        QCOMPARE(r.calls, (QStringList{"Abort", "HangUp", "OptionsDestroy", "DestroyClients", "Exit(0)"}));
    }

    // The user's own Exit still shows a box the end raises (a settings file
    // that cannot be written); a signal, even one after that Exit, dismisses it.
    void userExitKeepsEndBoxes_data() {
        QTest::addColumn<bool>("signalAfterExit");
        QTest::addColumn<bool>("dismissing");
        QTest::newRow("exit alone") << false << false;
        QTest::newRow("signal after exit") << true << true;
    }
    void userExitKeepsEndBoxes() {
        QFETCH(bool, signalAfterExit);
        QFETCH(bool, dismissing);
        MessageBox::resetDismissing();
        Rig r;
        r.controller.quit();
        if (signalAfterExit)
            r.controller.ending();
        QTRY_VERIFY(r.ended());
        QCOMPARE(MessageBox::dismissing(), dismissing);
        MessageBox::resetDismissing();
    }

    // A box or dialog open while a check runs (a question, say) does not hold
    // up the end that a signal asks for: it is closed as if dismissed, a box
    // that the unwinding check still shows returns at once, and the program
    // ends the normal way.
    void openBoxesDoNotHoldUpTheEnd_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("sessionQuit"); // the session manager's quit instead of SIGTERM
        QTest::newRow("question") << "question" << false;
        QTest::newRow("file chooser") << "file" << false;
        QTest::newRow("modal dialog") << "dialog" << false;
        QTest::newRow("question, session quit") << "question" << true;
    }
    void openBoxesDoNotHoldUpTheEnd() {
        QFETCH(QString, kind);
        QFETCH(bool, sessionQuit);
        Rig r;
        SignalWatcher watcher;
        connect(&watcher, &SignalWatcher::received, &r.controller, [&r] { r.controller.ending(); });
        bool stuck = false;
        // Should the box stay open, the test fails instead of waiting for ever.
        QTimer rescue;
        rescue.setSingleShot(true);
        connect(&rescue, &QTimer::timeout, this, [&stuck] {
            stuck = true;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w))
                    d->reject();
        });
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
        // This check stands in for the rig's own.
        QObject::disconnect(&r.controller, &TrayController::checkRequested, nullptr, nullptr);
        connect(&r.controller, &TrayController::checkRequested, this, [&] {
            r.activity.setCheckRunning(true);
            r.calls << "Check";
            QTimer::singleShot(0, [sessionQuit] {
                if (sessionQuit) {
                    QEvent quit(QEvent::Quit);
                    QCoreApplication::sendEvent(qApp, &quit);
                } else {
                    ::raise(SIGTERM);
                }
            });
            rescue.start(20000);
            if (kind == "question") {
                answer = MessageBox::question("ORLNTF", "Delete?", QMessageBox::Yes | QMessageBox::No,
                                              QMessageBox::Yes);
            } else if (kind == "file") {
                QFileDialog chooser(nullptr, "Choose a wave file");
                chooser.setOption(QFileDialog::DontUseNativeDialog);
                chooser.exec();
            } else {
                QDialog dialog;
                dialog.setModal(true);
                dialog.exec();
            }
            r.calls << "BoxClosed";
            MessageBox::critical("shown while the end is under way");
            r.calls << "CheckUnwound";
            r.activity.setCheckRunning(false);
        });
        r.controller.onCheckDue();
        QTRY_VERIFY(r.ended());
        QVERIFY(!stuck);
        if (kind == "question")
            QCOMPARE(answer, QMessageBox::No);
        QCOMPARE(r.calls.mid(r.calls.indexOf("Check")),
                 (QStringList{"Check", "Abort", "CancelDial", "BoxClosed", "CheckUnwound", "NotRunning",
                              "OptionsDestroy", "DestroyClients", "Exit(0)"}));
    }

    // An error box holds nothing: the same error while it is open shows no
    // second box, the tray's clicks and menu answer, and Exit ends the program
    // (the box goes with it).
    void errorBoxLeavesTheTrayWorking() {
        MessageBoxDisplay display;
        Rig r(&display);
        r.options.doubleClickChecks = false;
        connect(&r.controller, &TrayController::checkRequested,
                [] { throw std::runtime_error("Error in checking Box"); });
        Q_EMIT r.schedule.due();
        Q_EMIT r.schedule.due();
        QCOMPARE(r.calls, (QStringList{"Running", "Check", "NotRunning", "Running", "Check", "NotRunning"}));
        QList<QMessageBox*> boxes = visibleErrorBoxes();
        QCOMPARE(boxes.size(), 1);
        QMessageBox* box = boxes.first();
        QCOMPARE(box->windowTitle(), QString("ORLNTF"));
        QCOMPARE(box->text(), QString("Error in checking Box"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!QGuiApplication::modalWindow());

        r.calls.clear();
        r.host->press();
        r.host->clickWait.fire();
        QVERIFY(r.controller.menu().isVisible());
        r.controller.menu().hide();
        r.host->press();
        r.host->doublePress();
        QCOMPARE(r.calls, (QStringList{"Front", "ShowOptions"}));

        r.item("quitAction")->trigger();
        QTRY_VERIFY(r.calls.contains("Exit(0)"));
        QVERIFY(r.ended());
        QTRY_VERIFY(visibleErrorBoxes().isEmpty());
    }

    // The user's Exit closes the boxes already open; a box that the end itself
    // shows (the settings file cannot be written) is the last word: the program
    // leaves once it is dismissed.
    void exitWaitsOnlyForTheEndsOwnBox_data() {
        QTest::addColumn<bool>("boxBefore");
        QTest::addColumn<bool>("boxAtTheEnd");
        QTest::newRow("a box open at Exit") << true << false;
        QTest::newRow("a box of the end") << false << true;
        QTest::newRow("both") << true << true;
    }
    void exitWaitsOnlyForTheEndsOwnBox() {
        QFETCH(bool, boxBefore);
        QFETCH(bool, boxAtTheEnd);
        FakeErrorBoxDisplay display;
        Rig r(&display);
        if (boxAtTheEnd)
            connect(&r.controller, &TrayController::finishRequested,
                    [&r] { r.errorBoxes->showError("Unable to write to TARVOLD.INI"); });
        if (boxBefore)
            r.errorBoxes->showError("Error in checking Box");
        r.controller.quit();
        QTRY_VERIFY(r.ended());
        QCOMPARE(r.calls.contains("Exit(0)"), !boxAtTheEnd);
        QCOMPARE(display.openTexts(),
                 boxAtTheEnd ? QStringList{"Unable to write to TARVOLD.INI"} : QStringList{});
        if (boxAtTheEnd) {
            display.dismiss(0);
            QCOMPARE(r.calls.count("Exit(0)"), 1);
        }
    }

    // An error box open when a signal or the session's quit comes is closed,
    // and the program ends the normal way.
    void openErrorBoxDoesNotHoldUpTheEnd_data() {
        QTest::addColumn<bool>("sessionQuit");
        QTest::newRow("SIGTERM") << false;
        QTest::newRow("session quit") << true;
    }
    void openErrorBoxDoesNotHoldUpTheEnd() {
        QFETCH(bool, sessionQuit);
        MessageBoxDisplay display;
        Rig r(&display);
        SignalWatcher watcher;
        connect(&watcher, &SignalWatcher::received, &r.controller, [&r] { r.controller.ending(); });
        r.errorBoxes->showError("Unable to write the page file");
        QCOMPARE(visibleErrorBoxes().size(), 1);
        if (sessionQuit) {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
        } else {
            ::raise(SIGTERM);
        }
        QTRY_VERIFY(r.calls.contains("Exit(0)"));
        QTRY_VERIFY(visibleErrorBoxes().isEmpty());
        QVERIFY(r.errorBoxes->openTexts().isEmpty());
    }

    void handlerErrorsGoToTheErrorBox() {
        Rig r;
        connect(&r.controller, &TrayController::showOptionsRequested,
                [] { throw std::runtime_error("Table is locked"); });
        r.item("optionsAction")->trigger();
        QCOMPARE(r.messages.errors, QStringList{"Table is locked"});
    }
};

// Supplies main() with an application object and runs the private slots as tests. The include
// after it is needed because a Q_OBJECT class defined in a source file has its generated code
// compiled there.
QTEST_MAIN(TestTrayController)
#include "test_traycontroller.moc"
