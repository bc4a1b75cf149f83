// SPDX-License-Identifier: MIT
#pragma once

#include "core/Activity.h"
#include "core/CheckOutcome.h"
#include "core/CheckSchedule.h"
#include "core/Facilities.h"
#include "core/Options.h"

#include <QObject>
#include <QTimer>

#include <memory>

class TrayMenu;
class QAction;
class QWidget;
class TrayIcon;

// Whether the program's own menu may open only attached to a window of the
// program: on Wayland a menu with none to hang from would be a top-level window
// of its own, which compositors tile, centre or leave open.
bool menuNeedsAWindow();

// What the tray controller works with, owned by the program.
struct TrayControllerDeps {
    CheckOutcome& outcome;   // the last check's count and whether its list waits to be shown
    TrayIcon& tray;          // shown in a tray from the controller's making until the end
    Activity& activity;      // what runs now, and the program's end
    CheckSchedule& schedule; // due() runs a check
    const Options& options;
    SoundPlayer& sound;
    DesktopShell& shell;
    UserMessages& messages;
    bool menuOnlyOverWindows = menuNeedsAWindow();
};

// The program's tray side: owner of the tray icon, the start-up and notify timers and the tray menu; runs
// the checks the schedule says are due, the start-up action and the normal end of the program. It has no
// window of its own: the tray icon and its menu are what the user sees of it.
class TrayController : public QObject {
    Q_OBJECT
public:
    explicit TrayController(const TrayControllerDeps& deps, QObject* parent = nullptr);
    ~TrayController() override;

    TrayMenu& menu() { return *m_menu; }
    QTimer& startupTimer() { return m_startupTimer; }
    QTimer& notifyTimer() { return m_notifyTimer; }

    // Start-up and end.
    void onFirstShow();
    void onStartupTimer();
    void onClosed();
    // The normal end of the program, run once whoever asks (exit item, signal,
    // session manager): requests ended, the check or delete unwound, the own
    // dial-up connection hung up, the settings and profiles saved, clients destroyed,
    // then the event loop left.
    void ending();

    // Tray events.
    void onTrayClicked();
    void onTrayDoubleClicked();
    void onTrayPointerEntered();
    // The tray host asked for the menu itself (a right click it does not handle).
    void onTrayMenuRequested(QPoint at);
    void onMenuAboutToShow();

    // Menu commands.
    void checkNow();
    void showOptions();
    void showNewMail();
    // The user clicked the new-mail notification: the list opens as a double click opens it.
    void openNewMailFromNotification();
    void visitWebSite();
    void quit();

    // A check is due by the schedule, and the end of a delete (a check asked for
    // meanwhile starts now).
    void onCheckDue();
    void deleteFinished();
    // A later start asked this one to come forward.
    void comeForward();

Q_SIGNALS:
    void showMailWindowRequested(); // show the new-mail window (its show clears listReady)
    void hideMailWindowRequested(); // hide it without its close handling
    void showOptionsRequested();
    void checkRequested();               // one check
    void checkNowRequested();            // one check asked for by the user
    void abortRequested();               // end the requests under way at once
    void releaseClientsRequested();      // let the accounts' HTTP sessions go
    void finishRequested();              // the options' end: table closed, settings saved
    void hangUpOwnConnectionRequested(); // hang up the connection this program dialled, if any
    void dialCancelRequested();          // end a dial under way
    void bringToFrontRequested();        // raise the program's visible window, if any
    void exitRequested(int code);        // leave the event loop

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runCheck(void (TrayController::*request)());
    void beginEnding(bool dismissBoxes);
    void continueEnding();
    // What is left of the end, at once: timers stopped, connection hung up,
    // stored state saved, clients gone, the icon out of the tray.
    void finishEnding(bool leaveLoop);
    void popupMenuAt(QPoint at);
    // The window of the program the menu can be attached to; null where there is none.
    QWidget* menuOwner() const;
    void bringToFront();

    CheckOutcome& m_outcome;
    Activity& m_activity;
    CheckSchedule& m_schedule;
    TrayIcon* m_tray;
    std::unique_ptr<TrayMenu> m_menu; // a top-level pop-up: no widget parent
    QAction* m_checkNowAction;
    QAction* m_optionsAction;
    QAction* m_newMailAction;
    QAction* m_webSiteAction;
    QAction* m_quitAction;
    QTimer m_startupTimer;
    QTimer m_notifyTimer;
    const Options& m_options;
    SoundPlayer& m_sound;
    DesktopShell& m_shell;
    UserMessages& m_messages;
    bool m_startupScheduled = false; // the first show has started the start-up timer
    const bool m_menuOnlyOverWindows;
};
