// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The two notification switches, kept in "<config home>/orlntf/notifications.conf"
// beside the desktop's other per-user settings. Both are on until turned off.
class NotificationSettings {
public:
    explicit NotificationSettings(QString configHome);

    QString filePath() const;

    bool notifyNewMail() const;
    bool notifyAccountFailures() const;
    // False with a message when the file could not be written.
    bool setNotifyNewMail(bool on, QString* error = nullptr);
    bool setNotifyAccountFailures(bool on, QString* error = nullptr);

private:
    bool value(const QString& key) const;
    bool setValue(const QString& key, bool on, QString* error);

    QString m_configHome;
};
