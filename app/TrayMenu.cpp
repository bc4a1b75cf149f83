// SPDX-License-Identifier: MIT
#include "app/TrayMenu.h"

#include "core/Version.h"
#include "gui/FixedLooks.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QWindow>

#include <algorithm>

namespace {
// Paints and places the pop-up menu of the tray icon. TrayMenuStyle makes each item large enough
// for what paintEvent() draws in it, and both count on the same 16-pixel picture and the same
// Spacing, so a change to one needs the other. addItem() keeps an item's bevel as a property of
// its QAction, which paintEvent() reads back while drawing the whole menu itself.
// trayMenuPosition() relies on that layout too: the left margin set in the constructor is what
// lies under the pointer when the menu opens.
const char* const BevelProperty = "bevel";
const QColor CaptionColour(0, 0, 255);
} // namespace

// Each axis is settled alone, then both are checked together for a menu that still covers the
// pointer. With a 150 x 120 menu on a 1920 x 1080 screen at (0, 0), a click at (1000, 10) gives
// (995, 10), and one at (1900, 1070) gives (1750, 950), whose last column is 1899 and last row
// 1069.
QPoint trayMenuPosition(QPoint pointer, QSize menu, const QRect& screen) {
    const int x = pointer.x(), y = pointer.y();
    const int w = menu.width(), h = menu.height();
    // One past the screen's right and bottom edges.
    const int right = screen.x() + screen.width();
    const int bottom = screen.y() + screen.height();

    int left = x - 5;
    if (left + w > right)
        left = std::min(x, right) - w; // ends just left of the pointer
    // A menu pushed past the left edge starts at that edge.
    left = std::max(left, screen.x());

    int top = y;
    if (top + h > bottom)
        top = std::min(y, bottom) - h; // ends just above the pointer
    // A menu taller than the room above the pointer starts at the top of the screen, which can put
    // its rows under the pointer.
    top = std::max(std::min(top, bottom - h), screen.y());

    // A screen too low for the menu on either side of the pointer leaves the
    // pointer over its rows: move the menu beside it.
    const bool overRows = y > top && y < top + h && x >= left && x < left + w;
    if (overRows) {
        // The left side is tried first. On a screen 100 high, an 80-high, 150-wide menu clicked at
        // (300, 50) has top 0 and covers row 50, so it moves to columns 150 to 299. With room on
        // neither side, left stays as it was.
        if (x - w >= screen.x())
            left = x - w;
        else if (x + 1 + w <= right)
            left = x + 1;
    }
    return {left, top};
}

// Sizes of the items: room for the picture, the shadow and the spacing.
class TrayMenuStyle : public QProxyStyle {
public:
    TrayMenuStyle() { setObjectName(QStringLiteral("trayMenuStyle")); }
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        // The base style's size is the lower limit; items only grow from it.
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuItem) {
            const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            // The cast gives null for an option of another kind, and separators keep the base
            // size.
            if (item && item->menuItemType != QStyleOptionMenuItem::Separator) {
                const QFontMetrics metrics(item->font);
                // Four pixels above and below the taller of text and picture: a 14-pixel font
                // still gives 16 + 8 = 24.
                s.setHeight(qMax(s.height(), qMax(metrics.height(), 16) + 8));
                // The four spacings are the item's two side margins, the gap before the picture
                // and the gap before the text. The last 16 leave the caption spare room for its
                // shadow: a caption 100 wide asks for 100 + 16 + 12 + 16 = 144.
                s.setWidth(
                    qMax(s.width(), metrics.horizontalAdvance(item->text) + 16 + 4 * TrayMenu::Spacing + 16));
            }
        }
        return s;
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_SmallIconSize)
            return 16;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

