// SPDX-License-Identifier: MIT
// Every caption of every window and of the menu stays readable under a dark
// desktop palette: rendered, each caption's text pixels are measured against
// the pixels behind them (the same spot rendered without the text), and the
// strongest of them must reach a contrast of 4.5:1.
#include "app/TrayMenu.h"
#include "tests/mailwin/MailWindowFixture.h"
#include "tests/options/OptionsRig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// A dark desktop palette, as a dark desktop style gives every program.
QPalette darkDesktopPalette() {
    QPalette p;
    const QColor window(53, 53, 53), text(238, 238, 236), base(36, 36, 36), button(60, 60, 60);
    // The groups are separate tables, so a role set for one leaves the other two as they were.
    // Here the disabled group differs only in its three text roles, which are greyed.
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, window);
        p.setColor(g, QPalette::WindowText, g == QPalette::Disabled ? QColor(140, 140, 140) : text);
        p.setColor(g, QPalette::Base, base);
        p.setColor(g, QPalette::AlternateBase, QColor(45, 45, 45));
        p.setColor(g, QPalette::Text, g == QPalette::Disabled ? QColor(140, 140, 140) : text);
        p.setColor(g, QPalette::Button, button);
        p.setColor(g, QPalette::ButtonText, g == QPalette::Disabled ? QColor(140, 140, 140) : text);
        p.setColor(g, QPalette::Light, QColor(80, 80, 80));
        p.setColor(g, QPalette::Midlight, QColor(70, 70, 70));
        p.setColor(g, QPalette::Mid, QColor(45, 45, 45));
        p.setColor(g, QPalette::Dark, QColor(30, 30, 30));
        p.setColor(g, QPalette::Shadow, QColor(10, 10, 10));
        p.setColor(g, QPalette::Highlight, QColor(21, 83, 158));
        p.setColor(g, QPalette::HighlightedText, Qt::white);
    }
    return p;
}

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by how
// bright the eye finds it. The weights add up to 1, so black gives 0 and white gives 1.
double luminance(QRgb rgb) {
    auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

// The WCAG contrast ratio; the order of the two colours does not matter. Equal colours give 1, and
// white on black gives 1.05 / 0.05 = 21. This palette's window text on its window colour gives
// about 0.904 / 0.086, or 10.6. The added 0.05 also keeps the divisor above zero.
double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// One caption: where its text lies in the window, and how to take the text away and back.
struct Caption {
    QString name;
    QRect area; // in the window's coordinates
    // Called with false and then with true. The second call must bring back exactly the first
    // text, since the captions of a window are measured one after another on the same widgets.
    std::function<void(bool shown)> showText;
};

// The strongest contrast between a text pixel and the pixel behind it; 0 when
// the text changed no pixel at all (it is not drawn where it should be).
double captionContrast(QWidget& window, const Caption& caption) {
    const QImage with = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Between the two pictures only this text may change: any pixel in the area that differs is
    // taken for text.
    caption.showText(false);
    const QImage without = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    caption.showText(true);
    // pixel() needs coordinates inside the image, so the area is cut to it. An area wholly outside
    // becomes empty, the loops do not run and the result is 0.
    const QRect area = caption.area.intersected(with.rect());
    // The maximum is taken because smoothed glyph edges blend into the background and have little
    // contrast even in readable text. A real ratio is at least 1, so 0 can only mean that no pixel
    // changed.
    double best = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                best = std::max(best, contrast(with.pixel(x, y), without.pixel(x, y)));
    return best;
}

// The captions of the plain controls of a window that are shown and enabled.
QList<Caption> controlCaptions(QWidget& window) {
    QList<Caption> captions;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        // Pages of tabs that are not selected are hidden, so their labels drop out here; a caller
        // has to select a tab before collecting its captions.
        if (!label->isVisibleTo(&window) || !label->isEnabled() || label->text().isEmpty())
            continue;
        const QString text = label->text();
        // The function keeps a bare pointer to the widget, so a caption may be used only while its
        // window lives. The text is copied because the label loses its own when emptied.
        captions.append({label->objectName(), QRect(label->mapTo(&window, QPoint()), label->size()),
                         [label, text](bool shown) { label->setText(shown ? text : QString()); }});
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&window) || !button->isEnabled() || button->text().isEmpty() ||
            button->objectName().isEmpty())
            continue;
        QRect local = button->rect();
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // A check box or radio button is narrowed to the part beside its indicator, as the style
        // places it. Other buttons keep their whole rectangle, where the unchanged frame does not
        // count as a difference.
        if (qobject_cast<QCheckBox*>(button))
            local = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
        else if (qobject_cast<QRadioButton*>(button))
            local = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
        const QString text = button->text();
        captions.append({button->objectName(), QRect(button->mapTo(&window, local.topLeft()), local.size()),
                         [button, text](bool shown) { button->setText(shown ? text : QString()); }});
    }
    for (QGroupBox* group : window.findChildren<QGroupBox*>()) {
        if (!group->isVisibleTo(&window) || !group->isEnabled() || group->title().isEmpty())
            continue;
        QStyleOptionGroupBox option;
        option.initFrom(group);
        // initFrom() copies only general widget state. The title must be filled in by hand,
        // because the style measures it to find the label's rectangle.
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect local =
            group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        const QString title = group->title();
        captions.append({group->objectName(), QRect(group->mapTo(&window, local.topLeft()), local.size()),
                         [group, title](bool shown) { group->setTitle(shown ? title : QString()); }});
    }
    return captions;
}

