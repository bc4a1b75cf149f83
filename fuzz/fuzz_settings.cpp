// SPDX-License-Identifier: MIT
// The settings file reader and the options read from it. Any file must load;
// the options read from it, written back and read again, must come out the
// same, every other section's keys must keep their values, and writing the
// same options a second time must leave the file's bytes as they are.
#include "core/Config.h"
#include "fuzz/FuzzSupport.h"
#include "store/IniFile.h"
#include "store/Settings.h"

namespace {

// The first option that differs, or nothing.
QString firstDifference(const Options& a, const Options& b) {
    const std::pair<const char*, bool> same[] = {
        {"AutoCheck", a.autoCheck == b.autoCheck},
        {"Time", a.checkIntervalMinutes == b.checkIntervalMinutes},
        {"PlayCheck", a.playSound == b.playSound},
        {"Playfile", a.soundFile == b.soundFile},
        {"Loopcheck", a.loopSound == b.loopSound},
        {"ProxyCheck", a.useProxy == b.useProxy},
        {"Proxy", a.proxyHost == b.proxyHost},
        {"Proxyport", a.proxyPort == b.proxyPort},
        {"Proxyuser", a.proxyUser == b.proxyUser},
        {"Proxypasswd", a.proxyPassword == b.proxyPassword},
        {"StartCheck", a.checkAtStartup == b.checkAtStartup},
        {"Internet", a.dedicatedLine == b.dedicatedLine},
        {"RAS", a.dialUpEntry == b.dialUpEntry},
        {"NoHangup", a.stayConnected == b.stayConnected},
        {"Hangup", a.forceHangUp == b.forceHangUp},
        {"CheckOnline", a.checkOnlyWhenOnline == b.checkOnlyWhenOnline},
        {"DbClickCheck", a.doubleClickChecks == b.doubleClickChecks},
        {"selection", a.selectedDialUpEntry == b.selectedDialUpEntry}};
    for (const auto& [name, equal] : same)
        if (!equal)
            return QString::fromLatin1(name);
    return QString();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    // Done once, before the first input asks for settingsPath().
    overrideProgramFolder(fuzz::scratchFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = settingsPath();
    fuzz::writeFile(path, fuzz::bytes(data, size));

    // The file as sections and keys.
    IniFile ini(path);
    if (!ini.load())
        fuzz::broken("an existing file did not load");
    const QStringList sections = {QStringLiteral("Options"), QStringLiteral("Other"), QString()};
    std::vector<std::pair<QString, QString>> others;
    for (const QString& key : ini.keys(QStringLiteral("Other")))
        others.emplace_back(key, ini.readString(QStringLiteral("Other"), key, QString()));
    for (const QString& section : sections)
        for (const QString& key : ini.keys(section))
            if (ini.readString(section, key, QString()).size() > 1023)
                fuzz::broken("a value longer than the limit");

    // The options: read, written back, read again.
    MemorySecretStore secrets;
    Options first;
    loadOptions(first, secrets);
    if (!saveOptions(first, secrets))
        fuzz::broken("the options could not be written back");
    Options second;
    loadOptions(second, secrets);
    if (const QString key = firstDifference(first, second); !key.isEmpty())
        fuzz::broken("an option read back differently:", key);
    const QByteArray saved = fuzz::readFile(path);
    if (!saveOptions(second, secrets))
        fuzz::broken("the options could not be written a second time");
    if (fuzz::readFile(path) != saved)
        fuzz::broken("writing the same options again changed the file");

    IniFile after(path);
    after.load();
    for (const auto& [key, value] : others)
        if (after.readString(QStringLiteral("Other"), key, QString()) != value)
            fuzz::broken("a key of another section changed", key);
    return 0;
}
