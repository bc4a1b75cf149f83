// SPDX-License-Identifier: MIT
// The program: single-instance claim, the stored state loaded, the windows
// (the new-mail window and the options dialog made when first shown), the
// check and the notifier wired together, then the event loop.

#include "app/AppModel.h"
#include "app/CommandLine.h"
#include "app/MailWindowOnDemand.h"
#include "app/SignalWatcher.h"
#include "app/SingleInstance.h"
#include "app/TrayController.h"
#include "app/TrayHosts.h"
#include "app/TrayIcon.h"
#include "app/WavePlayer.h"
#include "check/CheckCycle.h"
#include "core/Activity.h"
#include "core/CheckSchedule.h"
#include "core/ErrorBoxes.h"
#include "core/Notifier.h"
#include "dialup/ConnectingDialog.h"
#include "dialup/ConnectingHandlers.h"
#include "dialup/DialUpLink.h"
#include "dialup/DialUpPlatform.h"
#include "dialup/NetworkManagerPlatform.h"
#include "gui/AppBusyCursor.h"
#include "gui/HandlerGuard.h"
#include "gui/MessageBox.h"
#include "gui/WindowFront.h"
#include "gui/XdgDesktopShell.h"
#include "mailwin/NewMailWindow.h"
#include "notify/DesktopNotifications.h"
#include "notify/NotificationService.h"
#include "notify/NoTrayNotice.h"
#include "options/DesktopTab.h"
#include "options/OptionsDialog.h"
#include "store/NotificationSettings.h"
#include "store/SecretStore.h"
#include "store/StoredState.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QScopeGuard>
#include <QTimer>

#include <cstdio>
#include <memory>

#include <sys/prctl.h>
#include <sys/resource.h>

