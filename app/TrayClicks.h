// SPDX-License-Identifier: MIT
#pragma once

#include "core/StepTimer.h"

#include <QObject>
#include <QPoint>
#include <QRect>

#include <optional>

// What the presses on a tray icon mean, whatever the tray: a press of any
// button is a single click once the double-click time has passed without a
// second press; two presses within it are a double click, whatever their
// buttons. While the pointer is watched (the new-mail sound plays) it tells
// when the pointer arrives on the icon: by looking at the pointer every 70 ms
// where the tray says where the icon is, and, where it does not, by taking a
// click on the icon for the pointer's arrival.
//
// A StatusNotifierItem host reports gestures, not presses: each Activate asks
// for the icon's primary command, which is the double click's. Hosts send one
// Activate per press, one per press and one more per double press, or one per
// double click, so the Activates that follow the one that ran the command
// within the double-click interval belong to the same gesture.
class TrayClicks : public QObject {
    Q_OBJECT
public:
    static constexpr int ClickDelay = 400;          // ms from the press to the single click
    static constexpr int DoubleClickInterval = 400; // ms, unless the desktop says otherwise
    static constexpr int PointerPoll = 70;          // ms between two looks at the pointer

    // What the clicks read of the platform.
    class Platform {
    public:
        virtual ~Platform() = default;
        virtual qint64 elapsed() const = 0;     // milliseconds from any fixed point
        virtual QPoint pointer() const = 0;     // where the pointer is on the screen
        virtual QRect iconGeometry() const = 0; // where the icon is; empty where unknown
    };

    // `locatable`: whether the tray can say where the icon is (an XEmbed tray
    // can, a StatusNotifierItem host cannot); the pointer is looked at only
    // where it can.
    TrayClicks(StepTimer& clickWait, StepTimer& pointerPoll, const Platform& platform, bool locatable,
               QObject* parent = nullptr);

    // Events of the tray.
    void pressed();       // a press of any button
    void doublePressed(); // a double click the tray recognised itself
    // A click on the icon that only counts as the pointer arriving (a request
    // for the menu, say).
    void clickedWhereUnlocated();
    // The host's Activate: the primary command, unless it is part of the
    // gesture that just ran it.
    void activated();

    // Two presses this close (ms) make a double click.
    void setDoubleClickInterval(int milliseconds) { m_doubleClickInterval = milliseconds; }
    void setPointerWatch(bool on);
    bool pointerWatch() const { return m_watching; }

Q_SIGNALS:
    void clicked();
    void doubleClicked();
    void pointerEntered();

private:
    void poll();

    StepTimer& m_clickWait;
    StepTimer& m_pointerPoll;
    const Platform& m_platform;
    const bool m_locatable;
    int m_doubleClickInterval = DoubleClickInterval;
    qint64 m_firstPress = 0;                // when the press waiting for its single click came
    bool m_paired = false;                  // the press after it made a double click
    std::optional<qint64> m_lastActivation; // when an Activate last ran the primary command
    bool m_watching = false;
    bool m_over = false;
    QPoint m_last;
};
