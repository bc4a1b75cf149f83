// SPDX-License-Identifier: MIT
#include "gui/FixedLooks.h"

#include <QWidget>

#include <algorithm>

// Builds a light palette, puts it on a window and the widgets inside it, and fits window
// rectangles and minimum sizes to a screen area. The palette is built afresh on each call and no
// state is shared, so the functions can be called in any order. Widgets added to a window after
// useFixedLightPalette ran are not reached by its loop.
QPalette fixedLightPalette() {
    const QColor page(212, 208, 200);
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    const QColor navy(0, 0, 128);
    const QColor grey(128, 128, 128);
    // Starting values only: the loop sets these roles again for each group, so Dark ends as the
    // 128 grey and not the 64 passed here.
    QPalette palette(black, page, white, QColor(64, 64, 64), grey, black, white);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, page);
        palette.setColor(group, QPalette::Button, page);
        // Disabled fields take the page colour, so they blend into the page instead of standing
        // out white.
        palette.setColor(group, QPalette::Base, group == QPalette::Disabled ? page : white);
        palette.setColor(group, QPalette::AlternateBase, QColor(236, 234, 230));
        palette.setColor(group, QPalette::Light, white);
        palette.setColor(group, QPalette::Midlight, QColor(234, 232, 228));
        palette.setColor(group, QPalette::Mid, QColor(160, 160, 160));
        palette.setColor(group, QPalette::Dark, grey);
        palette.setColor(group, QPalette::Shadow, QColor(64, 64, 64));
        palette.setColor(group, QPalette::Highlight, navy);
        palette.setColor(group, QPalette::HighlightedText, white);
        palette.setColor(group, QPalette::ToolTipBase, QColor(255, 255, 225));
        palette.setColor(group, QPalette::ToolTipText, black);
        palette.setColor(group, QPalette::Link, QColor(0, 0, 238));
        palette.setColor(group, QPalette::LinkVisited, QColor(85, 26, 139));
        palette.setColor(group, QPalette::BrightText, white);
        palette.setColor(group, QPalette::PlaceholderText, grey);
        // Disabled text stays readable on the page: darker than the usual light grey.
        const QColor text = group == QPalette::Disabled ? QColor(109, 109, 109) : black;
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
    }
    return palette;
}

void useFixedLightPalette(QWidget* window) {
    // Set on every widget, not only inherited: under a style sheet a child would
    // otherwise take the application's palette, not its window's.
    const QPalette palette = fixedLightPalette();
    window->setPalette(palette);
    for (QWidget* child : window->findChildren<QWidget*>())
        child->setPalette(palette);
}

QRect fitInside(const QRect& frame, const QRect& area) {
    // The size is cut down before the move: std::clamp needs a lower bound no greater than its
    // upper one, and a frame wider than the area would break that.
    QRect fitted(frame.topLeft(), frame.size().boundedTo(area.size()));
    // QRect::right() is left + width - 1, hence the + 1. With an area from 0, 800 wide, right() is
    // 799; a frame 300 wide at 700 is limited to 799 - 300 + 1 = 500.
    fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() - fitted.width() + 1));
    fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() - fitted.height() + 1));
    return fitted;
}

QSize minimumWithin(const QSize& minimum, const QSize& area) {
    // Width and height give way separately: 600 x 400 within 500 x 900 becomes 500 x 400.
    return minimum.boundedTo(area);
}
