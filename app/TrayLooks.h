// SPDX-License-Identifier: MIT
#pragma once

#include "core/Facilities.h"
#include "core/StepTimer.h"
#include "core/Version.h"

#include <QObject>
#include <QStringList>

// What the tray icon shows, apart from any tray: the three states, the
// animation list and its interval, and the hint of which the first 63
// characters are shown. pictureChanged() and hintChanged() report each change
// of what is to be shown, and only a change. The icon asks for attention while
// it blinks with a count of new mail; attentionChanged() reports each change.
class TrayLooks : public QObject, public TrayControl {
    Q_OBJECT
public:
    static constexpr int HintLength = 63;

    explicit TrayLooks(StepTimer& animation, QObject* parent = nullptr);

    // TrayControl
    void clearIcons() override;
    void addIcon(const QString& name) override;
    void setInterval(int milliseconds) override;
    void setState(TrayState state) override;
    void setHint(const QString& hint) override;

    void setIcon(const QString& name);         // the Enabled picture
    void setDisabledIcon(const QString& name); // the Disabled picture

    QString picture() const { return m_picture; } // name of the picture shown, upper case
    QString shownHint() const { return m_shownHint; }
    bool needsAttention() const { return m_attention; }

Q_SIGNALS:
    void pictureChanged(const QString& picture);
    void hintChanged(const QString& hint);
    void attentionChanged(bool needsAttention);

private:
    void startAnimation();
    void step();
    void show(const QString& name);
    void updateAttention();

    StepTimer& m_animation;
    TrayState m_state = TrayState::Animated;
    QStringList m_icons;
    int m_interval = 500;
    int m_index = 0;
    QString m_icon;
    QString m_disabledIcon;
    QString m_picture;
    QString m_shownHint = ProgramTitle;
    bool m_attention = false;
};
