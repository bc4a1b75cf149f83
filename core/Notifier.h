// SPDX-License-Identifier: MIT
#pragma once

#include "CheckState.h"
#include "Facilities.h"
#include "Options.h"

#include <QTimer>

#include <functional>

// Turns a finished check's flags into the tray look and hint, the heading of the
// new-mail window and the sound, 500 ms after the check (notifyTimer), and re-arms checkTimer.
class Notifier {
public:
    Notifier(CheckState& state, Options& options, TrayControl& tray, SoundPlayer& sound, QTimer& checkTimer,
             QTimer& notifyTimer, std::function<void(const QString&)> setHeading);
    void notify();

private:
    CheckState& m_state;
    Options& m_options;
    TrayControl& m_tray;
    SoundPlayer& m_sound;
    QTimer& m_checkTimer;
    QTimer& m_notifyTimer;
    std::function<void(const QString&)> m_setHeading;
};
