// SPDX-License-Identifier: MIT
#include "gui/WindowFront.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QWidget>

// Silent unless the logging rules turn it on.
Q_LOGGING_CATEGORY(lcWindows, "orlntf.windows", QtCriticalMsg)

namespace {
bool onWayland() {
    // A prefix test, so that variants such as "wayland-egl" count too.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
} // namespace

void showInFront(QWidget& window) {
    if (window.isMinimized()) {
        // Only a visible window needs hiding first; for a hidden one, show() below maps it anew
        // anyway.
        const bool remap = onWayland() && window.isVisible();
        // Clears the minimised bit alone, so a window that was maximised as well comes back
        // maximised.
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        if (remap)
            window.hide();
    }
    window.show();
    window.raise();
    window.activateWindow();
}

void raiseVisibleWindows() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !qobject_cast<QMenu*>(w))
            showInFront(*w);
    }
}

WindowLog::WindowLog(QObject* parent) : QObject(parent) {
    // Decided once, at construction: turning the category on later logs nothing. While it is off,
    // no event passes through the filter.
    if (lcWindows().isDebugEnabled())
        qApp->installEventFilter(this);
}

bool WindowLog::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Windows without a title are skipped, except menus, which the next branch logs without a
        // name.
        if (w && w->isWindow() && !w->windowTitle().isEmpty())
            qCDebug(lcWindows).noquote() << (type == QEvent::Show ? "shown" : "hidden") << w->windowTitle();
        else if (w && qobject_cast<QMenu*>(w))
            qCDebug(lcWindows).noquote() << (type == QEvent::Show ? "menu shown" : "menu hidden");
    }
    // The base class returns false, so the event still reaches its receiver.
    return QObject::eventFilter(watched, event);
}
