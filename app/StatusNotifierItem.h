// SPDX-License-Identifier: MIT
#pragma once

#include "app/TrayDBusTypes.h"

#include <QDBusConnection>
#include <QObject>
#include <QPoint>
#include <QString>

class QDBusServiceWatcher;
class QDBusPendingCallWatcher;

// The program's icon as a freedesktop StatusNotifierItem: the object
// /StatusNotifierItem under the bus name org.kde.StatusNotifierItem-<pid>-1,
// registered with the session's org.kde.StatusNotifierWatcher. It follows the
// watcher: when one appears (a panel started after the program, or restarted)
// the item registers with it again.
//
// usable() says whether a StatusNotifierItem tray is there to show the item:
// a watcher is on the bus and has reported a host. Once usable, it stays so
// while that watcher (or a later one) is on the bus, since a host that
// restarts reads the watcher's items again.
class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    static constexpr const char* WatcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* WatcherPath = "/StatusNotifierWatcher";
    static constexpr const char* WatcherInterface = "org.kde.StatusNotifierWatcher";
    static constexpr const char* ItemPath = "/StatusNotifierItem";
    static constexpr const char* MenuPath = "/MenuBar";

    explicit StatusNotifierItem(const QDBusConnection& bus, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Starts following the watcher; usableChanged() reports the first answer.
    void start();
    bool usable() const { return m_usable; }
    bool known() const { return m_known; }

    // Puts the item on the bus and registers it with the watcher (again when
    // one appears later); withdraw() takes it off the bus.
    void publish();
    void withdraw();

    void setPixmaps(const SniPixmapList& pixmaps);
    void setToolTip(const QString& text);
    // "NeedsAttention" while on, else "Active".
    void setNeedsAttention(bool on);

    QDBusConnection& bus() { return m_bus; }

    // What the item shows on the bus.
    QString id() const { return QStringLiteral("ORLNTF"); }
    QString title() const { return QStringLiteral("ORLNTF"); }
    QString category() const { return QStringLiteral("Communications"); }
    QString status() const {
        return m_needsAttention ? QStringLiteral("NeedsAttention") : QStringLiteral("Active");
    }
    // What a screen reader says of the icon: the hint, in either status.
    QString accessibleDescription() const { return m_toolTip; }
    const SniPixmapList& pixmaps() const { return m_pixmaps; }
    SniToolTip toolTip() const;

Q_SIGNALS:
    void usableChanged(bool usable);
    // Calls from the host; the point is where the host says the pointer is
    // (0, 0 when it does not know).
    void activateRequested(QPoint at);
    void secondaryActivateRequested(QPoint at);
    void contextMenuRequested(QPoint at);

    // For the bus adaptor.
    void newIcon();
    void newToolTip();
    void newStatus(const QString& status);

private:
    void askWatcher();
    void watcherAnswered(QDBusPendingCallWatcher* call);
    void watcherOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void registerWithWatcher();
    void setUsable(bool usable);
    Q_SLOT void hostRegistered();

    QDBusConnection m_bus;
    QString m_serviceName;
    QDBusServiceWatcher* m_watcherWatch = nullptr;
    SniPixmapList m_pixmaps;
    QString m_toolTip;
    bool m_started = false;
    bool m_known = false;
    bool m_usable = false;
    bool m_published = false;
    bool m_watcherPresent = false;
    bool m_needsAttention = false;
};
