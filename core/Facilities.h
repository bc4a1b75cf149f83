// SPDX-License-Identifier: MIT
#pragma once

// Narrow interfaces over the platform facilities the logic needs. The real
// implementations sit with the windows; tests use fakes that record calls.

#include <QString>
#include <QStringList>

#include <functional>

// The tray facility as the looks drive it.
enum class TrayState { Enabled = 0, Disabled = 1, Animated = 2 };

class TrayControl {
public:
    virtual ~TrayControl() = default;
    virtual void clearIcons() = 0;                  // Animation.Icons.Clear
    virtual void addIcon(const QString& name) = 0;  // Animation.Icons.Add
    virtual void setInterval(int milliseconds) = 0; // Animation.Interval
    virtual void setState(TrayState state) = 0;     // State
    virtual void setHint(const QString& hint) = 0;  // Hint (first 63 characters shown)
};

// The one wave player shared by the notifier, the check and the options dialog.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Starts the new-mail sound (asynchronous, looping when asked); playing() from now on.
    virtual void playNewMailSound(const QString& path, bool loop) = 0;
    // Stops the sound unconditionally, Loop off, playing() no more.
    virtual void stop() = 0;
    // The new-mail sound was started and not stopped since.
    virtual bool playing() const = 0;
    // The options dialog's Play: the file with the player's current Loop setting.
    virtual void playFile(const QString& path) = 0;
    // The platform's default sound.
    virtual void beep() = 0;
};

// The application-wide busy (hourglass) pointer.
class BusyCursor {
public:
    virtual ~BusyCursor() = default;
    virtual void setBusy() = 0;
    virtual void setNormal() = 0;
};

// What the check needs of the connecting dialog.
class ConnectingView {
public:
    virtual ~ConnectingView() = default;
    virtual void setCaption(const QString& caption) = 0;
    virtual void setStatus(const QString& status) = 0;
    virtual void showInFront() = 0; // bring the program forward and show, not modal
    virtual void hideDialog() = 0;
};

// Opening addresses in the desktop's browser.
class DesktopShell {
public:
    virtual ~DesktopShell() = default;
    // The shell's "Open"; false when it reports failure.
    virtual bool openUrl(const QString& address) = 0;
    // Fallback: start the default program for text/html directly with the address.
    virtual bool startBrowser(const QString& address) = 0;
};

// Opens the address, falling back to the browser program; reports nothing.
inline void openInBrowser(DesktopShell& shell, const QString& address) {
    if (!shell.openUrl(address))
        shell.startBrowser(address);
}

// Messages to the user: the platform's standard error box. Showing one never
// waits for it to be dismissed.
class UserMessages {
public:
    virtual ~UserMessages() = default;
    virtual void showError(const QString& text) = 0;
    // Closes the boxes open now, as if each were dismissed.
    virtual void closeOpen() {}
    // Runs `then` once no box is open: at once when none is.
    virtual void whenNoneOpen(std::function<void()> then) { then(); }
};

// The platform's error box itself.
class ErrorBoxDisplay {
public:
    virtual ~ErrorBoxDisplay() = default;
    // Shows a box with the text and returns at once; `closed` runs when it is
    // dismissed, or at once where no box can be shown.
    virtual void open(const QString& text, std::function<void()> closed) = 0;
    // Closes every box it has open; each one's `closed` runs.
    virtual void closeAll() = 0;
};

// The dial-up link as the stored options name its entry.
class DialUpEntries {
public:
    virtual ~DialUpEntries() = default;
    // The system's dial-up entries, listed anew.
    virtual QStringList dialUpEntries() = 0;
    // The entry the link dials from now on.
    virtual void setService(const QString& name) = 0;
};
