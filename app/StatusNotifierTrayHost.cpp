// SPDX-License-Identifier: MIT
#include "app/StatusNotifierTrayHost.h"

#include "app/DBusMenuExporter.h"
#include "app/StatusNotifierItem.h"

#include <QDBusConnection>
#include <QMenu>

// Shows the tray icon by passing a TrayHost's calls on to a StatusNotifierItem and a
// DBusMenuExporter that share one bus connection. The gestures the item reports come back through
// three handlers, which store the click point and then hand the gesture to the click logic.
// start() has to run before known() and available() can give the watcher's answer. The menu and
// show() may come in either order, since m_shown records which came first.
StatusNotifierTrayHost::StatusNotifierTrayHost(const QDBusConnection& bus, Timers timers, QObject* parent)
    : TrayHost(false, std::move(timers), parent), m_item(std::make_unique<StatusNotifierItem>(bus)) {
    setObjectName(QStringLiteral("StatusNotifierTrayHost"));
    connect(m_item.get(), &StatusNotifierItem::usableChanged, this, &TrayHost::availableChanged);
    connect(m_item.get(), &StatusNotifierItem::activateRequested, this, &StatusNotifierTrayHost::activatedAt);
    connect(m_item.get(), &StatusNotifierItem::secondaryActivateRequested, this,
            &StatusNotifierTrayHost::secondaryActivatedAt);
    connect(m_item.get(), &StatusNotifierItem::contextMenuRequested, this,
            &StatusNotifierTrayHost::contextMenuAt);
}

StatusNotifierTrayHost::~StatusNotifierTrayHost() {
    // Runs while the item and the exporter still exist, so both leave the bus before they are
    // destroyed.
    hide();
}

void StatusNotifierTrayHost::start() {
    m_item->start();
}

bool StatusNotifierTrayHost::known() const {
    return m_item->known();
}

bool StatusNotifierTrayHost::available() const {
    return m_item->usable();
}

void StatusNotifierTrayHost::show() {
    qCDebug(lcTray) << "showing the icon as a status notifier item";
    m_shown = true;
    // The menu goes out before the item, so a host that reads the item at once finds its menu.
    if (m_menuExport)
        m_menuExport->exportMenu();
    m_item->publish();
}

void StatusNotifierTrayHost::hide() {
    m_shown = false;
    m_item->withdraw();
    if (m_menuExport)
        m_menuExport->withdraw();
}

void StatusNotifierTrayHost::setPicture(const QString& name) {
    auto found = m_pictures.constFind(name);
    // Each name is converted once; later calls reuse the stored pixmaps.
    if (found == m_pictures.constEnd())
        found = m_pictures.insert(name, sniPixmaps(picture(name)));
    m_item->setPixmaps(*found);
}

void StatusNotifierTrayHost::setToolTip(const QString& text) {
    m_item->setToolTip(text);
}

void StatusNotifierTrayHost::setNeedsAttention(bool on) {
    m_item->setNeedsAttention(on);
}

void StatusNotifierTrayHost::setMenu(QMenu& menu) {
    m_menuExport = std::make_unique<DBusMenuExporter>(menu, m_item->bus(),
                                                      QString::fromLatin1(StatusNotifierItem::MenuPath));
    // show() has already run by then, so it cannot export this menu.
    if (m_shown)
        m_menuExport->exportMenu();
}

QPoint StatusNotifierTrayHost::menuAnchor() const {
    // A host's (0, 0) counts as null and means unknown.
    return m_clickPoint.isNull() ? pointerWhereKnown() : m_clickPoint;
}

// The host's primary gesture runs the double click's command; the host's own
// menu is the menu here, so no click waits to open the program's.
void StatusNotifierTrayHost::activatedAt(QPoint at) {
    m_clickPoint = at;
    qCDebug(lcTray) << "activated";
    // With a 400 ms interval, Activates at 0, 300 and 450 ms run the command at 0 and 450.
    clicks().activated();
}

// The middle button only stops the new-mail sound.
void StatusNotifierTrayHost::secondaryActivatedAt(QPoint at) {
    m_clickPoint = at;
    qCDebug(lcTray) << "secondary activation";
    clicks().clickedWhereUnlocated();
}

void StatusNotifierTrayHost::contextMenuAt(QPoint at) {
    m_clickPoint = at;
    qCDebug(lcTray) << "context menu asked for";
    clicks().clickedWhereUnlocated();
    // For a null point m_clickPoint is null too, so menuAnchor() falls back to the pointer, not an
    // earlier click.
    Q_EMIT menuRequested(at.isNull() ? menuAnchor() : at);
}
