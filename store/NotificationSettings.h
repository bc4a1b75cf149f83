// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The Desktop tab's switches, kept in "<config home>/orlntf/notifications.conf"
// beside the desktop's other per-user settings: the two notification switches,
// on until turned off, and "always use a secure connection", off until turned on.
class NotificationSettings {
public:
    explicit NotificationSettings(QString configHome);

    QString filePath() const;

    bool notifyNewMail() const;
    bool notifyAccountFailures() const;
    // False with a message when the file could not be written.
    bool setNotifyNewMail(bool on, QString* error = nullptr);
    bool setNotifyAccountFailures(bool on, QString* error = nullptr);
    // Every request to the web-mail host goes over TLS, whatever its address names.
    bool alwaysSecure() const;
    bool setAlwaysSecure(bool on, QString* error = nullptr);

private:
    bool value(const QString& key, bool whenUnset) const;
    bool setValue(const QString& key, bool on, QString* error);

    QString m_configHome;
};
