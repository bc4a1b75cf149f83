// SPDX-License-Identifier: MIT
#include "app/TrayLogic.h"

#include <algorithm>
#include <cstdlib>

QPoint trayMenuPosition(QPoint pointer, QSize menu, const QRect& screen) {
    const int x = pointer.x(), y = pointer.y();
    const int w = menu.width(), h = menu.height();
    // One past the screen's right and bottom edges.
    const int right = screen.x() + screen.width();
    const int bottom = screen.y() + screen.height();

    int left = x - 5;
    if (left + w > right)
        left = std::min(x, right) - w; // ends just left of the pointer
    left = std::max(left, screen.x());

    int top = y;
    if (top + h > bottom)
        top = std::min(y, bottom) - h; // ends just above the pointer
    top = std::max(std::min(top, bottom - h), screen.y());

    // A screen too low for the menu on either side of the pointer leaves the
    // pointer over its rows: move the menu beside it.
    const bool overRows = y > top && y < top + h && x >= left && x < left + w;
    if (overRows) {
        if (x - w >= screen.x())
            left = x - w;
        else if (x + 1 + w <= right)
            left = x + 1;
    }
    return {left, top};
}

TrayLogic::TrayLogic(StepTimer& animation, StepTimer& clickWait, StepTimer& pointerPoll)
    : m_animation(animation), m_clickWait(clickWait), m_pointerPoll(pointerPoll) {
    m_animation.onTimeout = [this] { step(); };
    m_clickWait.onTimeout = [this] {
        m_clickWait.stop();
        fire(onClick);
    };
    m_pointerPoll.onTimeout = [this] { poll(); };
}

// A list changed under a running animation takes effect at the next step; the
// animation is not restarted.
void TrayLogic::clearIcons() {
    m_icons.clear();
}

void TrayLogic::addIcon(const QString& name) {
    m_icons << name;
    if (m_state == TrayState::Animated && !m_animation.isActive())
        m_animation.start(m_interval);
}

void TrayLogic::setInterval(int milliseconds) {
    if (milliseconds == m_interval)
        return;
    m_interval = milliseconds;
    if (m_state == TrayState::Animated)
        startAnimation();
}

void TrayLogic::setState(TrayState state) {
    if (state == m_state)
        return;
    m_state = state;
    switch (state) {
    case TrayState::Enabled:
        m_animation.stop();
        show(m_icon);
        break;
    case TrayState::Disabled:
        m_animation.stop();
        show(m_disabledIcon);
        break;
    case TrayState::Animated:
        startAnimation();
        break;
    }
}

void TrayLogic::setHint(const QString& hint) {
    m_hint = hint;
    const QString shown = hint.left(HintLength);
    if (shown == m_shownHint)
        return;
    m_shownHint = shown;
    if (onHint)
        onHint(shown);
}

void TrayLogic::setIcon(const QString& name) {
    m_icon = name;
    if (m_state == TrayState::Enabled)
        show(m_icon);
}

void TrayLogic::setDisabledIcon(const QString& name) {
    m_disabledIcon = name;
    if (m_state == TrayState::Disabled)
        show(m_disabledIcon);
}

// The first entry at once; a single picture needs no timer, since showing it
// again would change nothing.
void TrayLogic::startAnimation() {
    m_index = 0;
    show(m_icons.value(0));
    if (m_icons.size() > 1)
        m_animation.start(m_interval);
    else
        m_animation.stop();
}

void TrayLogic::step() {
    if (m_state != TrayState::Animated) {
        m_animation.stop();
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
        m_animation.stop();
}

void TrayLogic::show(const QString& name) {
    const QString picture = name.toUpper();
    if (picture == m_picture)
        return;
    m_picture = picture;
    if (onPicture)
        onPicture(picture);
}

void TrayLogic::fire(const std::function<void()>& event) {
    if (event)
        event();
}

// A second press soon enough after the first is a double click, whatever the
// buttons: the X11 tray reports double clicks of the left button only. The
// single click waits at least as long as a double click may take, so that no
// double click also opens the menu.
void TrayLogic::pressed() {
    const qint64 now = clock ? clock() : 0;
    if (m_clickWait.isActive() && now - m_firstPress <= m_doubleClickInterval) {
        m_clickWait.stop();
        m_paired = true;
        fire(onDblClick);
        return;
    }
    m_firstPress = now;
    m_paired = false;
    m_clickWait.start(std::max(ClickDelay, m_doubleClickInterval));
    clickedWhereUnlocated();
}

void TrayLogic::clickedWhereUnlocated() {
    if (m_watching && iconGeometry && iconGeometry().isEmpty())
        fire(onMouseEnter);
}

void TrayLogic::setIconLocatable(bool locatable) {
    m_locatable = locatable;
    if (!m_watching)
        return;
    if (!locatable)
        m_pointerPoll.stop();
    else if (!m_pointerPoll.isActive())
        m_pointerPoll.start(PointerPoll);
}

void TrayLogic::doubleClicked() {
    // The platform's report of a double click already made of two presses.
    const qint64 now = clock ? clock() : 0;
    if (m_paired && now - m_firstPress <= m_doubleClickInterval) {
        m_paired = false;
        return;
    }
    m_paired = false;
    m_clickWait.stop();
    fire(onDblClick);
}

void TrayLogic::setPointerWatch(bool on) {
    if (on == m_watching)
        return;
    m_watching = on;
    if (!on) {
        m_pointerPoll.stop();
        return;
    }
    // A pointer already resting on the icon has not moved onto it.
    const QRect area = iconGeometry ? iconGeometry() : QRect();
    m_last = cursorPos ? cursorPos() : QPoint();
    m_over = !area.isEmpty() && area.contains(m_last);
    if (m_locatable)
        m_pointerPoll.start(PointerPoll);
}

void TrayLogic::poll() {
    if (!m_watching || !iconGeometry || !cursorPos)
        return;
    const QRect area = iconGeometry();
    if (area.isEmpty())
        return;
    const QPoint p = cursorPos();
    if (area.contains(p)) {
        const bool entering = !m_over;
        m_over = true;
        m_last = p;
        if (entering)
            fire(onMouseEnter);
        return;
    }
    // Away once more than 2 pixels sideways or 3 or more up or down from where
    // the pointer last was over the icon.
    if (m_over && (std::abs(p.x() - m_last.x()) > 2 || std::abs(p.y() - m_last.y()) >= 3))
        m_over = false;
}
