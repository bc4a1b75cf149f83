// SPDX-License-Identifier: MIT
#pragma once

#include "core/Options.h"
#include "core/StepTimer.h"

#include <QObject>

#include <memory>

// The one owner of the automatic check's timer; due() says a check is due.
// The interval, and whether the timer runs at all, are taken from the options
// when they are armed (at load, and when the options dialog closes). A check,
// or the list of new mail on screen, pauses the timer; the end of a check and
// the list's closing resume it when automatic checking is on at that moment,
// a whole interval from then. Pauses are not counted: the last call wins, so
// closing the list during a check starts the timer again. Once the program
// ends, the timer stays stopped. Until the options are first armed (a settings
// file that could not be read), the interval is that of the options as made,
// the value for a missing key, never a timer that fires at once.
class CheckSchedule : public QObject {
    Q_OBJECT
public:
    explicit CheckSchedule(const Options& options, QObject* parent = nullptr);
    // Over a timer the caller keeps (a test's fake).
    CheckSchedule(const Options& options, StepTimer& timer, QObject* parent = nullptr);
    ~CheckSchedule() override;
    CheckSchedule(const CheckSchedule&) = delete;
    CheckSchedule& operator=(const CheckSchedule&) = delete;

    // Every options.checkIntervalMinutes minutes from now while options.autoCheck is on, else stopped.
    void rearm();
    void pause();
    // Starts the timer with the armed interval when options.autoCheck is on.
    void resume();
    // The program is ending: stopped for good.
    void end();

    bool isActive() const { return m_timer.isActive(); }
    // The armed interval in milliseconds.
    int interval() const { return m_interval; }

Q_SIGNALS:
    void due();

private:
    const Options& m_options;
    std::unique_ptr<StepTimer> m_ownTimer;
    StepTimer& m_timer;
    int m_interval = 0;
    bool m_ended = false;
};