int main(int argc, char* argv[]) {
    // --help, --version, a wrong option and a missing display are answered
    // before any lock, file or window is touched.
    const QString programName = SingleInstance::programFileName(argc > 0 ? argv[0] : "orlntf");
    {
        QStringList args;
        for (int i = 1; i < argc; ++i)
            args.append(QString::fromLocal8Bit(argv[i]));
        const CommandLineAction action =
            readCommandLine(programName, args, QProcessEnvironment::systemEnvironment());
        if (!action.run) {
            std::fputs(action.toStdout.toLocal8Bit().constData(), stdout);
            std::fputs(action.toStderr.toLocal8Bit().constData(), stderr);
            return action.exitCode;
        }
    }

    // The process's memory holds passwords: no core file of it is written, and
    // the user's other processes may not attach to it or read its memory.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);

    // SIGTERM, SIGINT and SIGHUP are caught from the first moment; until the
    // stored state is loaded, one of them ends the program writing nothing.
    SignalWatcher::catchSignals();

    // 1. One instance per user, claimed before any window exists. A later start
    // asks the running one to come forward and ends at once, showing nothing.
    SingleInstance singleInstance(programName);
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
    MessageBoxDisplay errorBoxDisplay;
    ErrorBoxes messages(errorBoxDisplay);
    if (SignalWatcher::signalCaught())
        return 0;
    // What runs now (a check, a delete), and how far the program's end has come.
    Activity activity;
    // A signal that comes while start-up waits (a box, the secret store) closes
    // what is open and ends those waits; main then ends before writing.
    SignalWatcher signals;
    const QMetaObject::Connection earlyEnd =
        QObject::connect(&signals, &SignalWatcher::received, &app, [&activity] {
            activity.setShutdown(Shutdown::Requested);
            MessageBox::dismissAll();
            QCoreApplication::exit(0);
        });

    AppBusyCursor cursor;
    XdgDesktopShell shell;
    SoundEffectOutput soundOutput;
    SecretServiceStore secrets;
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

    // The program's data, which every window and the check work on.
    const SystemClock clock;
    AppModel model(secrets, clock);

    // When automatic checks are due; armed once the options are loaded.
    CheckSchedule schedule(model.options());

    // 4. The tray icon in the first tray that is there, the tray controller, then the windows.
    TrayIcon tray(makeTrayHosts(QDBusConnection::sessionBus()));
    WavePlayer wavePlayer(soundOutput);
    TrayController controller(TrayControllerDeps{.outcome = model.outcome(),
                                                 .tray = tray,
                                                 .activity = activity,
                                                 .schedule = schedule,
                                                 .options = model.options(),
                                                 .sound = wavePlayer,
                                                 .shell = shell,
                                                 .messages = messages});
    wavePlayer.onPlayingChanged = [&tray](bool playing) { tray.setPointerWatch(playing); };
    auto* dialUpLink = new DialUpLink(*dialUpPlatform, messages, &controller);
    dialUpLink->setObjectName(QStringLiteral("dialUpLink"));

    MailWindowOnDemand mailWindow([&] {
        return std::make_unique<NewMailWindow>(model.outcome(), activity, model.sessions(), model.options(),
                                               model.mailList(), model.profiles(), tray, schedule, shell,
                                               messages, cursor);
    });
    // The settings file and the profile table go into the model, and the
    // check schedule is armed; the options dialog is made when first opened.
    if (SignalWatcher::signalCaught())
        return 0;
    StoredState storedState(model.options(), model.profiles(), secrets, *dialUpLink, schedule, messages);
    storedState.load();
    if (SignalWatcher::signalCaught()) {
        storedState.closeWithoutSaving();
        return 0;
    }
    // The secure-connection switch as the user last left it; the Desktop tab changes it.
    model.secureConnections().setAlwaysSecure(
        NotificationSettings(AutostartEntry::userConfigHome()).alwaysSecure());
    std::unique_ptr<OptionsDialog> optionsDialog;
    const auto madeOptionsDialog = [&]() -> OptionsDialog& {
        if (!optionsDialog) {
            optionsDialog = std::make_unique<OptionsDialog>(model.options(), model.profiles(),
                                                            model.accountResults(), storedState.loaded(),
                                                            *dialUpLink, wavePlayer, schedule, messages);
            QObject::connect(&optionsDialog->desktopTab(), &DesktopTab::alwaysSecureChanged, &controller,
                             [&model](bool on) { model.secureConnections().setAlwaysSecure(on); });
        }
        return *optionsDialog;
    };
    ConnectingDialog connectingDialog(*dialUpLink);
    bindConnectingHandlers(*dialUpLink, connectingDialog, cursor);

    CheckCycle cycle(CheckCycleDeps{.outcome = model.outcome(),
                                    .activity = activity,
                                    .sessions = model.sessions(),
                                    .results = model.accountResults(),
                                    .opts = model.options(),
                                    .profiles = model.profiles(),
                                    .mailList = model.mailList(),
                                    .pageLines = model.pageLines(),
                                    .rowLines = model.rowLines(),
                                    .tray = tray,
                                    .sound = wavePlayer,
                                    .dialUp = dialUpLink,
                                    .connecting = connectingDialog,
                                    .cursor = cursor,
                                    .messages = messages,
                                    .schedule = schedule,
                                    .notifyTimer = controller.notifyTimer(),
                                    .clock = clock});
    Notifier notifier(model.outcome(), model.options(), tray, wavePlayer, schedule, controller.notifyTimer());

    // What the tray asks of the windows, the check and the dial-up link. The
    // receivers run at once, inside the tray's guarded handler.
    using TC = TrayController;
    QObject::connect(&controller, &TC::showMailWindowRequested, &mailWindow,
                     &MailWindowOnDemand::showInFront);
    QObject::connect(&controller, &TC::hideMailWindowRequested, &mailWindow, &MailWindowOnDemand::hide);
    // Making the dialog asks the dial-up platform for its entries, a wait that runs
    // other handlers: a second request meanwhile makes no second dialog.
    bool makingOptionsDialog = false;
    QObject::connect(&controller, &TC::showOptionsRequested, &controller, [&] {
        if (makingOptionsDialog)
            return;
        makingOptionsDialog = true;
        const auto made = qScopeGuard([&] { makingOptionsDialog = false; });
        showInFront(madeOptionsDialog());
    });
    QObject::connect(&controller, &TC::checkRequested, &cycle, &CheckCycle::run);
    QObject::connect(&controller, &TC::checkNowRequested, &cycle, &CheckCycle::checkNow);
    QObject::connect(&controller, &TC::abortRequested, &controller,
                     [&] { model.sessions().abortRequests(); });
    QObject::connect(&controller, &TC::releaseClientsRequested, &controller,
                     [&] { model.sessions().clear(); });
    QObject::connect(&controller, &TC::finishRequested, &controller, [&] { storedState.finish(); });
    QObject::connect(&controller, &TC::hangUpOwnConnectionRequested, dialUpLink,
                     &DialUpLink::hangUpOwnConnection);
    QObject::connect(&controller, &TC::dialCancelRequested, dialUpLink, &DialUpLink::dialUpCancel);
    QObject::connect(&controller, &TC::bringToFrontRequested, &controller, raiseVisibleWindows);
    QObject::connect(&controller, &TC::exitRequested, &controller, &QCoreApplication::exit);
    QObject::connect(&cycle, &CheckCycle::bringToFrontRequested, &controller, raiseVisibleWindows);
    QObject::connect(&notifier, &Notifier::headingChanged, &mailWindow, &MailWindowOnDemand::setHeading);

    // The desktop's notifications, on the session bus when there is one.
    DBusNotificationService notificationService(QDBusConnection::sessionBus());
    DesktopNotifications desktopNotifications(notificationService);
    QObject::connect(&desktopNotifications, &DesktopNotifications::openNewMailRequested, &controller,
                     guarded(&controller, &TrayController::openNewMailFromNotification, &messages));
    QObject::connect(&mailWindow, &MailWindowOnDemand::shown, &desktopNotifications,
                     &DesktopNotifications::newMailWindowShown);
    // Where the desktop shows no tray icons, the user is told once that the program runs.
    NoTrayNotice noTrayNotice(
        {.service = notificationService, .iconInATray = [&tray] { return tray.inATray(); }});
    noTrayNotice.start();
    const auto tellDesktop = [&] {
        const NotificationSettings settings(AutostartEntry::userConfigHome());
        desktopNotifications.checkEnded(
            cycle.lastCheckResults(), model.outcome().totalNewCount(),
            DesktopNotifications::messagesOf(model.mailList()),
            NotificationChoices{.newMail = settings.notifyNewMail(),
                                .accountFailures = settings.notifyAccountFailures()});
        if (optionsDialog)
            optionsDialog->desktopTab().refreshResults();
    };

    QObject::connect(&controller.notifyTimer(), &QTimer::timeout, &notifier, [&] {
        runGuarded(
            [&] {
                notifier.notify();
                tellDesktop();
            },
            &messages);
    });
    QObject::connect(&mailWindow, &MailWindowOnDemand::deleteFinished, &controller,
                     guarded(&controller, &TrayController::deleteFinished, &messages));

    // From here on a signal gets the normal end.
    QObject::disconnect(earlyEnd);
    QObject::connect(&signals, &SignalWatcher::received, &controller,
                     guarded(&controller, &TrayController::ending, &messages));
    singleInstance.listen();
    QObject::connect(&singleInstance, &SingleInstance::comeForward, &controller,
                     guarded(&controller, &TrayController::comeForward, &messages));

    // 5. The tray controller's first show (the idle look, the start-up timer), then the loop.
    if (activity.ending()) {
        storedState.closeWithoutSaving();
        return 0;
    }
    runGuarded([&] { controller.onFirstShow(); }, &messages);
    return QApplication::exec();
}
