// SPDX-License-Identifier: MIT
#include "TrayLogic.h"

#include <cstdlib>

TrayLogic::TrayLogic(StepTimer& animation, StepTimer& clickWait, StepTimer& pointerPoll)
    : m_animation(animation), m_clickWait(clickWait), m_pointerPoll(pointerPoll) {
    m_animation.OnTimeout = [this] { step(); };
    m_clickWait.OnTimeout = [this] {
        m_clickWait.Stop();
        fire(OnClick);
    };
    m_pointerPoll.OnTimeout = [this] { poll(); };
}

// A list changed under a running animation takes effect at the next step; the
// animation is not restarted.
void TrayLogic::ClearIcons() {
    m_icons.clear();
}

void TrayLogic::AddIcon(const QString& name) {
    m_icons << name;
    if (m_state == TrayState::tsAnimated && !m_animation.Active())
        m_animation.Start(m_interval);
}

void TrayLogic::SetInterval(int milliseconds) {
    if (milliseconds == m_interval)
        return;
    m_interval = milliseconds;
    if (m_state == TrayState::tsAnimated && m_inTray)
        startAnimation();
}

void TrayLogic::SetState(TrayState state) {
    if (state == m_state)
        return;
    m_state = state;
    switch (state) {
    case TrayState::tsEnabled:
        m_animation.Stop();
        show(m_icon);
        break;
    case TrayState::tsDisabled:
        m_animation.Stop();
        show(m_disabledIcon);
        break;
    case TrayState::tsAnimated:
        startAnimation();
        break;
    }
}

void TrayLogic::SetHint(const QString& hint) {
    m_hint = hint;
    const QString shown = hint.left(HintLength);
    if (shown == m_shownHint)
        return;
    m_shownHint = shown;
    if (OnHint)
        OnHint(shown);
}

void TrayLogic::SetIcon(const QString& name) {
    m_icon = name;
    if (m_state == TrayState::tsEnabled)
        show(m_icon);
}

void TrayLogic::SetDisabledIcon(const QString& name) {
    m_disabledIcon = name;
    if (m_state == TrayState::tsDisabled)
        show(m_disabledIcon);
}

// The first entry at once; a single picture needs no timer, since showing it
// again would change nothing.
void TrayLogic::startAnimation() {
    m_index = 0;
    show(m_icons.value(0));
    if (m_icons.size() > 1)
        m_animation.Start(m_interval);
    else
        m_animation.Stop();
}

void TrayLogic::step() {
    if (m_state != TrayState::tsAnimated) {
        m_animation.Stop();
        return;
    }
    if (m_icons.isEmpty()) {
        m_index = 0;
        show(QString());
    } else {
        m_index = (m_index + 1) % static_cast<int>(m_icons.size());
        show(m_icons.at(m_index));
    }
    // One picture or none: showing it again would change nothing.
    if (m_icons.size() < 2)
        m_animation.Stop();
}

void TrayLogic::show(const QString& name) {
    const QString picture = name.toUpper();
    if (picture == m_picture)
        return;
    m_picture = picture;
    if (OnPicture)
        OnPicture(picture);
}

void TrayLogic::fire(const std::function<void()>& event) {
    if (event)
        event();
}

void TrayLogic::Pressed() {
    m_clickWait.Start(ClickDelay);
    // Some tray hosts tell nothing of where the icon is; there a click on the
    // icon counts as the pointer arriving on it.
    if (m_watching && IconGeometry && IconGeometry().isEmpty())
        fire(OnMouseEnter);
}

void TrayLogic::DoubleClicked() {
    m_clickWait.Stop();
    fire(OnDblClick);
}

void TrayLogic::SetPointerWatch(bool on) {
    if (on == m_watching)
        return;
    m_watching = on;
    if (!on) {
        m_pointerPoll.Stop();
        return;
    }
    // A pointer already resting on the icon has not moved onto it.
    const QRect area = IconGeometry ? IconGeometry() : QRect();
    m_last = CursorPos ? CursorPos() : QPoint();
    m_over = !area.isEmpty() && area.contains(m_last);
    m_pointerPoll.Start(PointerPoll);
}

void TrayLogic::poll() {
    if (!m_watching || !IconGeometry || !CursorPos)
        return;
    const QRect area = IconGeometry();
    if (area.isEmpty())
        return;
    const QPoint p = CursorPos();
    if (area.contains(p)) {
        const bool entering = !m_over;
        m_over = true;
        m_last = p;
        if (entering)
            fire(OnMouseEnter);
        return;
    }
    // Away once more than 2 pixels sideways or 3 or more up or down from where
    // the pointer last was over the icon.
    if (m_over && (std::abs(p.x() - m_last.x()) > 2 || std::abs(p.y() - m_last.y()) >= 3))
        m_over = false;
}
