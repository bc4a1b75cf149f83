// SPDX-License-Identifier: MIT
#pragma once

#include "core/CheckOutcome.h"
#include "core/CheckSchedule.h"
#include "core/Facilities.h"
#include "core/Options.h"

#include <QObject>
#include <QTimer>

// The heading above the list of new messages, also the summary of the
// desktop's new-mail notification.
inline QString newMailHeading(int count) {
    return QStringLiteral("You have %1 new E-mail !!").arg(count);
}

// Turns what the check just ended left pending into the tray look and hint, the heading of the
// new-mail window and the sound, 500 ms after the check (notifyTimer), and
// resumes the check schedule.
class Notifier : public QObject {
    Q_OBJECT
public:
    Notifier(CheckOutcome& outcome, const Options& options, TrayControl& tray, SoundPlayer& sound,
             CheckSchedule& schedule, QTimer& notifyTimer, QObject* parent = nullptr);
    void notify();

Q_SIGNALS:
    // The heading above the list of new messages ("You have N new E-mail !!").
    void headingChanged(const QString& heading);

private:
    CheckOutcome& m_outcome;
    const Options& m_options;
    TrayControl& m_tray;
    SoundPlayer& m_sound;
    CheckSchedule& m_schedule;
    QTimer& m_notifyTimer;
};
