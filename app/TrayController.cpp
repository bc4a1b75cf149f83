// SPDX-License-Identifier: MIT
#include "TrayController.h"

#include "Config.h"
#include "TrayMenu.h"
#include "HandlerGuard.h"
#include "Looks.h"
#include "MailGrid.h"
#include "TrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>

TrayController::TrayController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TrayController"));
    setWindowTitle(QStringLiteral("Orlavin E-Mail Notify"));

    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer2.setObjectName(QStringLiteral("Timer2"));
    m_timer2.setInterval(500);
    m_timer6.setObjectName(QStringLiteral("Timer6"));
    m_timer6.setInterval(500);
    m_timer6.setSingleShot(true);
    m_endRetry.setSingleShot(true);

    // The icon is in the tray from now on: an empty animated list, the default hint.
    m_tray = new TrayIcon(this);
    m_tray->SetHint(QStringLiteral("ORLNTF 1.1"));

    m_menu = new TrayMenu(this);
    m_checkEmail1 = m_menu->AddItem(QStringLiteral("CheckEmail1"), QStringLiteral(" Check WebMail"), 410,
                                    TrayMenu::ItemPicture(QStringLiteral("check"), Qt::yellow), false);
    m_options1 = m_menu->AddItem(QStringLiteral("Options1"), QStringLiteral(" Options"), 420,
                                 TrayMenu::ItemPicture(QStringLiteral("options"), Qt::white), false);
    m_viewMessageHeader1 =
        m_menu->AddItem(QStringLiteral("ViewMessageHeader1"), QStringLiteral(" View Message Header"), 460,
                        TrayMenu::ItemPicture(QStringLiteral("header"), Qt::magenta), true);
    m_aboutUs1 = m_menu->AddItem(QStringLiteral("AboutUs1"), QStringLiteral(" Visit Our Web-Site"), 500,
                                 TrayMenu::ItemPicture(QStringLiteral("web"), QColor(192, 192, 192)), true);
    m_exit1 = m_menu->AddItem(QStringLiteral("Exit1"), QStringLiteral(" Exit ORLNTF"), 530,
                              TrayMenu::ItemPicture(QStringLiteral("exit"), QColor(192, 192, 192)), true);
    m_viewMessageHeader1->setEnabled(false);

    connect(m_menu, &QMenu::aboutToShow, this, [this] { guard(&TrayController::CoolMenu1Popup); });
    connect(m_checkEmail1, &QAction::triggered, this, [this] { guard(&TrayController::CheckEmail1Click); });
    connect(m_options1, &QAction::triggered, this, [this] { guard(&TrayController::Options1Click); });
    connect(m_viewMessageHeader1, &QAction::triggered, this,
            [this] { guard(&TrayController::ViewMessageHeader1Click); });
    connect(m_aboutUs1, &QAction::triggered, this, [this] { guard(&TrayController::AboutUs1Click); });
    connect(m_exit1, &QAction::triggered, this, [this] { guard(&TrayController::Exit1Click); });
    connect(m_tray, &TrayIcon::Click, this, [this] { guard(&TrayController::TrayIconClick); });
    connect(m_tray, &TrayIcon::DblClick, this, [this] { guard(&TrayController::TrayIconDblClick); });
    connect(m_tray, &TrayIcon::MouseEnter, this, [this] { guard(&TrayController::TrayIconMouseEnter); });
    connect(&m_timer1, &QTimer::timeout, this, [this] { guard(&TrayController::Timer1Timer); });
    connect(&m_timer2, &QTimer::timeout, this, [this] { guard(&TrayController::Timer2Timer); });
    connect(&m_endRetry, &QTimer::timeout, this, [this] { guard(&TrayController::continueEnding); });

    // Whoever asks the application to quit (the session manager at log-off)
    // gets the normal end, not Qt's closing of every window.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            // The loop is ending by some other way: do what is left at once.
            if (!m_ended) {
                m_endRequested = true;
                m_state.Terminating = true;
                m_state.CheckRunning = false;
                m_state.DeleteInProgress = false;
                m_checkDepth = 0;
                const auto exitLoop = Links.ExitLoop;
                Links.ExitLoop = [](int) {};
                RunGuarded([this] { continueEnding(); }, m_messages);
                Links.ExitLoop = exitLoop;
            }
        });
    }

    FormCreate();
    m_tray->Activate();
}

TrayController::~TrayController() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void TrayController::guard(void (TrayController::*handler)()) {
    RunGuarded([this, handler] { (this->*handler)(); }, m_messages);
}

void TrayController::FormCreate() {
    for (ClientSlot& slot : m_state.ClientSlots)
        slot.Owned = false;
    m_state.FirstShow = true;
    m_state.ManualCheck = false;
    m_state.SoundPlaying = false;
}

