// SPDX-License-Identifier: MIT
// The program: single-instance claim, the four windows, the check and the
// notifier wired together, then the event loop.

#include "AppBusyCursor.h"
#include "CheckCycle.h"
#include "ConnectingDialog.h"
#include "ConnectingHandlers.h"
#include "DesktopNotifications.h"
#include "DesktopTab.h"
#include "DialUpLink.h"
#include "DialUpPlatform.h"
#include "HandlerGuard.h"
#include "MailGrid.h"
#include "MessageBox.h"
#include "NetworkManagerPlatform.h"
#include "NewMailWindow.h"
#include "NotificationService.h"
#include "NotificationSettings.h"
#include "Notifier.h"
#include "OptionsDialog.h"
#include "SecretStore.h"
#include "SignalWatcher.h"
#include "SingleInstance.h"
#include "TrayController.h"
#include "TrayIcon.h"
#include "WavePlayer.h"
#include "WindowFront.h"
#include "XdgDesktopShell.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QTimer>

#include <memory>

int main(int argc, char* argv[]) {
    // SIGTERM, SIGINT and SIGHUP are caught from the first moment; until the
    // stored state is loaded, one of them ends the program writing nothing.
    SignalWatcher::catchSignals();

    // 1. One instance per user, claimed before any window exists. A later start
    // asks the running one to come forward and ends at once, showing nothing.
    SingleInstance singleInstance(SingleInstance::programFileName(argc > 0 ? argv[0] : "orlntf"));
    if (!singleInstance.claim()) {
        QCoreApplication second(argc, argv);
        singleInstance.askRunningToComeForward();
        return 0;
    }

    // 2, 3. The application object and its icon. Its title "ORLNTF" heads the
    // error box; it is not set as the display name, which Qt would append to
    // every window title the window manager shows.
    QCoreApplication::setOrganizationName(QStringLiteral("ORLNTF"));
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/CICON")));
    // The program lives in the tray: closing a window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    WindowLog windowLog;
    MessageBoxMessages messages;
    if (SignalWatcher::signalCaught())
        return 0;
    // A signal that comes while start-up waits (a box, the secret store) closes
    // what is open and ends those waits; main then ends before writing.
    TrayController* ender = nullptr;
    bool endedEarly = false;
    SignalWatcher signals;
    QObject::connect(&signals, &SignalWatcher::received, &app, [&ender, &endedEarly, &messages](int) {
        if (!ender) {
            endedEarly = true;
            MessageBox::dismissAll();
            QCoreApplication::exit(0);
            return;
        }
        runGuarded([ender] { ender->ending(); }, &messages);
    });

    AppBusyCursor cursor;
    XdgDesktopShell shell;
    SoundEffectOutput soundOutput;
    KeychainSecretStore secrets;
    // Without a secret service the user is told once, from the event loop.
    secrets.onUnavailable = [&messages](const QString& text) {
        QTimer::singleShot(0, qApp, [&messages, text] { messages.showError(text); });
    };

    std::unique_ptr<DialUpPlatform> dialUpPlatform;
    const QDBusConnection systemBus = QDBusConnection::systemBus();
    if (systemBus.isConnected())
        dialUpPlatform = std::make_unique<NetworkManagerPlatform>(systemBus);
    else
        dialUpPlatform = std::make_unique<NullDialUpPlatform>();

    // 4. The windows: the hidden main window first.
    TrayController controller;
    controller.setMessages(&messages);
    controller.setShell(&shell);
    CheckState& state = controller.state();
    WavePlayer wavePlayer(state, soundOutput);
    wavePlayer.onPlayingChanged = [&controller](bool playing) { controller.tray().setPointerWatch(playing); };
    controller.setSound(&wavePlayer);
    auto* dialUpLink = new DialUpLink(*dialUpPlatform, messages, &controller);
    dialUpLink->setObjectName(QStringLiteral("dialUpLink"));

    MailGrid grid;
    NewMailWindow mailWindow(state, grid, controller.tray(), controller.checkTimer(), shell, messages,
                             cursor);
    controller.setMailGrid(&grid);
    // The options dialog's creation loads the settings file and the profile
    // table and arms checkTimer; it owns the options and the profiles.
    if (SignalWatcher::signalCaught())
        return 0;
    OptionsDialog optionsDialog(state, secrets, *dialUpLink, wavePlayer, controller.checkTimer(), messages);
    if (SignalWatcher::signalCaught()) {
        optionsDialog.closeWithoutSaving();
        return 0;
    }
    controller.setOptions(&optionsDialog.opts());
    mailWindow.attach(optionsDialog.opts(), optionsDialog.profiles());
    ConnectingDialog connectingDialog(*dialUpLink);
    bindConnectingHandlers(*dialUpLink, connectingDialog, cursor);

    CheckCycle cycle(CheckCycleDeps{
        state, optionsDialog.opts(), optionsDialog.profiles(), grid, mailWindow.pageLines(),
        mailWindow.rowLines(), controller.tray(), wavePlayer, dialUpLink, connectingDialog, cursor, messages,
        controller.checkTimer(), controller.notifyTimer(), &controller, raiseVisibleWindows});
    Notifier notifier(state, optionsDialog.opts(), controller.tray(), wavePlayer, controller.checkTimer(),
                      controller.notifyTimer(),
                      [&mailWindow](const QString& heading) { mailWindow.setHeading(heading); });

    MainWindowLinks& links = controller.links;
    links.showMailWindow = [&mailWindow] { showInFront(mailWindow); };
    links.hideMailWindow = [&mailWindow] { mailWindow.hide(); };
    links.showOptions = [&optionsDialog] { showInFront(optionsDialog); };
    links.runCheck = [&cycle] { cycle.run(); };
    links.checkNow = [&cycle] { cycle.checkNow(); };
    links.abortRequests = [&cycle] { cycle.abortRequests(); };
    links.destroyClients = [&cycle] { cycle.destroyClients(); };
    links.optionsDestroy = [&optionsDialog] { optionsDialog.finish(); };
    links.setCheckRunning = [&mailWindow](bool running) { mailWindow.setCheckRunning(running); };
    links.ownConnection = [dialUpLink] { return dialUpLink->ownConnection(); };
    links.dialUpHangUp = [dialUpLink] { dialUpLink->dialUpHangUp(); };
    links.dialUpCancel = [dialUpLink] { dialUpLink->dialUpCancel(); };
    links.bringToFront = raiseVisibleWindows;
    links.exitLoop = [](int code) { QCoreApplication::exit(code); };

    // The desktop's notifications, on the session bus when there is one.
    DBusNotificationService notificationService(QDBusConnection::sessionBus());
    DesktopNotifications desktopNotifications(notificationService);
    QObject::connect(&desktopNotifications, &DesktopNotifications::openNewMailRequested, &controller,
                     guarded(&controller, &TrayController::openNewMailFromNotification, &messages));
    QObject::connect(&mailWindow, &NewMailWindow::shown, &desktopNotifications,
                     &DesktopNotifications::newMailWindowShown);
    const auto tellDesktop = [&] {
        QList<AccountResult> results;
        for (const QString& name : cycle.checkedProfiles()) {
            if (const AccountResult* result = state.accountResults.find(name))
                results.append(*result);
        }
        const NotificationSettings settings(AutostartEntry::userConfigHome());
        desktopNotifications.checkEnded(
            results, state.totalNewCount, DesktopNotifications::messagesOf(grid),
            NotificationChoices{.newMail = settings.notifyNewMail(),
                                .accountFailures = settings.notifyAccountFailures()});
        optionsDialog.desktopTab().refreshResults();
    };

    QObject::connect(&controller.notifyTimer(), &QTimer::timeout, &controller, [&] {
        runGuarded(
            [&] {
                notifier.notify();
                tellDesktop();
            },
            &messages);
    });
    QObject::connect(&mailWindow, &NewMailWindow::deleteFinished, &controller,
                     guarded(&controller, &TrayController::deleteFinished, &messages));

    // From here on a signal gets the normal end.
    ender = &controller;
    singleInstance.listen();
    QObject::connect(&singleInstance, &SingleInstance::comeForward, &controller,
                     guarded(&controller, &TrayController::comeForward, &messages));

    // 5. The main window's first show (it never appears), then the loop.
    if (endedEarly) {
        optionsDialog.closeWithoutSaving();
        return 0;
    }
    runGuarded([&] { controller.onFirstShow(); }, &messages);
    return QApplication::exec();
}
