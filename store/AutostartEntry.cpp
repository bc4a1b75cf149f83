// SPDX-License-Identifier: MIT
#include "store/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

// Turns starting the program at log-in on and off through one desktop entry file, which is also
// where the state is read from. The object holds two strings, the configuration folder and the
// program file, and filePath() derives the entry's path from the first for reading, writing and
// removing alike. enable() has entryText() build the whole text, with the program's path escaped
// separately for Exec and TryExec, and replaces the file in one step. isEnabled() parses the file
// anew at each call, so a change made by the desktop is seen.
AutostartEntry::AutostartEntry(QString configHome, QString programFile)
    : m_configHome(std::move(configHome)), m_programFile(std::move(programFile)) {}

QString AutostartEntry::userConfigHome() {
    const QString fromEnvironment = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!fromEnvironment.isEmpty() && QDir::isAbsolutePath(fromEnvironment))
        return QDir::cleanPath(fromEnvironment);
    return QDir::homePath() + QStringLiteral("/.config");
}

QString AutostartEntry::filePath() const {
    return m_configHome + QStringLiteral("/autostart/orlntf.desktop");
}

// Stops at the first key that turns the entry off. A file with neither key counts as enabled, one
// that is absent or cannot be opened as disabled.
bool AutostartEntry::isEnabled() const {
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Only the main group counts; a key of the same name in an action group does not.
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        // The split is at the first "=", and both sides are trimmed, so "Hidden = true" is
        // understood too.
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (key == "Hidden" && value == "true")
            return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false")
            return false;
    }
    return true;
}

// The order of the steps matters: escape, double "%", quote, then double backslashes. For /opt/a
// $b the escape gives /opt/a \$b, the quotes "/opt/a \$b", and the last step "/opt/a \\$b".
QString AutostartEntry::execArgument(const QString& programFile) {
    QString quoted;
    quoted.reserve(programFile.size() + 2);
    bool needsQuotes = programFile.isEmpty();
    for (const QChar c : programFile) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return {};
        // Characters that make an argument need quoting on an Exec line.
        if (QStringLiteral(" \t\"'\\><~|&;$*?#()`=[]{}").contains(c))
            needsQuotes = true;
    }
    for (const QChar c : programFile) {
        // Inside quotes, these four are escaped with a backslash.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // "%" starts a field code; a literal one is doubled.
    quoted.replace(u'%', QStringLiteral("%%"));
    // Added after the escaping, or these quotes would be escaped themselves. An empty path comes
    // out as two quotes, so an empty result stands for a control character alone.
    if (needsQuotes)
        quoted = u'"' + quoted + u'"';
    // The value as a whole is a string value, whose own escape doubles every backslash.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return quoted;
}

QString AutostartEntry::tryExecValue(const QString& programFile) {
    // A plain string value: only its own escape, a doubled backslash (a control character has
    // already made the program's path unwritable).
    QString value = programFile;
    value.replace(u'\\', QStringLiteral("\\\\"));
    return value;
}

// Both values go into one arg() call, which fills the markers in a single pass; chained calls
// could replace a "%1" that is part of the path.
QString AutostartEntry::entryText(const QString& programFile) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Orlavin E-Mail Notify\n"
                          "GenericName=Web-Mail Notifier\n"
                          "Comment=Tells you in the tray when your web-mail accounts have new mail\n"
                          "TryExec=%2\n"
                          "Exec=%1\n"
                          "Icon=orlntf\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(programFile), tryExecValue(programFile));
}

bool AutostartEntry::enable(QString* error) {
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QString path = filePath();
    // Tested before the folder is made, so a path that cannot be written leaves nothing behind.
    if (execArgument(m_programFile).isEmpty())
        return fail(
            QStringLiteral("Unable to write to %1: the program's path cannot be written there").arg(path));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("Unable to write to %1").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Unable to write to %1").arg(path));
    // The result needs no check here: QSaveFile remembers a failed write and commit() then returns
    // false, leaving the old entry in place.
    file.write(entryText(m_programFile).toUtf8());
    if (!file.commit())
        return fail(QStringLiteral("Unable to write to %1").arg(path));
    return true;
}

bool AutostartEntry::disable(QString* error) {
    const QString path = filePath();
    QFileInfo info(path);
    // exists() follows links and is false for a link whose target is gone; isSymLink() catches
    // that one so that it is removed too.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (QFile::remove(path))
        return true;
    if (error)
        *error = QStringLiteral("Unable to remove %1").arg(path);
    return false;
}
