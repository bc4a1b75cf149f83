// SPDX-License-Identifier: MIT
#include "TrayIcon.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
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

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("TrayIcon"));
    m_tray.setObjectName(QStringLiteral("TrayIconPlatform"));
    m_clock.start();
    m_logic.clock = [this] { return m_clock.elapsed(); };
    if (auto* hints = QGuiApplication::styleHints()) {
        m_logic.setDoubleClickInterval(hints->mouseDoubleClickInterval());
        connect(hints, &QStyleHints::mouseDoubleClickIntervalChanged, this,
                [this](int interval) { m_logic.setDoubleClickInterval(interval); });
    }
    m_logic.cursorPos = [] { return QCursor::pos(); };
    m_logic.iconGeometry = [this] { return m_tray.geometry(); };
    m_logic.onPicture = [this](const QString& name) {
        qCDebug(lcTray).noquote() << "picture" << (name.isEmpty() ? QStringLiteral("(blank)") : name);
        m_tray.setIcon(picture(name));
    };
    m_logic.onHint = [this](const QString& hint) {
        qCDebug(lcTray).noquote() << "hint" << hint;
        m_tray.setToolTip(hint);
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
    m_tray.setIcon(blankPicture());
    m_tray.setToolTip(m_logic.shownHint());
    connect(&m_tray, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    // Qt makes its X11 tray window only once a tray host is there, and may make
    // it again for a new host: watch for it application-wide.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TrayIcon::~TrayIcon() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    m_tray.hide();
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
    m_logic.setInTray(true);
    qCDebug(lcTray).noquote() << "in the tray, hint" << m_logic.shownHint();
    m_tray.show();
}

void TrayIcon::setPointerWatch(bool on) {
    if (on != m_logic.pointerWatch())
        qCDebug(lcTray) << (on ? "sound playing, watching the pointer" : "sound stopped");
    m_logic.setPointerWatch(on);
}

void TrayIcon::remove() {
    m_tray.hide();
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
