// SPDX-License-Identifier: MIT
#include "app/TrayController.h"

#include "app/TrayHost.h"
#include "app/TrayIcon.h"
#include "app/TrayMenu.h"
#include "core/Config.h"
#include "core/Looks.h"
#include "core/Version.h"
#include "gui/HandlerGuard.h"
#include "gui/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

TrayController::TrayController(const TrayControllerDeps& deps, QObject* parent)
    : QObject(parent), m_outcome(deps.outcome), m_activity(deps.activity), m_schedule(deps.schedule),
      m_tray(&deps.tray), m_options(deps.options), m_sound(deps.sound), m_shell(deps.shell),
      m_messages(deps.messages), m_menuOnlyOverWindows(deps.menuOnlyOverWindows) {
    setObjectName(QStringLiteral("TrayController"));

    m_startupTimer.setObjectName(QStringLiteral("startupTimer"));
    m_startupTimer.setInterval(500);
    m_notifyTimer.setObjectName(QStringLiteral("notifyTimer"));
    m_notifyTimer.setInterval(500);
    m_notifyTimer.setSingleShot(true);

    // The icon is in the tray from now on: an empty animated list, the default hint.
    m_tray->setHint(ProgramTitle);

    m_menu = std::make_unique<TrayMenu>();
    m_checkNowAction = m_menu->addItem(QStringLiteral("checkNowAction"), QStringLiteral(" Check WebMail"),
                                       TrayMenu::itemPicture(QStringLiteral("check"), Qt::yellow), false);
    m_optionsAction = m_menu->addItem(QStringLiteral("optionsAction"), QStringLiteral(" Options"),
                                      TrayMenu::itemPicture(QStringLiteral("options"), Qt::white), false);
    m_newMailAction = m_menu->addItem(QStringLiteral("newMailAction"), QStringLiteral(" View Message Header"),
                                      TrayMenu::itemPicture(QStringLiteral("header"), Qt::magenta), true);
    m_webSiteAction =
        m_menu->addItem(QStringLiteral("webSiteAction"), QStringLiteral(" Visit Our Web-Site"),
                        TrayMenu::itemPicture(QStringLiteral("web"), QColor(192, 192, 192)), true);
    m_quitAction =
        m_menu->addItem(QStringLiteral("quitAction"), QStringLiteral(" Exit ORLNTF"),
                        TrayMenu::itemPicture(QStringLiteral("exit"), QColor(192, 192, 192)), true);
    m_newMailAction->setEnabled(false);
    m_tray->setMenu(*m_menu);

    connect(m_menu.get(), &QMenu::aboutToShow, this,
            guarded(this, &TrayController::onMenuAboutToShow, &m_messages));
    connect(m_checkNowAction, &QAction::triggered, this,
            guarded(this, &TrayController::checkNow, &m_messages));
    connect(m_optionsAction, &QAction::triggered, this,
            guarded(this, &TrayController::showOptions, &m_messages));
    connect(m_newMailAction, &QAction::triggered, this,
            guarded(this, &TrayController::showNewMail, &m_messages));
    connect(m_webSiteAction, &QAction::triggered, this,
            guarded(this, &TrayController::visitWebSite, &m_messages));
    connect(m_quitAction, &QAction::triggered, this, guarded(this, &TrayController::quit, &m_messages));
    connect(m_tray, &TrayIcon::clicked, this, guarded(this, &TrayController::onTrayClicked, &m_messages));
    connect(m_tray, &TrayIcon::doubleClicked, this,
            guarded(this, &TrayController::onTrayDoubleClicked, &m_messages));
    connect(m_tray, &TrayIcon::pointerEntered, this,
            guarded(this, &TrayController::onTrayPointerEntered, &m_messages));
    connect(m_tray, &TrayIcon::menuRequested, this,
            guarded(this, &TrayController::onTrayMenuRequested, &m_messages));
    connect(&m_schedule, &CheckSchedule::due, this, guarded(this, &TrayController::onCheckDue, &m_messages));
    connect(&m_startupTimer, &QTimer::timeout, this,
            guarded(this, &TrayController::onStartupTimer, &m_messages));
    // The end waits for the check or delete on the stack; it goes on from the
    // event loop once that has returned.
    connect(&m_activity, &Activity::unwound, this,
            guarded(this, &TrayController::continueEnding, &m_messages), Qt::QueuedConnection);

    // Whoever asks the application to quit (the session manager at log-off)
    // gets the normal end, not Qt's closing of every window.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            // The loop is ending by some other way: what is left of the end runs
            // at once, whatever is still on the stack, and asks no exit.
            if (m_activity.shutdown() != Shutdown::Done)
                runGuarded([this] { finishEnding(false); }, &m_messages);
        });
    }

    m_tray->activate();
}

TrayController::~TrayController() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void TrayController::onFirstShow() {
    m_tray->setIcon(QStringLiteral("DICON"));
    m_tray->setDisabledIcon(QStringLiteral("DICON"));
    // The animation's entries are the program's own pictures.
    m_tray->setState(TrayState::Enabled);
    m_outcome.setListReady(false);
    // A later show repeats the steps above, not the start-up action.
    if (!m_startupScheduled) {
        m_startupScheduled = true;
        m_startupTimer.start();
    }
}

void TrayController::onStartupTimer() {
    m_startupTimer.stop();
    // The program lives in the tray: no task-bar entry, nothing to minimise.
    if (m_options.checkAtStartup)
        onCheckDue();
}

void TrayController::onClosed() {
    Q_EMIT releaseClientsRequested();
}

void TrayController::runCheck(void (TrayController::*request)()) {
    if (m_activity.ending())
        return;
    Q_EMIT(this->*request)();
}

