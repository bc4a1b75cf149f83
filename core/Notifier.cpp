// SPDX-License-Identifier: MIT
#include "Notifier.h"

#include "Looks.h"

Notifier::Notifier(CheckState& state, Options& options, TrayControl& tray, SoundPlayer& sound, QTimer& timer1,
                   QTimer& timer6, std::function<void(const QString&)> setHeading)
    : m_state(state), m_options(options), m_tray(tray), m_sound(sound), m_timer1(timer1), m_timer6(timer6),
      m_setHeading(std::move(setHeading)) {}

void Notifier::Timer6Timer() {
    m_timer6.stop();
    const QString n = QString::number(m_state.TotalNewCount);
    const QString& t = m_state.LastCheckTime;
    if (m_state.NewMailPending) {
        m_state.NewMailPending = false;
        if (m_setHeading)
            m_setHeading(QStringLiteral("You have ") + n + QStringLiteral(" new E-mail !!"));
        NewMailLook(m_tray, m_state.TotalNewCount);
        m_state.ListReady = true;
        m_tray.SetHint(QStringLiteral("Double click to view ") + n + QStringLiteral(" new mail at ") + t);
        if (m_options.AutoCheck)
            m_timer1.start();
    }
    if (m_state.SoundPending) {
        m_state.SoundPending = false;
        m_sound.PlayNewMailSound(m_options.Playfile, m_options.Loopcheck);
    }
    if (m_state.NoMailPending) {
        m_state.NoMailPending = false;
        m_tray.ClearIcons();
        if (m_state.CheckFailed) {
            m_tray.SetHint(m_state.CheckErrorText);
            m_tray.AddIcon(QStringLiteral("SICON"));
            m_tray.SetInterval(1000);
            m_tray.SetState(TrayState::tsAnimated);
        } else {
            m_tray.AddIcon(QStringLiteral("RICON"));
            m_tray.SetInterval(1000);
            m_tray.SetState(TrayState::tsAnimated);
            m_tray.SetHint(QStringLiteral("You have no mail at ") + t);
        }
        if (m_options.AutoCheck)
            m_timer1.start();
    }
}
