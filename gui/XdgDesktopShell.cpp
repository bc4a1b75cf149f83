// SPDX-License-Identifier: MIT
#include "gui/XdgDesktopShell.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {
// Runs a short command and waits for it with a local event loop.
QString commandOutput(const QString& program, const QStringList& arguments) {
    QProcess process;
    QEventLoop loop;
    // Three things end the wait: the command's end, an error such as a failed start, or the
    // five-second limit.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    process.start(program, arguments, QIODevice::ReadOnly);
    // Other events are handled while this loop runs, so the caller can be entered again before it
    // returns.
    loop.exec();
    // Still running here usually means that the time is up. The process is killed and given a
    // second to end, so it is not still running when the QProcess is destroyed.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}
} // namespace

bool XdgDesktopShell::openUrl(const QString& address) {
    const QUrl url(address);
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

bool XdgDesktopShell::startBrowser(const QString& address) {
    // Asks for the desktop entry that handles text/html, finds that file and starts the program on
    // its Exec line. A step that fails returns false with nothing started.
    const QString entry =
        commandOutput(QStringLiteral("xdg-mime"),
                      {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
    // Only a bare file name such as "browser.desktop" is accepted, since a slash would let the
    // lookup leave the applications folders.
    if (entry.isEmpty() || entry.contains(QLatin1Char('/')))
        return false;
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry);
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QStringList command = execArguments(desktopEntryExec(QString::fromUtf8(file.readAll())), address);
    if (command.isEmpty())
        return false;
    // Detached, so the browser outlives this program. The arguments go as a list with no shell
    // between, so blanks or quotes in the address stay within one argument.
    return QProcess::startDetached(command.first(), command.mid(1));
}

QString XdgDesktopShell::desktopEntryExec(const QString& desktopFileText) {
    bool inEntry = false;
    const QStringList lines = desktopFileText.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as desktop actions, can have Exec lines of their own; only those
            // of the main group count.
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inEntry || !line.startsWith(QStringLiteral("Exec")))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The prefix test above lets longer keys such as "ExecOther" through; this exact
        // comparison drops them, while "Exec = program" still matches.
        if (equals < 0 || line.left(equals).trimmed() != QStringLiteral("Exec"))
            continue;
        return line.mid(equals + 1).trimmed();
    }
    return {};
}

QStringList XdgDesktopShell::execArguments(const QString& exec, const QString& address) {
    // Split by the quoting rules: blanks separate, double quotes group, and a
    // backslash inside quotes escapes the next character.
    QStringList words;
    QString word;
    // Kept apart from `word`, so that an empty pair of quotes still gives an empty argument.
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                word += exec.at(++i);
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inWord = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            // A run of blanks ends one word only and adds no empty ones.
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to end it.
    if (inWord)
        words << word;

    // Field codes are replaced after the splitting, so an address holding blanks or quotes stays
    // in one word. "browser --new %u" gives browser, --new and the address.
    QStringList result;
    bool addressPlaced = false;
    for (const QString& w : std::as_const(words)) {
        QString out;
        bool dropWord = false;
        for (qsizetype i = 0; i < w.size(); ++i) {
            // A percent sign at the very end of a word has no code after it and is kept.
            if (w.at(i) != QLatin1Char('%') || i + 1 >= w.size()) {
                out += w.at(i);
                continue;
            }
            const QChar code = w.at(++i);
            if (code == QLatin1Char('%')) {
                out += QLatin1Char('%');
            } else if (code == QLatin1Char('u') || code == QLatin1Char('U') || code == QLatin1Char('f') ||
                       code == QLatin1Char('F')) {
                out += address;
                addressPlaced = true;
            } else if (w.size() == 2) {
                // Inside a longer word only the code vanishes: "--icon=%i" becomes "--icon=",
                // while "%i" alone leaves no argument.
                dropWord = true; // a word that is only a dropped field code goes away whole
            }
        }
        // The program itself never comes from the address.
        if (result.isEmpty() && addressPlaced)
            return {};
        if (!dropWord)
            result << out;
    }
    // Covers an Exec line that is empty or whose first word comes out empty, so callers can take
    // first() as the program.
    if (result.isEmpty() || result.first().isEmpty())
        return {};
    // With no address code on the line, the address goes last.
    if (!addressPlaced)
        result << address;
    return result;
}
