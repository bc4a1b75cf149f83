// SPDX-License-Identifier: MIT
#include "app/TrayIcon.h"

#include "app/DBusMenuExporter.h"
#include "app/StatusNotifierItem.h"

#include <QCursor>
#include <QDBusConnection>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleHints>
#include <QWidget>

// Silent unless the logging rules turn it on.
Q_LOGGING_CATEGORY(lcTray, "orlntf.tray", QtCriticalMsg)

namespace {
QIcon blankPicture() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}

bool pointerKnown() {
    // A Wayland client sees the pointer only over its own windows.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
} // namespace

QIcon TrayIcon::picture(const QString& name) {
    static QHash<QString, QIcon> cache;
    const QString key = name.toUpper();
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    const QString path = QStringLiteral(":/icons/") + key;
    QIcon icon = !key.isEmpty() && QFile::exists(path) ? QIcon(path) : blankPicture();
    cache.insert(key, icon);
    return icon;
}

TrayIcon::TrayIcon(QObject* parent) : TrayIcon(QDBusConnection::sessionBus(), parent) {}

TrayIcon::TrayIcon(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_item(std::make_unique<StatusNotifierItem>(bus)) {
    setObjectName(QStringLiteral("TrayIcon"));
    m_clock.start();
    m_logic.clock = [this] { return m_clock.elapsed(); };
    if (auto* hints = QGuiApplication::styleHints()) {
        m_logic.setDoubleClickInterval(hints->mouseDoubleClickInterval());
        connect(hints, &QStyleHints::mouseDoubleClickIntervalChanged, this,
                [this](int interval) { m_logic.setDoubleClickInterval(interval); });
    }
    m_logic.cursorPos = [] { return QCursor::pos(); };
    // A StatusNotifierItem host tells nothing of where the icon is.
    m_logic.iconGeometry = [this] { return m_kind == Kind::XEmbed && m_tray ? m_tray->geometry() : QRect(); };
    m_logic.onPicture = [this](const QString& name) {
        qCDebug(lcTray).noquote() << "picture" << (name.isEmpty() ? QStringLiteral("(blank)") : name);
        showPicture(name);
    };
    m_logic.onHint = [this](const QString& hint) {
        qCDebug(lcTray).noquote() << "hint" << hint;
        if (m_tray)
            m_tray->setToolTip(hint);
        m_item->setToolTip(hint);
    };
    m_logic.onClick = [this] {
        qCDebug(lcTray) << "click";
        Q_EMIT click();
    };
    m_logic.onDblClick = [this] {
        qCDebug(lcTray) << "double click";
        Q_EMIT dblClick();
    };
    m_logic.onMouseEnter = [this] {
        qCDebug(lcTray) << "mouse enter";
        Q_EMIT mouseEnter();
    };
    m_item->setPixmaps(sniPixmaps(blankPicture()));
    m_item->setToolTip(m_logic.shownHint());
    connect(m_item.get(), &StatusNotifierItem::usableChanged, this, &TrayIcon::useStatusNotifier);
    connect(m_item.get(), &StatusNotifierItem::activateRequested, this, &TrayIcon::itemActivated);
    // The middle button is a click like any other.
    connect(m_item.get(), &StatusNotifierItem::secondaryActivateRequested, this, [this](QPoint at) {
        m_clickPoint = at;
        m_logic.pressed();
    });
    connect(m_item.get(), &StatusNotifierItem::contextMenuRequested, this, &TrayIcon::itemContextMenu);
    // Qt makes its X11 tray window only once a tray host is there, and may make
    // it again for a new host: watch for it application-wide.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TrayIcon::~TrayIcon() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    remove();
}

QSystemTrayIcon& TrayIcon::platform() {
    if (!m_tray) {
        m_tray = std::make_unique<QSystemTrayIcon>();
        m_tray->setObjectName(QStringLiteral("TrayIconPlatform"));
        m_tray->setIcon(picture(m_logic.picture()));
        m_tray->setToolTip(m_logic.shownHint());
        connect(m_tray.get(), &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    }
    return *m_tray;
}

void TrayIcon::setMenu(QMenu& menu) {
    m_menuExport = std::make_unique<DBusMenuExporter>(menu, m_item->bus(),
                                                      QString::fromLatin1(StatusNotifierItem::MenuPath));
    if (m_kind == Kind::StatusNotifier)
        m_menuExport->exportMenu();
}

void TrayIcon::showPicture(const QString& name) {
    if (m_tray)
        m_tray->setIcon(picture(name));
    auto found = m_itemPictures.constFind(name);
    if (found == m_itemPictures.constEnd())
        found = m_itemPictures.insert(name, sniPixmaps(picture(name)));
    m_item->setPixmaps(*found);
}

bool TrayIcon::isTrayWindow(const QObject* object) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget && widget->isWindow() && widget->objectName() == QLatin1String("QSystemTrayIconSys");
}

// Qt's X11 tray window reports a double click of the left button only, and
// the second press of another button not at all. Its presses are taken here,
// before it sees them, so that a double click of any button is one.
bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && isTrayWindow(watched)) {
        qCDebug(lcTray) << (type == QEvent::MouseButtonPress ? "press" : "double press")
                        << static_cast<QMouseEvent*>(event)->button();
        if (type == QEvent::MouseButtonPress)
            m_logic.pressed();
        else
            m_logic.doubleClicked();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TrayIcon::activate() {
    m_inTray = true;
    qCDebug(lcTray).noquote() << "in the tray, hint" << m_logic.shownHint();
    // The kind of tray is known once the session bus has answered.
    if (m_item->known())
        useStatusNotifier(m_item->usable());
    else
        m_item->start();
}

void TrayIcon::useStatusNotifier(bool usable) {
    if (!m_inTray)
        return;
    const Kind kind = usable ? Kind::StatusNotifier : Kind::XEmbed;
    if (kind == m_kind)
        return;
    m_kind = kind;
    m_logic.setIconLocatable(kind == Kind::XEmbed);
    if (usable) {
        qCDebug(lcTray) << "showing the icon as a status notifier item";
        if (m_tray)
            m_tray->hide();
        if (m_menuExport)
            m_menuExport->exportMenu();
        m_item->publish();
    } else {
        qCDebug(lcTray) << "showing the icon in an XEmbed tray";
        m_item->withdraw();
        if (m_menuExport)
            m_menuExport->withdraw();
        platform().show();
    }
}

void TrayIcon::setPointerWatch(bool on) {
    if (on != m_logic.pointerWatch())
        qCDebug(lcTray) << (on ? "sound playing, watching the pointer" : "sound stopped");
    m_logic.setPointerWatch(on);
}

void TrayIcon::remove() {
    m_inTray = false;
    m_kind = Kind::None;
    if (m_tray)
        m_tray->hide();
    m_item->withdraw();
    if (m_menuExport)
        m_menuExport->withdraw();
}

QPoint TrayIcon::menuAnchor() const {
    if (m_kind == Kind::StatusNotifier && !m_clickPoint.isNull())
        return m_clickPoint;
    return pointerKnown() ? QCursor::pos() : QPoint();
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::Context:
    case QSystemTrayIcon::MiddleClick:
        m_logic.pressed();
        break;
    case QSystemTrayIcon::DoubleClick:
        m_logic.doubleClicked();
        break;
    case QSystemTrayIcon::Unknown:
        break;
    }
}

// A host sends one Activate per click; the logic pairs two within the
// desktop's double-click interval into a double click.
void TrayIcon::itemActivated(QPoint at) {
    m_clickPoint = at;
    qCDebug(lcTray) << "activated";
    m_logic.pressed();
}

void TrayIcon::itemContextMenu(QPoint at) {
    m_clickPoint = at;
    qCDebug(lcTray) << "context menu asked for";
    m_logic.clickedWhereUnlocated();
    Q_EMIT menuRequested(at.isNull() ? menuAnchor() : at);
}
