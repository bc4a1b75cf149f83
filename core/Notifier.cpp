// SPDX-License-Identifier: MIT
#include "core/Notifier.h"

#include "core/Looks.h"

Notifier::Notifier(CheckOutcome& outcome, const Options& options, TrayControl& tray, SoundPlayer& sound,
                   CheckSchedule& schedule, QTimer& notifyTimer, QObject* parent)
    : QObject(parent), m_outcome(outcome), m_options(options), m_tray(tray), m_sound(sound),
      m_schedule(schedule), m_notifyTimer(notifyTimer) {}

void Notifier::notify() {
    using Pending = CheckOutcome::Pending;
    m_notifyTimer.stop();
    const int count = m_outcome.totalNewCount();
    const QString& t = m_outcome.lastCheckTime();
    if (m_outcome.takePending(Pending::NewMail)) {
        Q_EMIT headingChanged(newMailHeading(count));
        newMailLook(m_tray, count);
        m_outcome.setListReady(true);
        m_tray.setHint(QStringLiteral("Double click to view ") + QString::number(count) +
                       QStringLiteral(" new mail at ") + t);
        m_schedule.resume();
    }
    if (m_outcome.takePending(Pending::Sound))
        m_sound.playNewMailSound(m_options.soundFile, m_options.loopSound);
    if (m_outcome.takePending(Pending::NoMail)) {
        if (m_outcome.failed()) {
            m_tray.setHint(m_outcome.errorText());
            failedLook(m_tray);
        } else {
            noMailLook(m_tray);
            m_tray.setHint(QStringLiteral("You have no mail at ") + t);
        }
        m_schedule.resume();
    }
}
