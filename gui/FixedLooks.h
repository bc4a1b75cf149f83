// SPDX-License-Identifier: MIT
#pragma once

#include <QPalette>
#include <QRect>
#include <QSize>

class QWidget;

// The classic light look (grey page, black text, white fields, navy selection)
// for windows and menus that fix some of their colours: every role is set, in
// every colour group, so a desktop palette (a dark one, say) cannot put its own
// text colour on a page the window fixes.
QPalette fixedLightPalette();

// Gives a window and every widget it holds now the fixed light palette.
void useFixedLightPalette(QWidget* window);

// Where a window of the outer size `frame` goes inside a screen's available
// area: no larger than the area, moved inside it where it would stick out.
QRect fitInside(const QRect& frame, const QRect& area);

// A minimum size that gives way to an area smaller than it.
QSize minimumWithin(const QSize& minimum, const QSize& area);
