// SPDX-License-Identifier: MIT
#include "core/Notifier.h"

#include "core/Looks.h"

Notifier::Notifier(CheckState& state, const Options& options, TrayControl& tray, SoundPlayer& sound,
                   CheckSchedule& schedule, QTimer& notifyTimer, QObject* parent)
    : QObject(parent), m_state(state), m_options(options), m_tray(tray), m_sound(sound), m_schedule(schedule),
      m_notifyTimer(notifyTimer) {}

void Notifier::notify() {
    m_notifyTimer.stop();
    const QString n = QString::number(m_state.totalNewCount);
    const QString& t = m_state.lastCheckTime;
    if (m_state.newMailPending) {
        m_state.newMailPending = false;
        Q_EMIT headingChanged(newMailHeading(m_state.totalNewCount));
        newMailLook(m_tray, m_state.totalNewCount);
        m_state.listReady = true;
        m_tray.setHint(QStringLiteral("Double click to view ") + n + QStringLiteral(" new mail at ") + t);
        m_schedule.resume();
    }
    if (m_state.soundPending) {
        m_state.soundPending = false;
        m_sound.playNewMailSound(m_options.soundFile, m_options.loopSound);
    }
    if (m_state.noMailPending) {
        m_state.noMailPending = false;
        if (m_state.checkFailed) {
            m_tray.setHint(m_state.checkErrorText);
            failedLook(m_tray);
        } else {
            noMailLook(m_tray);
            m_tray.setHint(QStringLiteral("You have no mail at ") + t);
        }
        m_schedule.resume();
    }
}
