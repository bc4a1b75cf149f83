// SPDX-License-Identifier: MIT
#include "notify/NotificationService.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>

// Passes notification requests to the desktop over D-Bus and hands the answers back without
// blocking. notify() and close() send asynchronous calls, each followed by a watcher that deletes
// itself when the call has finished. The bus signals for clicks and closings arrive in the two
// slots, which emit them again as the base class's signals, with no filter on whose notification
// they concern. The category is off below critical level by default, so a failed call shows in the
// log when logging rules enable it.
Q_LOGGING_CATEGORY(lcNotify, "orlntf.notify", QtCriticalMsg)

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
// A service that has not answered by then is taken as not there.
constexpr int CallLimitMs = 5000;

} // namespace

DBusNotificationService::DBusNotificationService(QDBusConnection bus, QObject* parent)
    : NotificationService(parent), m_bus(std::move(bus)) {
    if (!m_bus.isConnected())
        return;
    // Signals are matched by path and interface only: asking the bus who owns
    // the service name would be a call to wait for.
    m_bus.connect(QString(), Path, Interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(QString(), Path, Interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

void DBusNotificationService::notify(const Request& request, std::function<void(uint id)> shown) {
    if (!m_bus.isConnected()) {
        // Answered from the event loop, as the service would.
        if (shown)
            QMetaObject::invokeMethod(
                this, [shown = std::move(shown)] { shown(0); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("orlntf"));
    hints.insert(QStringLiteral("category"), QStringLiteral("email"));
    call << QStringLiteral("ORLNTF") << request.replacesId << request.icon << request.summary << request.body
         << request.actions << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, CallLimitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [shown = std::move(shown)](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<uint> reply = *done;
                if (reply.isError())
                    qCInfo(lcNotify) << "notification not shown:" << reply.error().name();
                if (shown)
                    shown(reply.isError() ? 0 : reply.value());
            });
}

void DBusNotificationService::close(uint id) {
    if (!m_bus.isConnected() || id == 0)
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("CloseNotification"));
    call << id;
    // The answer tells nothing the program needs; it is not waited for.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, CallLimitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
}

void DBusNotificationService::onActionInvoked(uint id, const QString& key) {
    Q_EMIT actionInvoked(id, key);
}

void DBusNotificationService::onNotificationClosed(uint id, uint reason) {
    Q_UNUSED(reason);
    Q_EMIT notificationClosed(id);
}
