// SPDX-License-Identifier: MIT
#pragma once

#include <QMenu>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>

class QAction;
class TrayMenuStyle;

// Where the tray menu opens for a click at `pointer`: at (x - 5, y) when it
// fits on `screen`, the pointer then resting on the menu's top frame beside
// the side bar; otherwise above the pointer at the bottom edge and to its left
// at the right edge. The pointer never rests on an item, where a second click
// would choose it.
QPoint trayMenuPosition(QPoint pointer, QSize menu, const QRect& screen);

// The tray menu with its owner-drawn look (TrayMenuStyle): a side bar
// reading the program title on a black-to-blue gradient, bold blue captions with a
// shadow and a small picture on their left, a rounded bevel on some items.
// The items stay plain QActions, so assistive technology reaches them.
class TrayMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr int BarWidth = 22;
    static constexpr int Spacing = 3;

    explicit TrayMenu(QWidget* parent = nullptr);

    // An item with its caption, picture and bevel.
    QAction* addItem(const QString& objectName, const QString& caption, const QPixmap& picture, bool bevel);

    // A 16 x 16 picture drawn on the key colour, with the key colour transparent.
    static QPixmap itemPicture(const QString& kind, const QColor& key);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* e) override;

private:
    TrayMenuStyle* m_look;
    bool m_hadFocus = false;
};