void checkCaptions(QWidget& window, const QList<Caption>& captions) {
    // Without this an empty list would pass with nothing measured. A failing check returns from
    // this function only, so the calling test goes on to its next statement.
    QVERIFY(!captions.isEmpty());
    for (const Caption& caption : captions) {
        const double ratio = captionContrast(window, caption);
        QVERIFY2(ratio >= 4.5,
                 qPrintable(QStringLiteral("%1: contrast %2:1").arg(caption.name).arg(ratio, 0, 'f', 2)));
    }
}

} // namespace

// Qt Test runs the private slots in the order declared, optionsDialog once for each row of
// optionsDialog_data.
class TestCaptionContrast : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QApplication::setPalette(darkDesktopPalette()); }
    void optionsDialog_data();
    void optionsDialog();
    void newMailWindow();
    void trayMenu();
};

// Each tab, under each of the styles a desktop may choose.
void TestCaptionContrast::optionsDialog_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("tab");
    // The styles come from the machine the test runs on, so the number of rows varies: two styles
    // give six rows. The last column is the index of the tab to select.
    for (const QString& style : QStyleFactory::keys()) {
        QTest::addRow("%s, Mail Server Setting", qPrintable(style)) << style << 0;
        QTest::addRow("%s, Dial-Up / Spam Filter", qPrintable(style)) << style << 1;
        QTest::addRow("%s, Desktop", qPrintable(style)) << style << 2;
    }
}

void TestCaptionContrast::optionsDialog() {
    QFETCH(QString, style);
    QFETCH(int, tab);
    // Style and palette are in place before the rig opens the dialog. The style belongs to the
    // whole application and is not put back, so in a full run the later tests use the style of the
    // last row.
    QApplication::setStyle(style);
    QApplication::setPalette(darkDesktopPalette());
    OptionsRig rig;
    QVERIFY(rig.seed({{"Alpha", "a", "1"}}));
    OptionsDialog& dialog = rig.open();
    auto* tabs = dialog.findChild<QTabWidget*>("tabs");
    QVERIFY(tabs);
    tabs->setCurrentIndex(tab);
    // Lets posted layout and paint events run, so the rectangles read next are those of the page
    // now shown.
    QCoreApplication::processEvents();
    QList<Caption> captions = controlCaptions(dialog);
    // The tab headers, each with its caption taken away in turn.
    QTabBar* bar = tabs->tabBar();
    for (int i = 0; i < tabs->count(); ++i) {
        const QString text = tabs->tabText(i);
        // Tab headers belong to the bar and are not found by controlCaptions, so they are added by
        // hand. tabRect() is in the bar's coordinates and is moved to the dialog's.
        captions.append({QStringLiteral("tab ") + text,
                         QRect(bar->mapTo(&dialog, bar->tabRect(i).topLeft()), bar->tabRect(i).size()),
                         [tabs, i, text](bool shown) { tabs->setTabText(i, shown ? text : QString()); }});
    }
    checkCaptions(dialog, captions);
    // And all three tabs fit beside each other.
    QVERIFY(bar->tabRect(2).right() < dialog.width());
    QCOMPARE(bar->tabAt(QPoint(bar->tabRect(0).left() + 2, bar->height() / 2)), 0);
}

void TestCaptionContrast::newMailWindow() {
    MailWindow w;
    w.fill({{"Alpha", "1"}, {"Bravo", "2"}});
    w.window.show();
    QCoreApplication::processEvents();
    checkCaptions(w.window, controlCaptions(w.window));
}

void TestCaptionContrast::trayMenu() {
    TrayMenu menu;
    const std::pair<const char*, const char*> items[] = {{"checkNowAction", " Check WebMail"},
                                                         {"optionsAction", " Options"},
                                                         {"webSiteAction", " Visit Our Web-Site"}};
    for (const auto& [name, caption] : items)
        menu.addItem(QString::fromLatin1(name), QString::fromLatin1(caption), QPixmap(16, 16), true);
    // popup() returns at once, where exec() would wait for a choice. The test then waits for the
    // menu to be on screen before it reads any geometry.
    menu.popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    // A menu sizes itself by its captions. With the size fixed, emptying one does not shrink the
    // window, and both pictures keep the same dimensions.
    menu.setFixedSize(menu.size());
    QList<Caption> captions;
    for (QAction* action : menu.actions()) {
        const QString text = action->text();
        // The menu is itself the window that is grabbed, so this rectangle needs no mapping.
        captions.append({action->objectName(), menu.actionGeometry(action),
                         [action, text](bool shown) { action->setText(shown ? text : QString()); }});
    }
    checkCaptions(menu, captions);
    // The chosen item keeps its caption readable too.
    menu.setActiveAction(menu.actions().constFirst());
    // An active item is drawn in the style's selection colours, so it is measured apart from the
    // first pass. Only the first caption is taken, as only that item is active.
    checkCaptions(menu, captions.mid(0, 1));
}

QTEST_MAIN(TestCaptionContrast)
#include "test_captioncontrast.moc"
