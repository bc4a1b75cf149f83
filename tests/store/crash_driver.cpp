// SPDX-License-Identifier: MIT
// Works the store without end, as a user would in a long session: profiles
// added, changed and deleted, the settings saved. Killed at random moments by
// test_crashsafety, which then checks what it left.
//
//   crash_driver FOLDER SEED
// Prints "ready" once the stored state is loaded, then one line per change.
//
// Every value carries the number of the change that wrote it, so a reader can
// tell a whole record or file from one mixed of two changes:
//   profile "P<k>": NAME "n<k>-<g>", checked exactly when g is even;
//   settings: Proxyuser "user-<g>", Proxy "proxy-<g>.example", Time g % 1440 + 1.

#include "core/Config.h"
#include "store/ProfileStore.h"
#include "store/SecretStore.h"
#include "store/Settings.h"
#include "tests/support/FakeSecretStore.h"

#include <QCoreApplication>

#include <cstdio>
#include <random>
#include <unistd.h>

namespace {
void say(const char* line) {
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line, qstrlen(line));
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: crash_driver FOLDER SEED\n");
        return 2;
    }
    overrideProgramFolder(QString::fromLocal8Bit(argv[1]));
    const unsigned seed = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    std::mt19937 random(seed);

    FakeSecretStore secrets;
    Options options;
    QString error;
    if (!loadOptions(options, secrets, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    ProfileStore store(secrets);
    if (!store.loadProfiles(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    say("ready\n");

    qint64 change = static_cast<qint64>(seed) * 1000000;
    for (;;) {
        ++change;
        const int k = static_cast<int>(random() % 8);
        const QString description = QStringLiteral("P%1").arg(k);
        const QString login = QStringLiteral("n%1-%2").arg(k).arg(change);
        const bool checked = change % 2 == 0;
        const bool present = store.readProfile(description).has_value();
        bool ok = true;
        switch (random() % 4) {
        case 0:
            ok = present ? store.updateProfile(description, login, QStringLiteral("pw"), checked, &error)
                         : store.addProfile(description, login, QStringLiteral("pw"), checked, &error);
            break;
        case 1:
            if (present)
                ok = store.deleteProfile(description, &error);
            break;
        default:
            options.proxyUser = QStringLiteral("user-%1").arg(change);
            options.proxyHost = QStringLiteral("proxy-%1.example").arg(change);
            options.checkIntervalMinutes = static_cast<int>(change % 1440) + 1;
            ok = saveOptions(options, secrets, &error);
            break;
        }
        if (!ok) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        say("changed\n");
    }
}
