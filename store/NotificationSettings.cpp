// SPDX-License-Identifier: MIT
#include "store/NotificationSettings.h"

#include <QDir>
#include <QSettings>

namespace {

const QString NewMailKey = QStringLiteral("Notifications/NewMail");
const QString FailuresKey = QStringLiteral("Notifications/AccountFailures");

} // namespace

NotificationSettings::NotificationSettings(QString configHome) : m_configHome(std::move(configHome)) {}

QString NotificationSettings::filePath() const {
    return m_configHome + QStringLiteral("/orlntf/notifications.conf");
}

bool NotificationSettings::notifyNewMail() const {
    return value(NewMailKey);
}

bool NotificationSettings::notifyAccountFailures() const {
    return value(FailuresKey);
}

bool NotificationSettings::setNotifyNewMail(bool on, QString* error) {
    return setValue(NewMailKey, on, error);
}

bool NotificationSettings::setNotifyAccountFailures(bool on, QString* error) {
    return setValue(FailuresKey, on, error);
}

bool NotificationSettings::value(const QString& key) const {
    const QSettings settings(filePath(), QSettings::IniFormat);
    // Anything but a plain "false" leaves the switch on.
    return settings.value(key, true).toString() != QLatin1String("false");
}

bool NotificationSettings::setValue(const QString& key, bool on, QString* error) {
    if (!QDir().mkpath(m_configHome + QStringLiteral("/orlntf"))) {
        if (error)
            *error = QStringLiteral("Unable to create ") + m_configHome + QStringLiteral("/orlntf");
        return false;
    }
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.setValue(key, on);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("Unable to write ") + filePath();
        return false;
    }
    return true;
}