TrayMenu::TrayMenu(QWidget* parent) : QMenu(parent), m_look(new TrayMenuStyle) {
    setObjectName(QStringLiteral("trayMenu"));
    // setStyle() does not take ownership, so the menu becomes the parent that deletes the style.
    m_look->setParent(this);
    setStyle(m_look);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setBold(true);
    setFont(font);
    // The captions are a fixed blue: the page behind them is fixed light too, and the
    // chosen item's fill (the highlight, lightened) stays light under them.
    QPalette looks = fixedLightPalette();
    looks.setColor(QPalette::Highlight, QColor(48, 140, 198));
    setPalette(looks);
    // Keeps the items to the right of the side bar. The pointer, 5 pixels inside a menu opened at
    // x - 5, is therefore over this margin and not over an item.
    setContentsMargins(BarWidth, 2, 2, 2);
    setAccessibleName(ProgramTitle);

    // Where the menu is a window of its own rather than a popup with a grab
    // (Wayland without a parent surface), a click elsewhere only moves the
    // focus: once the menu has had the focus, losing it closes the menu.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (!isVisible())
            return;
        // Without the null test, no focus window and a menu without a window handle would compare
        // equal and count as focus gained.
        if (focus && focus == windowHandle())
            m_hadFocus = true;
        else if (m_hadFocus)
            close();
    });
    // Each showing starts afresh; a flag left from the last one would close the menu at a focus
    // change before it had the focus itself.
    connect(this, &QMenu::aboutToShow, this, [this] { m_hadFocus = false; });
}

// The menu owns the returned action.
QAction* TrayMenu::addItem(const QString& objectName, const QString& caption, const QPixmap& picture,
                           bool bevel) {
    QAction* action = addAction(QIcon(picture), caption);
    action->setObjectName(objectName);
    action->setProperty(BevelProperty, bevel);
    // There is no help file: asking for help on an item shows nothing.
    action->setWhatsThis(QString());
    action->setIconVisibleInMenu(true);
    return action;
}

bool TrayMenu::event(QEvent* e) {
    // Help asked for on the menu (What's This, tool tips of items) shows nothing.
    if (e->type() == QEvent::WhatsThis || e->type() == QEvent::QueryWhatsThis ||
        e->type() == QEvent::ToolTip) {
        e->accept();
        return true;
    }
    return QMenu::event(e);
}

// An unknown kind draws nothing and gives a wholly transparent picture. The key must differ from
// the colours drawn, since pixels equal to it turn transparent wherever they are.
QPixmap TrayMenu::itemPicture(const QString& kind, const QColor& key) {
    QPixmap pixmap(16, 16);
    pixmap.fill(key);
    {
        // The inner block ends the painter before the mask is set on the pixmap.
        QPainter p(&pixmap);
        // Smoothed edges would mix in the key colour, and the mixed pixels, no longer equal to the
        // key, would stay as a rim.
        p.setRenderHint(QPainter::Antialiasing, false);
        if (kind == QStringLiteral("check")) {
            p.setPen(QColor(40, 40, 40));
            p.setBrush(Qt::white);
            p.drawRect(1, 3, 13, 9);
            p.drawLine(1, 3, 7, 8);
            p.drawLine(14, 3, 8, 8);
            p.setPen(QPen(QColor(0, 150, 0), 2));
            p.drawLine(8, 13, 10, 15);
            p.drawLine(10, 15, 15, 9);
        } else if (kind == QStringLiteral("options")) {
            p.setPen(QColor(60, 60, 60));
            p.setBrush(QColor(150, 150, 160));
            // Eight teeth, 45 degrees apart, turned about the centre (8, 8); restore() keeps the
            // turns from adding up.
            for (int i = 0; i < 8; ++i) {
                p.save();
                p.translate(8, 8);
                p.rotate(45.0 * i);
                p.drawRect(-1, -8, 2, 4);
                p.restore();
            }
            // Drawn after the teeth to cover their inner ends.
            p.drawEllipse(QPoint(8, 8), 5, 5);
            p.setBrush(QColor(255, 255, 254));
            p.drawEllipse(QPoint(8, 8), 2, 2);
        } else if (kind == QStringLiteral("header")) {
            p.setPen(QColor(40, 40, 40));
            p.setBrush(QColor(255, 255, 240));
            p.drawRect(2, 1, 11, 14);
            p.setPen(QColor(0, 0, 160));
            for (int y = 4; y <= 12; y += 2)
                p.drawLine(4, y, 11, y);
        } else if (kind == QStringLiteral("web")) {
            p.setPen(QColor(0, 60, 120));
            p.setBrush(QColor(60, 140, 230));
            p.drawEllipse(1, 1, 13, 13);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(5, 1, 5, 13);
            p.drawLine(1, 7, 14, 7);
            p.setPen(QColor(30, 150, 30));
            p.drawLine(4, 4, 6, 6);
        } else if (kind == QStringLiteral("exit")) {
            p.setPen(QColor(90, 50, 20));
            p.setBrush(QColor(170, 110, 60));
            p.drawRect(3, 1, 9, 14);
            p.setPen(QPen(QColor(220, 0, 0), 2));
            p.drawLine(6, 5, 12, 11);
            p.drawLine(12, 5, 6, 11);
        }
    }
    pixmap.setMask(pixmap.createMaskFromColor(key, Qt::MaskInColor));
    return pixmap;
}

