// SPDX-License-Identifier: MIT
#pragma once

#include "app/TrayDBusTypes.h"
#include "app/TrayHost.h"

#include <QHash>

#include <memory>

class DBusMenuExporter;
class QDBusConnection;
class StatusNotifierItem;

// The icon as the program's own StatusNotifierItem, with its menu exported over
// dbusmenu, in a tray that a StatusNotifierWatcher with a host serves. It is
// there while such a watcher is on the session bus (see StatusNotifierItem);
// the host cannot say where the icon is. The host's gestures: Activate runs the
// double click's command, SecondaryActivate stops the new-mail sound, and
// ContextMenu asks for the program's own menu; the host's usual menu is the
// exported one.
class StatusNotifierTrayHost : public TrayHost {
    Q_OBJECT
public:
    explicit StatusNotifierTrayHost(const QDBusConnection& bus, Timers timers = {},
                                    QObject* parent = nullptr);
    ~StatusNotifierTrayHost() override;

    void start() override;
    bool known() const override;
    bool available() const override;
    void show() override;
    void hide() override;
    void setPicture(const QString& name) override;
    void setToolTip(const QString& text) override;
    void setNeedsAttention(bool on) override;
    void setMenu(QMenu& menu) override;
    // Where the host said the last click was, else the pointer where known.
    QPoint menuAnchor() const override;

private:
    void activatedAt(QPoint at);
    void secondaryActivatedAt(QPoint at);
    void contextMenuAt(QPoint at);

    std::unique_ptr<StatusNotifierItem> m_item;
    std::unique_ptr<DBusMenuExporter> m_menuExport;
    QHash<QString, SniPixmapList> m_pictures;
    QPoint m_clickPoint;
    bool m_shown = false;
};
