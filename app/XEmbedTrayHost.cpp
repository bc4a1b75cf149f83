// SPDX-License-Identifier: MIT
#include "app/XEmbedTrayHost.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

XEmbedTrayHost::XEmbedTrayHost(Timers timers, QObject* parent) : TrayHost(true, std::move(timers), parent) {
    setObjectName(QStringLiteral("XEmbedTrayHost"));
    // Qt makes its X11 tray window only once a tray is there, and may make it
    // again for a new tray: watch for it application-wide.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

XEmbedTrayHost::~XEmbedTrayHost() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void XEmbedTrayHost::show() {
    qCDebug(lcTray) << "showing the icon in an XEmbed tray";
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setObjectName(QStringLiteral("TrayIconPlatform"));
        m_tray->setIcon(picture(m_picture));
        m_tray->setToolTip(m_toolTip);
        connect(m_tray, &QSystemTrayIcon::activated, this, &XEmbedTrayHost::activated);
    }
    m_tray->show();
}

void XEmbedTrayHost::hide() {
    if (m_tray)
        m_tray->hide();
}

void XEmbedTrayHost::setPicture(const QString& name) {
    m_picture = name;
    if (m_tray)
        m_tray->setIcon(picture(name));
}

void XEmbedTrayHost::setToolTip(const QString& text) {
    m_toolTip = text;
    if (m_tray)
        m_tray->setToolTip(text);
}

bool XEmbedTrayHost::present() const {
    if (!m_tray)
        return false;
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget* w) { return isTrayWindow(w); });
}

QRect XEmbedTrayHost::geometry() const {
    return m_tray ? m_tray->geometry() : QRect();
}

bool XEmbedTrayHost::isTrayWindow(const QObject* object) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget && widget->isWindow() && widget->objectName() == QLatin1String("QSystemTrayIconSys");
}

// Qt's X11 tray window reports a double click of the left button only, and
// the second press of another button not at all. Its presses are taken here,
// before it sees them, so that a double click of any button is one.
bool XEmbedTrayHost::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && isTrayWindow(watched)) {
        qCDebug(lcTray) << (type == QEvent::MouseButtonPress ? "press" : "double press")
                        << static_cast<QMouseEvent*>(event)->button();
        if (type == QEvent::MouseButtonPress)
            clicks().pressed();
        else
            clicks().doublePressed();
        return true;
    }
    return TrayHost::eventFilter(watched, event);
}

void XEmbedTrayHost::activated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::Context:
    case QSystemTrayIcon::MiddleClick:
        clicks().pressed();
        break;
    case QSystemTrayIcon::DoubleClick:
        clicks().doublePressed();
        break;
    case QSystemTrayIcon::Unknown:
        break;
    }
}