void TrayMenu::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setClipRegion(event->region());
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline reaches one past the rectangle's width and height, so without the -1 its
    // right and bottom sides would fall outside the menu.
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    // The side bar: the program title upwards on a gradient from black to blue.
    const QRect bar(1, 1, BarWidth - 2, height() - 2);
    QLinearGradient gradient(bar.bottomLeft(), bar.topLeft());
    gradient.setColorAt(0, Qt::black);
    gradient.setColorAt(1, QColor(0, 0, 255));
    p.fillRect(bar, gradient);
    p.save();
    QFont barFont(QStringLiteral("Times New Roman"));
    barFont.setStyleHint(QFont::Serif);
    barFont.setPixelSize(14);
    barFont.setBold(true);
    p.setFont(barFont);
    p.setPen(Qt::white);
    p.translate(bar.left(), bar.bottom());
    // From the bar's bottom left corner the x axis now runs up the screen, so the text rectangle's
    // width is the bar's height, less 4 pixels at each end.
    p.rotate(-90);
    p.drawText(QRect(4, 0, bar.height() - 8, bar.width()), Qt::AlignLeft | Qt::AlignVCenter, ProgramTitle);
    p.restore();

    const QColor shadow = palette().color(QPalette::Dark);
    const QColor selectedShadow = palette().color(QPalette::Shadow);
    p.setFont(font());
    for (QAction* action : actions()) {
        if (!action->isVisible())
            continue;
        // Only items laid out and touched by the area to repaint are drawn.
        const QRect r = actionGeometry(action);
        if (r.isEmpty() || !event->rect().intersects(r))
            continue;
        if (action->isSeparator()) {
            p.setPen(palette().color(QPalette::Mid));
            p.drawLine(r.left() + Spacing, r.center().y(), r.right() - Spacing, r.center().y());
            continue;
        }
        // A disabled item gets no highlight even when it is the active one.
        const bool selected = action == activeAction() && action->isEnabled();
        const QRect item = r.adjusted(Spacing, 1, -Spacing, -1);
        if (selected)
            p.fillRect(item, palette().color(QPalette::Highlight).lighter(170));
        if (action->property(BevelProperty).toBool()) {
            // Saved so that smoothing ends with the bevel.
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(selected ? selectedShadow : shadow);
            p.setBrush(Qt::NoBrush);
            // The half-pixel inset centres the line on whole pixels, which keeps the smoothed
            // outline sharp.
            p.drawRoundedRect(QRectF(item).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            p.restore();
        }
        const QRect pictureRect(item.left() + Spacing, item.top() + (item.height() - 16) / 2, 16, 16);
        const QIcon::Mode mode = action->isEnabled() ? QIcon::Normal : QIcon::Disabled;
        action->icon().paint(&p, pictureRect, Qt::AlignCenter, mode);
        // right() is the last column inside the picture, hence the + 1: a picture over columns 28
        // to 43 puts the text at 47. The width ends the text at the item's own right edge.
        const QRect textRect(pictureRect.right() + 1 + Spacing, item.top(),
                             item.right() - pictureRect.right() - Spacing, item.height());
        const QString text = action->text();
        // The chosen item's shadow falls further away, which seems to lift the caption.
        const int offset = selected ? 3 : 1;
        if (action->isEnabled()) {
            // The shadow goes first so that the caption covers it; a disabled item has none.
            p.setPen(selected ? selectedShadow : shadow);
            p.drawText(textRect.translated(offset, offset),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text);
            p.setPen(CaptionColour);
        } else {
            p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        }
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text);
    }
}
