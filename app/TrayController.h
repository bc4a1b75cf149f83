// SPDX-License-Identifier: MIT
#pragma once

#include "CheckState.h"
#include "Facilities.h"
#include "Options.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class TrayMenu;
class MailGrid;
class QAction;
class TrayIcon;

// What the main window calls in the other windows and in the check; main.cpp
// fills these in, tests hand in recorders.
struct MainWindowLinks {
    std::function<void()> showMailWindow; // show the new-mail window (its show clears listReady)
    std::function<void()> hideMailWindow; // hide it without its close handling
    std::function<void()> showOptions;    // show the options dialog
    std::function<void()> runCheck;       // one check
    std::function<void()> checkNow;       // one check asked for by the user
    std::function<void()> abortRequests;  // end the requests under way at once
    std::function<void()> destroyClients; // destroy the clients of the owned slots
    std::function<void()> optionsDestroy; // the options dialog's end: table closed, settings saved
    std::function<void(bool running)> setCheckRunning; // the new-mail window's view of a running check
    std::function<bool()> ownConnection;               // the dial-up link was dialled by this program
    std::function<void()> dialUpHangUp;
    std::function<void()> dialUpCancel;     // end a dial under way
    std::function<void()> bringToFront;     // raise the program's visible window, if any
    std::function<void(int code)> exitLoop; // leave the event loop (QCoreApplication::exit)
};

// The hidden main window: owner of CheckState, the tray icon, the timers and
// the tray menu; runs the start-up action and the normal end of the program.
class TrayController : public QWidget {
    Q_OBJECT
public:
    explicit TrayController(QWidget* parent = nullptr);
    ~TrayController() override;

    CheckState& state() { return m_state; }
    TrayIcon& tray() { return *m_tray; }
    TrayMenu& menu() { return *m_menu; }
    QTimer& checkTimer() { return m_checkTimer; }
    QTimer& startupTimer() { return m_startupTimer; }
    QTimer& notifyTimer() { return m_notifyTimer; }

    MainWindowLinks links;
    // The live options (owned by the options dialog), the grid (owned by the
    // new-mail window), the sound player, the shell, the error box.
    void setOptions(Options* options) { m_options = options; }
    void setMailGrid(MailGrid* grid) { m_grid = grid; }
    void setSound(SoundPlayer* sound) { m_sound = sound; }
    void setShell(DesktopShell* shell) { m_shell = shell; }
    void setMessages(UserMessages* messages) { m_messages = messages; }
    UserMessages* messages() const { return m_messages; }

    // Start-up and end.
    void setUp();
    void onFirstShow();
    void onStartupTimer();
    void onClosed();
    // The normal end of the program, run once whoever asks (exit item, signal,
    // session manager): requests ended, the check or delete unwound, the own
    // dial-up connection hung up, the options dialog's end, clients destroyed,
    // then the event loop left.
    void ending();
    bool endRequested() const { return m_endRequested; }
    bool ended() const { return m_ended; }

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

    // The check timer's handler, and the end of a delete (a check asked for
    // meanwhile starts now).
    void onCheckTimer();
    void deleteFinished();
    // A later start asked this one to come forward.
    void comeForward();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runCheck(const std::function<void()>& check);
    void continueEnding();
    void markFirstRowAndShowList();
    void popupMenuAt(QPoint at);
    void bringToFront();
    void guard(void (TrayController::*handler)());

    CheckState m_state;
    TrayIcon* m_tray;
    TrayMenu* m_menu;
    QAction* m_checkNowAction;
    QAction* m_optionsAction;
    QAction* m_newMailAction;
    QAction* m_webSiteAction;
    QAction* m_quitAction;
    QTimer m_checkTimer;
    QTimer m_startupTimer;
    QTimer m_notifyTimer;
    QTimer m_endRetry;
    Options m_defaultOptions;
    Options* m_options = &m_defaultOptions;
    MailGrid* m_grid = nullptr;
    SoundPlayer* m_sound = nullptr;
    DesktopShell* m_shell = nullptr;
    UserMessages* m_messages = nullptr;
    int m_checkDepth = 0;
    bool m_endRequested = false;
    bool m_ended = false;
};
