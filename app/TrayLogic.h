// SPDX-License-Identifier: MIT
#pragma once

#include "core/Facilities.h"
#include "core/StepTimer.h"
#include "core/Version.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <functional>

// Where the tray menu opens for a click at `pointer`: at (x - 5, y) when it
// fits on `screen`, the pointer then resting on the menu's top frame beside
// the side bar; otherwise above the pointer at the bottom edge and to its left
// at the right edge. The pointer never rests on an item, where a second click
// would choose it.
QPoint trayMenuPosition(QPoint pointer, QSize menu, const QRect& screen);

// The tray facility's rules, apart from the platform: the three states, the
// animation list and its interval, the 63-character hint, the delayed single
// click and the pointer watch that reports the mouse entering the icon.
class TrayLogic : public TrayControl {
public:
    static constexpr int ClickDelay = 400;          // ms from the press to the single click
    static constexpr int DoubleClickInterval = 400; // ms, unless the desktop says otherwise
    static constexpr int PointerPoll = 70;          // ms between two looks at the pointer
    static constexpr int HintLength = 63;

    TrayLogic(StepTimer& animation, StepTimer& clickWait, StepTimer& pointerPoll);

    // TrayControl
    void clearIcons() override;
    void addIcon(const QString& name) override;
    void setInterval(int milliseconds) override;
    void setState(TrayState state) override;
    void setHint(const QString& hint) override;

    void setIcon(const QString& name);         // the Enabled picture
    void setDisabledIcon(const QString& name); // the Disabled picture

    TrayState state() const { return m_state; }
    QString picture() const { return m_picture; } // name of the picture shown, upper case
    QString hint() const { return m_hint; }       // the whole hint as set
    QString shownHint() const { return m_shownHint; }

    // Events of the platform's tray icon.
    void pressed();       // a press of any button
    void doubleClicked(); // a double click the platform recognised itself
    // Two presses this close (ms) make a double click, whatever their buttons.
    void setDoubleClickInterval(int milliseconds) { m_doubleClickInterval = milliseconds; }
    // Watches the pointer (only while the new-mail sound plays).
    void setPointerWatch(bool on);
    bool pointerWatch() const { return m_watching; }
    // Whether the platform can say where the icon is (an XEmbed tray can, a
    // StatusNotifierItem host cannot); the pointer is polled only where it can.
    void setIconLocatable(bool locatable);
    // A click on the icon where its place is unknown counts as the pointer
    // arriving on it while the pointer is watched.
    void clickedWhereUnlocated();

    // Milliseconds from any fixed point; pairs presses into double clicks.
    std::function<qint64()> clock;
    // Where the pointer is and where the icon is on the screen.
    std::function<QPoint()> cursorPos;
    std::function<QRect()> iconGeometry;

    // What the platform is to show, called only on a change.
    std::function<void(const QString& picture)> onPicture;
    std::function<void(const QString& hint)> onHint;
    // The three events.
    std::function<void()> onClick;
    std::function<void()> onDblClick;
    std::function<void()> onMouseEnter;

private:
    void startAnimation();
    void step();
    void poll();
    void show(const QString& name);
    void fire(const std::function<void()>& event);

    StepTimer& m_animation;
    StepTimer& m_clickWait;
    StepTimer& m_pointerPoll;
    TrayState m_state = TrayState::Animated;
    QStringList m_icons;
    int m_interval = 500;
    int m_index = 0;
    QString m_icon;
    QString m_disabledIcon;
    QString m_picture;
    QString m_hint = ProgramTitle;
    QString m_shownHint = m_hint;
    int m_doubleClickInterval = DoubleClickInterval;
    qint64 m_firstPress = 0; // when the press waiting for its single click came
    bool m_paired = false;   // the press after it made a double click
    bool m_watching = false;
    bool m_locatable = true;
    bool m_over = false;
    QPoint m_last;
};
