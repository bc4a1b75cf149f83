// SPDX-License-Identifier: MIT
#pragma once

// Narrow interfaces over the platform facilities the logic needs. The real
// implementations sit with the windows; tests use fakes that record calls.

#include <QString>
#include <QStringList>

// The tray facility as the looks drive it.
enum class TrayState { tsEnabled = 0, tsDisabled = 1, tsAnimated = 2 };

class TrayControl {
public:
    virtual ~TrayControl() = default;
    virtual void ClearIcons() = 0;                  // Animation.Icons.Clear
    virtual void AddIcon(const QString& name) = 0;  // Animation.Icons.Add
    virtual void SetInterval(int milliseconds) = 0; // Animation.Interval
    virtual void SetState(TrayState state) = 0;     // State
    virtual void SetHint(const QString& hint) = 0;  // Hint (first 63 characters shown)
};

// The one wave player shared by the notifier, the check and the options dialog.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Starts the new-mail sound (asynchronous, looping when asked); sets SoundPlaying.
    virtual void PlayNewMailSound(const QString& path, bool loop) = 0;
    // Stops the sound unconditionally, Loop off, SoundPlaying cleared.
    virtual void nreset() = 0;
    // The options dialog's Play: the file with the player's current Loop setting.
    virtual void PlayFile(const QString& path) = 0;
    // The platform's default sound.
    virtual void Beep() = 0;
};

// The application-wide busy (hourglass) pointer.
class BusyCursor {
public:
    virtual ~BusyCursor() = default;
    virtual void SetBusy() = 0;
    virtual void SetNormal() = 0;
};

// What the check needs of the connecting dialog.
class ConnectingView {
public:
    virtual ~ConnectingView() = default;
    virtual void SetCaption(const QString& caption) = 0;
    virtual void SetStatus(const QString& status) = 0;
    virtual void ShowInFront() = 0; // bring the program forward and show, not modal
    virtual void HideDialog() = 0;
};

// Opening addresses in the desktop's browser.
class DesktopShell {
public:
    virtual ~DesktopShell() = default;
    // The shell's "Open"; false when it reports failure.
    virtual bool OpenUrl(const QString& address) = 0;
    // Fallback: start the default program for text/html directly with the address.
    virtual bool StartBrowser(const QString& address) = 0;
};

// Opens the address, falling back to the browser program; reports nothing.
inline void OpenInBrowser(DesktopShell& shell, const QString& address) {
    if (!shell.OpenUrl(address))
        shell.StartBrowser(address);
}

// Messages to the user: the platform's standard error box.
class UserMessages {
public:
    virtual ~UserMessages() = default;
    virtual void ShowError(const QString& text) = 0;
};
