// SPDX-License-Identifier: MIT
#include "TrayIcon.h"

#include <QCursor>
#include <QFile>
#include <QPainter>
#include <QPixmap>

Q_LOGGING_CATEGORY(lcTray, "orlntf.tray", QtWarningMsg)

namespace {
QIcon blankPicture() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}
} // namespace

QIcon TrayIcon::Picture(const QString& name) {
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
    m_logic.CursorPos = [] { return QCursor::pos(); };
    m_logic.IconGeometry = [this] { return m_tray.geometry(); };
    m_logic.OnPicture = [this](const QString& picture) {
        qCDebug(lcTray).noquote() << "picture" << (picture.isEmpty() ? QStringLiteral("(blank)") : picture);
        m_tray.setIcon(Picture(picture));
    };
    m_logic.OnHint = [this](const QString& hint) {
        qCDebug(lcTray).noquote() << "hint" << hint;
        m_tray.setToolTip(hint);
    };
    m_logic.OnClick = [this] {
        qCDebug(lcTray) << "click";
        Q_EMIT Click();
    };
    m_logic.OnDblClick = [this] {
        qCDebug(lcTray) << "double click";
        Q_EMIT DblClick();
    };
    m_logic.OnMouseEnter = [this] {
        qCDebug(lcTray) << "mouse enter";
        Q_EMIT MouseEnter();
    };
    m_tray.setIcon(blankPicture());
    m_tray.setToolTip(m_logic.ShownHint());
    connect(&m_tray, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
}

TrayIcon::~TrayIcon() {
    m_tray.hide();
}

void TrayIcon::Activate() {
    m_logic.SetInTray(true);
    qCDebug(lcTray).noquote() << "in the tray, hint" << m_logic.ShownHint();
    m_tray.show();
}

void TrayIcon::SetPointerWatch(bool on) {
    if (on != m_logic.PointerWatch())
        qCDebug(lcTray) << (on ? "sound playing, watching the pointer" : "sound stopped");
    m_logic.SetPointerWatch(on);
}

void TrayIcon::Remove() {
    m_tray.hide();
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::Context:
    case QSystemTrayIcon::MiddleClick:
        m_logic.Pressed();
        break;
    case QSystemTrayIcon::DoubleClick:
        m_logic.DoubleClicked();
        break;
    case QSystemTrayIcon::Unknown:
        break;
    }
}