void TrayController::onCheckDue() {
    runCheck(&TrayController::checkRequested);
}

void TrayController::checkNow() {
    runCheck(&TrayController::checkNowRequested);
}

void TrayController::deleteFinished() {
    // Once the program is ending, no check starts; the end goes on by itself.
    if (m_activity.ending())
        return;
    if (m_activity.takeCheckAfterDelete())
        onCheckDue();
}

void TrayController::bringToFront() {
    Q_EMIT bringToFrontRequested();
}

// The menu alone comes forward: the program's windows stay where they are.
void TrayController::onTrayClicked() {
    popupMenuAt(m_tray->menuAnchor());
}

// The host asked for the menu itself, saying where.
void TrayController::onTrayMenuRequested(QPoint at) {
    popupMenuAt(at);
}

bool menuNeedsAWindow() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The program's window that has the focus: a compositor grants a pop-up only
// to a client that had input, and Qt makes a menu without such a window a
// top-level window of its own.
QWidget* TrayController::menuOwner() const {
    QWidget* active = QApplication::activeWindow();
    if (active && active != m_menu.get() && active->isVisible() && active->windowHandle() &&
        active->windowType() != Qt::Popup && active->windowType() != Qt::ToolTip)
        return active;
    return nullptr;
}

void TrayController::popupMenuAt(QPoint at) {
    if (m_menuOnlyOverWindows) {
        // Where no window of the program is shown the host's exported menu serves.
        QWidget* owner = menuOwner();
        if (!owner) {
            qCDebug(lcTray) << "no window of the program to attach the menu to: not shown";
            return;
        }
        m_menu->hide();
        m_menu->winId();
        m_menu->windowHandle()->setTransientParent(owner->windowHandle());
        // The compositor places pop-ups relative to their window; without a
        // point from the host the menu opens over the window's middle.
        if (at.isNull() || !owner->frameGeometry().contains(at))
            at = owner->mapToGlobal(owner->rect().center());
        m_menu->popup(at);
        return;
    }
    // Neither the host nor the platform knows where the pointer is (Wayland):
    // the compositor places the menu.
    if (at.isNull()) {
        m_menu->popup(at);
        return;
    }
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        m_menu->popup(at - QPoint(5, 0));
        return;
    }
    m_menu->popup(trayMenuPosition(at, m_menu->sizeHint(), screen->availableGeometry()));
}

void TrayController::onMenuAboutToShow() {
    m_newMailAction->setEnabled(m_outcome.totalNewCount() > 0);
}

void TrayController::openNewMailFromNotification() {
    bringToFront();
    Q_EMIT showMailWindowRequested();
}

void TrayController::onTrayDoubleClicked() {
    if (m_outcome.listReady()) {
        bringToFront();
        Q_EMIT showMailWindowRequested();
        return;
    }
    if (m_options.doubleClickChecks) {
        Q_EMIT hideMailWindowRequested();
        checkNow();
        return;
    }
    bringToFront();
    Q_EMIT showOptionsRequested();
}

void TrayController::onTrayPointerEntered() {
    if (m_sound.playing())
        m_sound.stop();
}

void TrayController::showOptions() {
    Q_EMIT showOptionsRequested();
}

void TrayController::showNewMail() {
    Q_EMIT showMailWindowRequested();
}

void TrayController::visitWebSite() {
    openInBrowser(m_shell, makerSiteUrl());
}

void TrayController::quit() {
    // The program's own connection goes down whatever the hang-up options say.
    Q_EMIT hangUpOwnConnectionRequested();
    // The boxes open now are the past's: they go with the program. The user
    // is there, so a box the end itself shows ("Unable to write to ...") is
    // shown, and the program leaves once it is dismissed.
    m_messages.closeOpen();
    beginEnding(false);
}

void TrayController::ending() {
    beginEnding(true);
}

void TrayController::beginEnding(bool dismissBoxes) {
    // At a signal or the session's end nobody may be there to answer: no open
    // box or dialog holds up the end, each is dismissed, and so is any that the
    // unwinding check or delete or the end itself would still show.
    if (dismissBoxes)
        MessageBox::dismissAll();
    if (m_activity.ending())
        return;
    m_activity.setShutdown(Shutdown::Requested);
    Q_EMIT abortRequested();
    // A check on the stack may be waiting for a dial: that wait ends too.
    if (m_activity.checkRunning())
        Q_EMIT dialCancelRequested();
    // The check or delete under way unwinds first; the rest runs from the loop.
    QTimer::singleShot(0, this, guarded(this, &TrayController::continueEnding, &m_messages));
}

void TrayController::continueEnding() {
    const Shutdown stage = m_activity.shutdown();
    if (stage != Shutdown::Requested && stage != Shutdown::Unwinding)
        return;
    if (!m_activity.idle()) {
        // Goes on when the check or delete has returned (Activity::unwound).
        // A dialog opened since the signal does not hold it up either.
        m_activity.setShutdown(Shutdown::Unwinding);
        if (MessageBox::dismissing())
            MessageBox::dismissAll();
        return;
    }
    finishEnding(true);
}

void TrayController::finishEnding(bool leaveLoop) {
    m_activity.setShutdown(Shutdown::Done);
    m_schedule.end();
    m_startupTimer.stop();
    m_notifyTimer.stop();
    m_sound.stop();
    Q_EMIT hangUpOwnConnectionRequested();
    Q_EMIT finishRequested();
    onClosed();
    m_tray->remove();
    if (leaveLoop)
        m_messages.whenNoneOpen([this] { Q_EMIT exitRequested(0); });
}

void TrayController::comeForward() {
    bringToFront();
}

bool TrayController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        runGuarded([this] { ending(); }, &m_messages);
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
