// SPDX-License-Identifier: MIT
#include "app/TrayLooks.h"

#include "core/Looks.h"

TrayLooks::TrayLooks(StepTimer& animation, QObject* parent) : QObject(parent), m_animation(animation) {
    m_animation.onTimeout = [this] { step(); };
}

// A list changed under a running animation takes effect at the next step; the
// animation is not restarted.
void TrayLooks::clearIcons() {
    m_icons.clear();
    updateAttention();
}

void TrayLooks::addIcon(const QString& name) {
    m_icons << name;
    if (m_state == TrayState::Animated && !m_animation.isActive())
        m_animation.start(m_interval);
    updateAttention();
}

void TrayLooks::setInterval(int milliseconds) {
    if (milliseconds == m_interval)
        return;
    m_interval = milliseconds;
    if (m_state == TrayState::Animated)
        startAnimation();
}

void TrayLooks::setState(TrayState state) {
    if (state == m_state)
        return;
    m_state = state;
    updateAttention();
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

void TrayLooks::setHint(const QString& hint) {
    const QString shown = hint.left(HintLength);
    if (shown == m_shownHint)
        return;
    m_shownHint = shown;
    Q_EMIT hintChanged(shown);
}

void TrayLooks::setIcon(const QString& name) {
    m_icon = name;
    if (m_state == TrayState::Enabled)
        show(m_icon);
}

void TrayLooks::setDisabledIcon(const QString& name) {
    m_disabledIcon = name;
    if (m_state == TrayState::Disabled)
        show(m_disabledIcon);
}

// The first entry at once; a single picture needs no timer, since showing it
// again would change nothing.
void TrayLooks::startAnimation() {
    m_index = 0;
    show(m_icons.value(0));
    if (m_icons.size() > 1)
        m_animation.start(m_interval);
    else
        m_animation.stop();
}

void TrayLooks::step() {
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

void TrayLooks::show(const QString& name) {
    const QString picture = name.toUpper();
    if (picture == m_picture)
        return;
    m_picture = picture;
    Q_EMIT pictureChanged(picture);
}

// The new-mail look is the only one that shows a count picture.
void TrayLooks::updateAttention() {
    bool attention = false;
    if (m_state == TrayState::Animated)
        for (int n = 1; n <= 10 && !attention; ++n)
            attention = m_icons.contains(countPicture(n), Qt::CaseInsensitive);
    if (attention == m_attention)
        return;
    m_attention = attention;
    Q_EMIT attentionChanged(attention);
}
