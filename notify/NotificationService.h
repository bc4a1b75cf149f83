// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The desktop's notification service, reached without ever waiting for it.
class NotificationService : public QObject {
    Q_OBJECT
public:
    struct Request {
        uint replacesId = 0; // the notification this one takes the place of; 0 for none
        QString summary;     // plain text
        QString body;        // the service's markup: the caller escapes it
        QStringList actions; // pairs of key and label; "default" is the click on the notification
        QString icon = QStringLiteral("mail-unread"); // a name of the desktop's icon theme
    };

    using QObject::QObject;
    ~NotificationService() override = default;

    // Shows a notification. shown receives the service's id of it later, or
    // 0 when the service did not show it (no service, an error, no answer).
    virtual void notify(const Request& request, std::function<void(uint id)> shown) = 0;
    // Takes a notification off the screen.
    virtual void close(uint id) = 0;

Q_SIGNALS:
    // The user chose an action of a notification (of any program: check the id).
    void actionInvoked(uint id, const QString& key);
    // A notification was closed, by the user, by expiry or by close().
    void notificationClosed(uint id);
};

// org.freedesktop.Notifications on the bus it is given. Every call is
// asynchronous; without the service (or the bus) nothing is shown and nothing fails.
class DBusNotificationService : public NotificationService {
    Q_OBJECT
public:
    explicit DBusNotificationService(QDBusConnection bus, QObject* parent = nullptr);

    void notify(const Request& request, std::function<void(uint id)> shown) override;
    void close(uint id) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& key);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
};
