// SPDX-License-Identifier: MIT
#pragma once

#include "app/TrayDBusTypes.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;

// Exports a menu's items over com.canonical.dbusmenu, so a StatusNotifierItem
// host draws the menu itself: each action is an item (its caption, picture,
// enabled and visible state), id 0 is the root. Choosing an item triggers its
// action from the event loop, after the host has had its answer. Before the
// host shows the menu the menu's aboutToShow() runs, as it does for the
// program's own menu, so states that are brought up to date there are right.
class DBusMenuExporter : public QObject {
    Q_OBJECT
public:
    DBusMenuExporter(QMenu& menu, const QDBusConnection& bus, const QString& path, QObject* parent = nullptr);
    ~DBusMenuExporter() override;

    void exportMenu();
    void withdraw();

    // The bus side, for the adaptor.
    uint revision() const { return m_revision; }
    DBusMenuLayoutItem layout(int parentId, int depth, const QStringList& names) const;
    DBusMenuItemPropertiesList groupProperties(const QList<int>& ids, const QStringList& names) const;
    QVariantMap itemProperties(int id, const QStringList& names = {}) const;
    bool event(int id, const QString& eventId);
    bool aboutToShow(int id);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

Q_SIGNALS:
    void itemsPropertiesUpdated(const DBusMenuItemPropertiesList& updated,
                                const DBusMenuItemKeysList& removed);
    void layoutUpdated(uint revision, int parent);

private:
    QAction* action(int id) const;
    int idOf(const QAction* action) const;
    void watchActions();
    void actionChanged(QAction* action);

    QPointer<QMenu> m_menu;
    const QObject* m_menuObject; // the same menu, compared only, never used
    QDBusConnection m_bus;
    QString m_path;
    QList<QPointer<QAction>> m_actions; // item id = index + 1
    uint m_revision = 1;
    bool m_exported = false;
};
