// SPDX-License-Identifier: MIT
#include "store/NotificationSettings.h"

#include <QDir>
#include <QSettings>

namespace {

const QString NewMailKey = QStringLiteral("Notifications/NewMail");
const QString FailuresKey = QStringLiteral("Notifications/AccountFailures");
const QString AlwaysSecureKey = QStringLiteral("Connections/AlwaysSecure");

} // namespace

NotificationSettings::NotificationSettings(QString configHome) : m_configHome(std::move(configHome)) {}

QString NotificationSettings::filePath() const {
    return m_configHome + QStringLiteral("/orlntf/notifications.conf");
}

bool NotificationSettings::notifyNewMail() const {
    return value(NewMailKey, true);
}

bool NotificationSettings::notifyAccountFailures() const {
    return value(FailuresKey, true);
}

bool NotificationSettings::alwaysSecure() const {
    return value(AlwaysSecureKey, false);
}

bool NotificationSettings::setNotifyNewMail(bool on, QString* error) {
    return setValue(NewMailKey, on, error);
}

bool NotificationSettings::setNotifyAccountFailures(bool on, QString* error) {
    return setValue(FailuresKey, on, error);
}

bool NotificationSettings::setAlwaysSecure(bool on, QString* error) {
    return setValue(AlwaysSecureKey, on, error);
}

bool NotificationSettings::value(const QString& key, bool whenUnset) const {
    const QSettings settings(filePath(), QSettings::IniFormat);
    // Anything but a plain "false" leaves a switch that is on by default on,
    // and anything but a plain "true" leaves one that is off by default off.
    const QString text = settings.value(key, whenUnset).toString();
    return whenUnset ? text != QLatin1String("false") : text == QLatin1String("true");
}

bool NotificationSettings::setValue(const QString& key, bool on, QString* error) {
    // The folder must exist before the file can be written; mkpath also creates missing parents
    // and succeeds when the folder is already there.
    if (!QDir().mkpath(m_configHome + QStringLiteral("/orlntf"))) {
        if (error)
            *error = QStringLiteral("Unable to create ") + m_configHome + QStringLiteral("/orlntf");
        return false;
    }
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.setValue(key, on);
    // Without this the write could wait until the settings object is destroyed, too late for the
    // status check below to report a failure.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("Unable to write ") + filePath();
        return false;
    }
    return true;
}
