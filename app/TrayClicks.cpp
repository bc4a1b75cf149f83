// SPDX-License-Identifier: MIT
#include "app/TrayClicks.h"

#include <algorithm>
#include <cstdlib>

TrayClicks::TrayClicks(StepTimer& clickWait, StepTimer& pointerPoll, const Platform& platform, bool locatable,
                       QObject* parent)
    : QObject(parent), m_clickWait(clickWait), m_pointerPoll(pointerPoll), m_platform(platform),
      m_locatable(locatable) {
    m_clickWait.onTimeout = [this] {
        m_clickWait.stop();
        Q_EMIT clicked();
    };
    m_pointerPoll.onTimeout = [this] { poll(); };
}

// A second press soon enough after the first is a double click, whatever the
// buttons: the X11 tray reports double clicks of the left button only. The
// single click waits at least as long as a double click may take, so that no
// double click also opens the menu.
void TrayClicks::pressed() {
    const qint64 now = m_platform.elapsed();
    if (m_clickWait.isActive() && now - m_firstPress <= m_doubleClickInterval) {
        m_clickWait.stop();
        m_paired = true;
        Q_EMIT doubleClicked();
        return;
    }
    m_firstPress = now;
    m_paired = false;
    m_clickWait.start(std::max(ClickDelay, m_doubleClickInterval));
    clickedWhereUnlocated();
}

void TrayClicks::clickedWhereUnlocated() {
    if (m_watching && m_platform.iconGeometry().isEmpty())
        Q_EMIT pointerEntered();
}

void TrayClicks::activated() {
    clickedWhereUnlocated();
    const qint64 now = m_platform.elapsed();
    if (m_lastActivation && now - *m_lastActivation <= m_doubleClickInterval)
        return;
    m_lastActivation = now;
    Q_EMIT doubleClicked();
}

void TrayClicks::doublePressed() {
    // The tray's report of a double click already made of two presses.
    const qint64 now = m_platform.elapsed();
    if (m_paired && now - m_firstPress <= m_doubleClickInterval) {
        m_paired = false;
        return;
    }
    m_paired = false;
    m_clickWait.stop();
    Q_EMIT doubleClicked();
}

void TrayClicks::setPointerWatch(bool on) {
    if (on == m_watching)
        return;
    m_watching = on;
    if (!on) {
        m_pointerPoll.stop();
        return;
    }
    // A pointer already resting on the icon has not moved onto it.
    const QRect area = m_platform.iconGeometry();
    m_last = m_platform.pointer();
    m_over = !area.isEmpty() && area.contains(m_last);
    if (m_locatable)
        m_pointerPoll.start(PointerPoll);
}

void TrayClicks::poll() {
    if (!m_watching)
        return;
    const QRect area = m_platform.iconGeometry();
    if (area.isEmpty())
        return;
    const QPoint p = m_platform.pointer();
    if (area.contains(p)) {
        const bool entering = !m_over;
        m_over = true;
        m_last = p;
        if (entering)
            Q_EMIT pointerEntered();
        return;
    }
    // Away once more than 2 pixels sideways or 3 or more up or down from where
    // the pointer last was over the icon.
    if (m_over && (std::abs(p.x() - m_last.x()) > 2 || std::abs(p.y() - m_last.y()) >= 3))
        m_over = false;
}
