// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"

#include "core/Version.h"

namespace {

// Qt's own options that take a value, and those that stand alone; the
// application object reads and removes them.
const QStringList qtValueOptions{QStringLiteral("platform"),      QStringLiteral("platformpluginpath"),
                                 QStringLiteral("platformtheme"), QStringLiteral("plugin"),
                                 QStringLiteral("display"),       QStringLiteral("qwindowgeometry"),
                                 QStringLiteral("qwindowicon"),   QStringLiteral("qwindowtitle"),
                                 QStringLiteral("geometry"),      QStringLiteral("style"),
                                 QStringLiteral("stylesheet"),    QStringLiteral("session")};
// These stand alone, so the reader skips one argument for them and never takes the next one as a
// value.
const QStringList qtFlagOptions{QStringLiteral("reverse"), QStringLiteral("nograb"), QStringLiteral("dograb"),
                                QStringLiteral("sync"), QStringLiteral("widgetcount")};

// The name of a Qt option written with one or two dashes, or an empty string.
QString qtOptionName(const QString& arg, const QStringList& names) {
    // For example "--platform=xcb" loses its dashes, is cut at the "=" and gives "platform";
    // "-platform" gives the same. A word without a leading dash is no option at all.
    QString name = arg;
    if (name.startsWith(QLatin1String("--")))
        name.remove(0, 2);
    else if (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    else
        return {};
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    if (equals >= 0)
        name.truncate(equals);
    return names.contains(name) ? name : QString();
}

// Whether one platform plugin can start here: X11 needs a display name, Wayland
// a compositor's socket name; the others (offscreen, minimal, vnc...) need none.
bool platformCanStart(const QString& platform, bool displayGiven, const QProcessEnvironment& env) {
    // A prefix is enough, so "wayland-egl" counts as Wayland. A display given on the command line
    // helps X11 only.
    if (platform.startsWith(QLatin1String("xcb")))
        return displayGiven || !env.value(QStringLiteral("DISPLAY")).isEmpty();
    if (platform.startsWith(QLatin1String("wayland")))
        return !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    return true;
}

// Leaves run at false, so the caller ends with this status: 0 after help or version, 2 for a wrong
// argument, 1 when there is no display.
CommandLineAction endWith(int exitCode, const QString& toStdout, const QString& toStderr) {
    CommandLineAction action;
    action.exitCode = exitCode;
    action.toStdout = toStdout;
    action.toStderr = toStderr;
    return action;
}

} // namespace

// Prints nothing and starts nothing: the result depends only on the arguments and the environment
// passed in. Arguments are read from left to right and the first one that ends the run decides, so
// "--help --bogus" shows the help while "--bogus --help" is an error.
CommandLineAction readCommandLine(const QString& programName, const QStringList& args,
                                  const QProcessEnvironment& env) {
    const QString usage = QStringLiteral("usage: %1 [--help | --version]").arg(programName);
    // The environment's choice is only the starting value; a platform option overrides it, and the
    // last one given wins.
    QString platforms = env.value(QStringLiteral("QT_QPA_PLATFORM"));
    bool displayGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            return endWith(
                0,
                usage + QStringLiteral("\n"
                                       "Checks web-mail accounts for new messages from the system tray.\n"
                                       "\n"
                                       "  -h, --help     show this help and exit\n"
                                       "  -v, --version  show the version and exit\n"),
                QString());
        }
        if (arg == QLatin1String("--version") || arg == QLatin1String("-v"))
            return endWith(0, ProgramTitle + QLatin1Char('\n'), QString());
        if (!qtOptionName(arg, qtFlagOptions).isEmpty())
            continue;
        const QString valueOption = qtOptionName(arg, qtValueOptions);
        if (!valueOption.isEmpty()) {
            QString value;
            if (arg.contains(QLatin1Char('='))) {
                // Everything after the first "=" is the value, later ones included:
                // "--stylesheet=a=b.qss" gives "a=b.qss".
                value = arg.section(QLatin1Char('='), 1);
            } else if (i + 1 < args.size()) {
                // The next argument is used up whatever it looks like, so in "-style --help" the
                // "--help" is the style's value and shows no help.
                value = args.at(++i);
            } else {
                // Reached only when the option comes last and has no "=". "--platform=" passes
                // with an empty value and leads to the default candidates below.
                return endWith(
                    2, QString(),
                    QStringLiteral("%1: option %2 needs a value; %3\n").arg(programName, arg, usage));
            }
            // The other options' values are read only to step over them.
            if (valueOption == QLatin1String("platform"))
                platforms = value;
            else if (valueOption == QLatin1String("display"))
                displayGiven = !value.isEmpty();
            continue;
        }
        return endWith(2, QString(),
                       QStringLiteral("%1: unknown option '%2'; %3\n").arg(programName, arg, usage));
    }

    // Without a choice Qt tries Wayland first in a Wayland session, then X11.
    QStringList candidates = platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // Also the case for a list of nothing but semicolons, as empty parts are skipped.
    if (candidates.isEmpty())
        candidates = {QStringLiteral("wayland"), QStringLiteral("xcb")};
    // One candidate that can start is enough. With DISPLAY set to ":0" and no WAYLAND_DISPLAY,
    // "wayland" fails, "xcb" passes and the program runs.
    for (QString& candidate : candidates) {
        // "xcb:option=value" carries the plugin's own options after the colon.
        candidate = candidate.section(QLatin1Char(':'), 0, 0).trimmed();
        if (platformCanStart(candidate, displayGiven, env)) {
            CommandLineAction action;
            action.run = true;
            return action;
        }
    }
    return endWith(1, QString(),
                   QStringLiteral("%1: no display to show the tray icon on (DISPLAY and WAYLAND_DISPLAY "
                                  "are not set)\n")
                       .arg(programName));
}
