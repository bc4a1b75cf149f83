// SPDX-License-Identifier: MIT
// Prepares a program folder for the demo and the end-to-end run, through the
// store's own code, as the options dialog would: the settings file with
// checks on start-up and every few minutes, and one profile per line of
// standard input, "description<TAB>login<TAB>password[<TAB>0]" (a last field
// of 0 leaves the profile unchecked). Passwords go into the secret store,
// never into a file; this must therefore run on the session bus the program
// will use. The web-mail host written into the profiles is the one the
// program will see (ORLNTF_WEBMAIL_HOST). --always-secure turns on the Desktop
// tab's "Always use a secure connection (https)" in the user's configuration
// ($XDG_CONFIG_HOME), so that every request to the web-mail host goes over TLS.
//
//   orlntf-demo-folder FOLDER [--time MINUTES] [--double-click-check] [--always-secure] < profiles

#include "core/Config.h"
#include "core/Options.h"
#include "store/AutostartEntry.h"
#include "store/NotificationSettings.h"
#include "store/ProfileStore.h"
#include "store/SecretStore.h"
#include "store/Settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {
int fail(const QString& message) {
    std::fprintf(stderr, "orlntf-demo-folder: %s\n", qPrintable(message));
    return 1;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty() || args.first().startsWith(QLatin1Char('-')))
        return fail(QStringLiteral("usage: orlntf-demo-folder FOLDER [--time MINUTES] [--double-click-check] "
                                   "[--always-secure] < profiles"));
    const QString folder = QFileInfo(args.takeFirst()).absoluteFilePath();
    if (!QFileInfo(folder).isDir())
        return fail(QStringLiteral("no folder ") + folder);

    int minutes = 1;
    bool doubleClickCheck = false;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--time") && !args.isEmpty()) {
            bool ok = false;
            minutes = args.takeFirst().toInt(&ok);
            if (!ok || minutes < 1 || minutes > 1440)
                return fail(QStringLiteral("--time takes 1 to 1440 minutes"));
        } else if (arg == QLatin1String("--double-click-check")) {
            doubleClickCheck = true;
        } else if (arg == QLatin1String("--always-secure")) {
            QString error;
            if (!NotificationSettings(AutostartEntry::userConfigHome()).setAlwaysSecure(true, &error))
                return fail(error);
        } else {
            return fail(QStringLiteral("unknown argument ") + arg);
        }
    }

    overrideProgramFolder(folder);
    SecretServiceStore secrets;
    QString unavailable;
    secrets.onUnavailable = [&unavailable](const QString& message) { unavailable = message; };

    QString error;
    Options options;
    if (!loadOptions(options, secrets, &error))
        return fail(error);

    ProfileStore store(secrets);
    if (!store.loadProfiles(&error))
        return fail(error);

    QTextStream in(stdin);
    int written = 0;
    QString line;
    while (in.readLineInto(&line)) {
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 3)
            return fail(QStringLiteral("a profile line needs description, login and password: ") +
                        fields.first());
        const QString& description = fields.at(0);
        const bool checked = fields.size() < 4 || fields.at(3) != QLatin1String("0");
        const bool ok = store.readProfile(description)
                            ? store.updateProfile(description, fields.at(1), fields.at(2), checked, &error)
                            : store.addProfile(description, fields.at(1), fields.at(2), checked, &error);
        if (!ok)
            return fail(QStringLiteral("profile ") + description + QStringLiteral(": ") + error);
        if (!unavailable.isEmpty())
            return fail(QStringLiteral("the secret store is not available: ") + unavailable);
        ++written;
    }
    store.closeTable();

    options.checkAtStartup = true;
    options.autoCheck = true;
    options.checkIntervalMinutes = minutes;
    options.dedicatedLine = true; // a dedicated connection: no dialling around the checks
    options.doubleClickChecks = doubleClickCheck;
    if (!saveOptions(options, secrets, &error))
        return fail(error);

    std::printf("%d profiles for %s in %s\n", written, qPrintable(webMailHost()), qPrintable(folder));
    return 0;
}
