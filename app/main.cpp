// SPDX-License-Identifier: MIT
// The program: single-instance claim, the four windows, the check and the
// notifier wired together, then the event loop.

#include "AppBusyCursor.h"
#include "CheckCycle.h"
#include "ConnectingDialog.h"
#include "ConnectingHandlers.h"
#include "DialUpLink.h"
#include "DialUpPlatform.h"
#include "HandlerGuard.h"
#include "MailGrid.h"
#include "MessageBox.h"
#include "NetworkManagerPlatform.h"
#include "Notifier.h"
#include "SecretStore.h"
#include "SignalWatcher.h"
#include "SingleInstance.h"
#include "OptionsDialog.h"
#include "NewMailWindow.h"
#include "TrayController.h"
#include "TrayIcon.h"
#include "WavePlayer.h"
#include "XdgDesktopShell.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QMenu>
#include <QTimer>

#include <memory>

namespace {
void raiseVisibleWindows() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || qobject_cast<QMenu*>(w))
            continue;
        if (w->isMinimized())
            w->showNormal();
        w->raise();
        w->activateWindow();
    }
}

void showInFront(QWidget& w) {
    w.show();
    w.raise();
    w.activateWindow();
}
} // namespace

int main(int argc, char* argv[]) {
    // 1. One instance per user, claimed before any window exists. A later start
    // asks the running one to come forward and ends at once, showing nothing.
    SingleInstance singleInstance(SingleInstance::ProgramFileName(argc > 0 ? argv[0] : "orlntf"));
    if (!singleInstance.Claim()) {
        QCoreApplication second(argc, argv);
        singleInstance.AskRunningToComeForward();
        return 0;
    }

    // 2, 3. The application object, its icon and title.
    QCoreApplication::setOrganizationName(QStringLiteral("ORLNTF"));
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("ORLNTF"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/CICON")));
    // The program lives in the tray: closing a window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    MessageBoxMessages messages;
    AppBusyCursor cursor;
    XdgDesktopShell shell;
    SoundEffectOutput soundOutput;
    KeychainSecretStore secrets;
    // Without a secret service the user is told once, from the event loop.
    secrets.OnUnavailable = [&messages](const QString& text) {
        QTimer::singleShot(0, qApp, [&messages, text] { messages.ShowError(text); });
    };

    std::unique_ptr<DialUpPlatform> dialUpPlatform;
    const QDBusConnection systemBus = QDBusConnection::systemBus();
    if (systemBus.isConnected())
        dialUpPlatform = std::make_unique<NetworkManagerPlatform>(systemBus);
    else
        dialUpPlatform = std::make_unique<NullDialUpPlatform>();

    // 4. The windows: the hidden main window first.
    TrayController form3;
    form3.SetMessages(&messages);
    form3.SetShell(&shell);
    CheckState& state = form3.State();
    WavePlayer wavePlayer(state, soundOutput);
    wavePlayer.OnPlayingChanged = [&form3](bool playing) { form3.Tray().SetPointerWatch(playing); };
    form3.SetSound(&wavePlayer);
    auto* agRas1 = new DialUpLink(*dialUpPlatform, messages, &form3);
    agRas1->setObjectName(QStringLiteral("agRas1"));

    MailGrid grid;
    NewMailWindow form2(state, grid, form3.Tray(), form3.Timer1(), shell, messages, cursor);
    form3.SetMailGrid(&grid);
    // The options dialog's creation loads the settings file and the profile
    // table and arms Timer1; it owns the options and the profiles.
    OptionsDialog form1(state, secrets, *agRas1, wavePlayer, form3.Timer1(), messages);
    form3.SetOptions(&form1.Opts());
    form2.Attach(form1.Opts(), form1.Profiles());
    ConnectingDialog form9(*agRas1);
    BindConnectingHandlers(*agRas1, form9, cursor);

    CheckCycle cycle(CheckCycleDeps{state, form1.Opts(), form1.Profiles(), grid, form2.PageLines(),
                                    form2.RowLines(), form3.Tray(), wavePlayer, agRas1, form9, cursor,
                                    messages, form3.Timer1(), form3.Timer6(), &form3, raiseVisibleWindows});
    Notifier notifier(state, form1.Opts(), form3.Tray(), wavePlayer, form3.Timer1(), form3.Timer6(),
                      [&form2](const QString& heading) { form2.SetHeading(heading); });

    MainWindowLinks& links = form3.Links;
    links.ShowMailWindow = [&form2] { showInFront(form2); };
    links.HideMailWindow = [&form2] { form2.hide(); };
    links.ShowOptions = [&form1] { showInFront(form1); };
    links.Timer1Timer = [&cycle] { cycle.Timer1Timer(); };
    links.CheckEmail1Click = [&cycle] { cycle.CheckEmail1Click(); };
    links.AbortRequests = [&cycle] { cycle.AbortRequests(); };
    links.DestroyClients = [&cycle] { cycle.DestroyClients(); };
    links.OptionsDestroy = [&form1] { form1.FormDestroy(); };
    links.SetCheckRunning = [&form2](bool running) { form2.SetCheckRunning(running); };
    links.OwnConnection = [agRas1] { return agRas1->OwnConnection(); };
    links.DialUpHangUp = [agRas1] { agRas1->DialUpHangUp(); };
    links.DialUpCancel = [agRas1] { agRas1->DialUpCancel(); };
    links.BringToFront = raiseVisibleWindows;
    links.ExitLoop = [](int code) { QCoreApplication::exit(code); };

    QObject::connect(&form3.Timer6(), &QTimer::timeout, &form3,
                     [&] { RunGuarded([&] { notifier.Timer6Timer(); }, &messages); });
    QObject::connect(&form2, &NewMailWindow::DeleteFinished, &form3,
                     Guarded(&form3, &TrayController::DeleteFinished, &messages));

    // The normal end for signals of the session and of the user.
    SignalWatcher signals;
    QObject::connect(&signals, &SignalWatcher::Received, &form3,
                     [&form3, &messages](int) { RunGuarded([&] { form3.Ending(); }, &messages); });
    singleInstance.Listen();
    QObject::connect(&singleInstance, &SingleInstance::ComeForward, &form3,
                     Guarded(&form3, &TrayController::ComeForward, &messages));

    // 5. The main window's first show (it never appears), then the loop.
    RunGuarded([&] { form3.FormShow(); }, &messages);
    return QApplication::exec();
}
