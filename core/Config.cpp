// SPDX-License-Identifier: MIT
#include "core/Config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// As a function-local static the text is built on first use, whatever the order in which other
// statics are initialised.
QString& overriddenFolder() {
    static QString folder;
    return folder;
}

QString fromEnvironment(const char* name, const char* fallback) {
    const QByteArray value = qgetenv(name);
    // A variable set to empty text counts as unset and gives the fallback.
    return value.isEmpty() ? QString::fromUtf8(fallback) : QString::fromUtf8(value);
}
} // namespace

bool filesBesideProgram(const QString& folder) {
    if (folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable())
        return false;
    static const QStringList shared = {QStringLiteral("/bin"),           QStringLiteral("/sbin"),
                                       QStringLiteral("/usr/bin"),       QStringLiteral("/usr/sbin"),
                                       QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/local/sbin"),
                                       QStringLiteral("/usr/games"),     QStringLiteral("/usr/local/games")};
    const QString canonical = info.canonicalFilePath();
    // Both forms are compared: cleaning turns "/usr/bin/" into "/usr/bin", and the canonical path
    // catches a link that leads to a shared folder.
    return !shared.contains(QDir::cleanPath(folder)) && !shared.contains(canonical);
}

void overrideProgramFolder(const QString& folder) {
    overriddenFolder() = folder;
}

QString programFolder() {
    // Tested on every call, ahead of the remembered folder, so setting or clearing the override
    // takes effect at once.
    if (!overriddenFolder().isEmpty())
        return overriddenFolder();
    // Chosen once per run: a later change of the folder's permissions does not move the files
    // midway.
    static const QString folder = [] {
        QString own = QCoreApplication::applicationDirPath();
        if (filesBesideProgram(own))
            return own;
        QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(data);
        // The owner needs the execute bit to enter the folder; group and others get no access.
        QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return data;
    }();
    return folder;
}

QString systemFilePath(const QString& name) {
    return programFolder() + QLatin1Char('/') + name;
}

QString webMailHost() {
    return fromEnvironment("ORLNTF_WEBMAIL_HOST", ORLNTF_DEFAULT_WEBMAIL_HOST);
}

QString makerSiteUrl() {
    return fromEnvironment("ORLNTF_MAKER_URL", ORLNTF_DEFAULT_MAKER_URL);
}
