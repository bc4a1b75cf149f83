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
    std::function<void()> ShowMailWindow;   // show the new-mail window (its show clears ListReady)
    std::function<void()> HideMailWindow;   // hide it without its close handling
    std::function<void()> ShowOptions;      // show the options dialog
    std::function<void()> Timer1Timer;      // one check
    std::function<void()> CheckEmail1Click; // one check asked for by the user
    std::function<void()> AbortRequests;    // end the requests under way at once
    std::function<void()> DestroyClients;   // destroy the clients of the owned slots
    std::function<void()> OptionsDestroy;   // the options dialog's end: table closed, settings saved
    std::function<void(bool running)> SetCheckRunning; // the new-mail window's view of a running check
    std::function<bool()> OwnConnection;               // the dial-up link was dialled by this program
    std::function<void()> DialUpHangUp;
    std::function<void()> DialUpCancel;     // end a dial under way
    std::function<void()> BringToFront;     // raise the program's visible window, if any
    std::function<void(int code)> ExitLoop; // leave the event loop (QCoreApplication::exit)
};

// The hidden main window: owner of CheckState, the tray icon, the timers and
// the tray menu; runs the start-up action and the normal end of the program.
class TrayController : public QWidget {
    Q_OBJECT
public:
    explicit TrayController(QWidget* parent = nullptr);
    ~TrayController() override;

    CheckState& State() { return m_state; }
    TrayIcon& Tray() { return *m_tray; }
    TrayMenu& PopupMenu1() { return *m_menu; }
    QTimer& Timer1() { return m_timer1; }
    QTimer& Timer2() { return m_timer2; }
    QTimer& Timer6() { return m_timer6; }

    MainWindowLinks Links;
    // The live options (owned by the options dialog), the grid (owned by the
    // new-mail window), the sound player, the shell, the error box.
    void SetOptions(Options* options) { m_options = options; }
    void SetMailGrid(MailGrid* grid) { m_grid = grid; }
    void SetSound(SoundPlayer* sound) { m_sound = sound; }
    void SetShell(DesktopShell* shell) { m_shell = shell; }
    void SetMessages(UserMessages* messages) { m_messages = messages; }
    UserMessages* Messages() const { return m_messages; }

    // Start-up and end.
    void FormCreate();
    void FormShow();
    void Timer2Timer();
    void FormClose();
    // The normal end of the program, run once whoever asks (exit item, signal,
    // session manager): requests ended, the check or delete unwound, the own
    // dial-up connection hung up, the options dialog's end, clients destroyed,
    // then the event loop left.
    void Ending();
    bool EndRequested() const { return m_endRequested; }
    bool Ended() const { return m_ended; }

    // Tray events.
    void TrayIconClick();
    void TrayIconDblClick();
    void TrayIconMouseEnter();
    void CoolMenu1Popup();

    // Menu commands.
    void CheckEmail1Click();
    void Options1Click();
    void ViewMessageHeader1Click();
    void AboutUs1Click();
    void Exit1Click();

    // The check timer's handler, and the end of a delete (a check asked for
    // meanwhile starts now).
    void Timer1Timer();
    void DeleteFinished();
    // A later start asked this one to come forward.
    void ComeForward();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runCheck(const std::function<void()>& check);
    void continueEnding();
    void markFirstRowAndShowList();
    void bringToFront();
    void guard(void (TrayController::*handler)());

    CheckState m_state;
    TrayIcon* m_tray;
    TrayMenu* m_menu;
    QAction* m_checkEmail1;
    QAction* m_options1;
    QAction* m_viewMessageHeader1;
    QAction* m_aboutUs1;
    QAction* m_exit1;
    QTimer m_timer1;
    QTimer m_timer2;
    QTimer m_timer6;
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