void TrayController::FormShow() {
    m_tray->SetIcon(QStringLiteral("DICON"));
    m_tray->SetDisabledIcon(QStringLiteral("DICON"));
    // The animation's entries are the program's own pictures.
    m_tray->SetState(TrayState::tsEnabled);
    // Out of sight: this window is never shown on any screen.
    move(100000, y());
    m_state.ListReady = false;
    if (m_state.FirstShow) {
        m_timer2.start();
        m_state.FirstShow = false;
    }
}

void TrayController::Timer2Timer() {
    m_timer2.stop();
    // The program lives in the tray: no task-bar entry, nothing to minimise.
    if (m_options->StartCheck)
        Timer1Timer();
}

void TrayController::FormClose() {
    if (Links.DestroyClients)
        Links.DestroyClients();
}

void TrayController::runCheck(const std::function<void()>& check) {
    if (!check || m_endRequested)
        return;
    const bool starts = !m_state.CheckRunning && !m_state.DeleteInProgress;
    if (starts && Links.SetCheckRunning)
        Links.SetCheckRunning(true);
    ++m_checkDepth;
    struct Unwind {
        TrayController* form;
        ~Unwind() {
            --form->m_checkDepth;
            if (form->Links.SetCheckRunning && form->m_checkDepth == 0)
                form->Links.SetCheckRunning(form->m_state.CheckRunning);
            if (form->m_endRequested && !form->m_ended)
                form->m_endRetry.start(0);
        }
    } unwind{this};
    check();
}

void TrayController::Timer1Timer() {
    runCheck(Links.Timer1Timer);
}

void TrayController::CheckEmail1Click() {
    runCheck(Links.CheckEmail1Click);
}

void TrayController::DeleteFinished() {
    if (m_endRequested) {
        if (!m_ended)
            m_endRetry.start(0);
        return;
    }
    if (m_state.CheckAfterDelete) {
        m_state.CheckAfterDelete = false;
        Timer1Timer();
    }
}

void TrayController::bringToFront() {
    if (Links.BringToFront)
        Links.BringToFront();
}

void TrayController::TrayIconClick() {
    const QPoint at = QCursor::pos();
    bringToFront();
    m_menu->popup(at - QPoint(5, 0));
}

void TrayController::CoolMenu1Popup() {
    m_viewMessageHeader1->setEnabled(m_state.TotalNewCount > 0);
}

void TrayController::markFirstRowAndShowList() {
    if (m_grid && m_grid->RowCount() > 1)
        m_grid->SetRowSelected(1, true);
    if (Links.ShowMailWindow)
        Links.ShowMailWindow();
}

void TrayController::TrayIconDblClick() {
    if (m_state.ListReady) {
        bringToFront();
        markFirstRowAndShowList();
        return;
    }
    if (m_options->DbClickCheck) {
        if (Links.HideMailWindow)
            Links.HideMailWindow();
        CheckEmail1Click();
        return;
    }
    bringToFront();
    if (Links.ShowOptions)
        Links.ShowOptions();
}

void TrayController::TrayIconMouseEnter() {
    if (m_state.SoundPlaying && m_sound)
        m_sound->nreset();
}

void TrayController::Options1Click() {
    if (Links.ShowOptions)
        Links.ShowOptions();
}

void TrayController::ViewMessageHeader1Click() {
    markFirstRowAndShowList();
}

void TrayController::AboutUs1Click() {
    if (m_shell)
        OpenInBrowser(*m_shell, MakerSiteUrl());
}

void TrayController::Exit1Click() {
    // The program's own connection goes down whatever the hang-up options say.
    if (Links.OwnConnection && Links.OwnConnection() && Links.DialUpHangUp)
        Links.DialUpHangUp();
    Ending();
}

void TrayController::Ending() {
    if (m_endRequested)
        return;
    m_endRequested = true;
    m_state.Terminating = true;
    if (Links.AbortRequests)
        Links.AbortRequests();
    // A check on the stack may be waiting for a dial: that wait ends too.
    if (m_state.CheckRunning && Links.DialUpCancel)
        Links.DialUpCancel();
    // The check or delete under way unwinds first; the rest runs from the loop.
    m_endRetry.start(0);
}

void TrayController::continueEnding() {
    if (m_ended)
        return;
    if (m_checkDepth > 0 || m_state.CheckRunning || m_state.DeleteInProgress) {
        m_endRetry.start(50);
        return;
    }
    m_ended = true;
    m_timer1.stop();
    m_timer2.stop();
    m_timer6.stop();
    if (m_sound)
        m_sound->nreset();
    if (Links.OwnConnection && Links.OwnConnection() && Links.DialUpHangUp)
        Links.DialUpHangUp();
    if (Links.OptionsDestroy)
        Links.OptionsDestroy();
    FormClose();
    m_tray->Remove();
    if (Links.ExitLoop)
        Links.ExitLoop(0);
    else
        QCoreApplication::exit(0);
}

void TrayController::ComeForward() {
    bringToFront();
}

bool TrayController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        RunGuarded([this] { Ending(); }, m_messages);
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
