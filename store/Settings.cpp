// SPDX-License-Identifier: MIT
#include "store/Settings.h"

#include "core/Config.h"
#include "store/AtomicSave.h"
#include "store/IniFile.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <optional>
#include <variant>

namespace {

const QString OptionsSection = QStringLiteral("Options");

// How a key's text becomes its field's value, and how the value is written.
enum class Rule {
    Truth,      // "true" or "false"; any text but exactly "true" reads as false
    Minutes,    // decimal, brought into 1..1440; text that is no number leaves the initial value
    EntryIndex, // decimal, or hexadecimal after "0x" or "$"; text that is no number reads as 0
    Text,       // as read, as written
    Password,   // as read (an older plain value); written empty, the password goes to the secret store
    Retired,    // no field: written as "false" when the file is made, then never read or written
};

using Field = std::variant<std::monostate, bool Options::*, int Options::*, QString Options::*>;

struct OptionKey {
    const char* key; // as written in the file
    Field field;
    Rule rule;
    int firstRun = 0; // its place among the keys written when the file is made; 0: not one of them
};

// Every key of the section, in the order a save writes them: a key the file
// lacks is added at the end of the section in this order. A key missing from
// the file leaves its field at its initial value in Options.
constexpr OptionKey OptionKeys[] = {
    {"AutoCheck", &Options::autoCheck, Rule::Truth, 1},
    {"PlayCheck", &Options::playSound, Rule::Truth, 3},
    {"ProxyCheck", &Options::useProxy, Rule::Truth},
    {"StartCheck", &Options::checkAtStartup, Rule::Truth},
    {"Internet", &Options::dedicatedLine, Rule::Truth, 6},
    {"Time", &Options::checkIntervalMinutes, Rule::Minutes, 2},
    {"Playfile", &Options::soundFile, Rule::Text, 5},
    {"Proxy", &Options::proxyHost, Rule::Text},
    {"Proxyport", &Options::proxyPort, Rule::Text},
    {"Proxyuser", &Options::proxyUser, Rule::Text},
    {"Proxypasswd", &Options::proxyPassword, Rule::Password},
    {"RAS", &Options::dialUpEntry, Rule::EntryIndex, 7},
    {"Loopcheck", &Options::loopSound, Rule::Truth},
    {"NoHangup", &Options::stayConnected, Rule::Truth},
    {"Hangup", &Options::forceHangUp, Rule::Truth},
    {"CheckOnline", &Options::checkOnlyWhenOnline, Rule::Truth},
    {"DbClickCheck", &Options::doubleClickChecks, Rule::Truth},
    {"PopCheck", std::monostate{}, Rule::Retired, 4},
};
constexpr int FirstRunKeyCount = 7;

// Each rule goes with one kind of field, and the keys written when the file is
// made take the places 1 to FirstRunKeyCount once each.
constexpr bool keysAreConsistent() {
    int places[FirstRunKeyCount + 1] = {};
    for (const OptionKey& k : OptionKeys) {
        switch (k.rule) {
        case Rule::Truth:
            if (!std::holds_alternative<bool Options::*>(k.field))
                return false;
            break;
        case Rule::Minutes:
        case Rule::EntryIndex:
            if (!std::holds_alternative<int Options::*>(k.field))
                return false;
            break;
        case Rule::Text:
        case Rule::Password:
            if (!std::holds_alternative<QString Options::*>(k.field))
                return false;
            break;
        case Rule::Retired:
            if (!std::holds_alternative<std::monostate>(k.field))
                return false;
            break;
        }
        if (k.firstRun < 0 || k.firstRun > FirstRunKeyCount)
            return false;
        ++places[k.firstRun];
    }
    for (int place = 1; place <= FirstRunKeyCount; ++place)
        if (places[place] != 1)
            return false;
    return true;
}
static_assert(keysAreConsistent());

// A decimal whole number with an optional sign; nullopt for any other text.
// Numbers too large for an int come back as the int's limit of their sign.
std::optional<qint64> readWholeNumber(const QString& text) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    // With the form checked first, a failed conversion below can only mean a number too large. It
    // then becomes the qint64 limit of its sign, which the callers narrow further.
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (ok)
        return value;
    return text.startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                             : std::numeric_limits<qint64>::max();
}

int readEntryIndex(const QString& text) {
    QString digits;
    int base = 10;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits = text.mid(2);
        base = 16;
    } else if (text.startsWith(QLatin1Char('$'))) {
        digits = text.mid(1);
        base = 16;
    } else {
        digits = text;
    }
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+$"));
    if (base == 16 && !hex.match(digits).hasMatch())
        return 0;
    if (base == 10) {
        const auto value = readWholeNumber(digits);
        if (!value || *value < 0)
            return 0;
        return static_cast<int>(std::min<qint64>(*value, std::numeric_limits<int>::max()));
    }
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    if (!ok)
        return std::numeric_limits<int>::max();
    return static_cast<int>(std::min<qulonglong>(value, std::numeric_limits<int>::max()));
}

// The key's value from the file into its field; a missing key leaves the field alone.
void readKey(const IniFile& ini, const OptionKey& k, Options& options) {
    const QString key = QString::fromLatin1(k.key);
    if (!ini.hasKey(OptionsSection, key))
        return;
    const QString text = ini.readString(OptionsSection, key, QString());
    switch (k.rule) {
    case Rule::Truth:
        options.*std::get<bool Options::*>(k.field) = text == QLatin1String("true");
        break;
    case Rule::Minutes:
        if (const auto minutes = readWholeNumber(text))
            options.*std::get<int Options::*>(k.field) =
                static_cast<int>(std::clamp<qint64>(*minutes, 1, 1440));
        break;
    case Rule::EntryIndex:
        options.*std::get<int Options::*>(k.field) = readEntryIndex(text);
        break;
    case Rule::Text:
    case Rule::Password:
        options.*std::get<QString Options::*>(k.field) = text;
        break;
    case Rule::Retired:
        break;
    }
}

// The text the key is written with.
QString valueText(const OptionKey& k, const Options& options) {
    switch (k.rule) {
    case Rule::Truth:
        return options.*std::get<bool Options::*>(k.field) ? QStringLiteral("true") : QStringLiteral("false");
    case Rule::Minutes:
    case Rule::EntryIndex:
        return QString::number(options.*std::get<int Options::*>(k.field));
    case Rule::Text:
    case Rule::Password:
        return options.*std::get<QString Options::*>(k.field);
    case Rule::Retired:
        return QStringLiteral("false");
    }
    return QString();
}

// A new file: the first-run keys in their places, each with its initial value.
void writeFirstRunKeys(IniFile& ini) {
    const Options initial;
    for (int place = 1; place <= FirstRunKeyCount; ++place) {
        for (const OptionKey& k : OptionKeys) {
            if (k.firstRun == place)
                ini.writeString(OptionsSection, QString::fromLatin1(k.key), valueText(k, initial));
        }
    }
}

} // namespace

QString settingsPath() {
    return systemFilePath(SettingsFileName);
}

bool loadOptions(Options& options, SecretStore& secrets, QString* error) {
    options = Options{};
    // A save cut short by a kill leaves its temporary; the file itself is whole.
    removeStaleSaveTemporaries(programFolder(), SettingsFileName);
    IniFile ini(settingsPath());
    ini.load();
    if (!ini.unreadReason().isEmpty()) {
        if (error)
            *error = QStringLiteral("Unable to read the settings file %1: %2. It is left as it is.")
                         .arg(QDir::toNativeSeparators(settingsPath()), ini.unreadReason());
        return false;
    }
    bool written = true;
    if (!ini.exists()) {
        writeFirstRunKeys(ini);
        written = ini.save(error);
    } else {
        for (const OptionKey& k : OptionKeys)
            readKey(ini, k, options);
        if (options.stayConnected && options.forceHangUp)
            options.stayConnected = false;
    }
    options.selectedDialUpEntry = options.dialUpEntry;
    if (!written)
        return false;
    // A value in the file is an older plain one; it moves to the secret store at the next save.
    if (options.proxyPassword.isEmpty()) {
        const SecretLookup secret = secrets.lookup(SecretStore::proxyEntry());
        options.proxyPassword = secret.secret;
        options.proxyPasswordUnavailable = secret.result == SecretLookup::Result::Unreadable;
    }
    return true;
}

bool saveOptions(const Options& options, SecretStore& secrets, QString* error) {
    IniFile ini(settingsPath());
    ini.load();

    // The password key is emptied only once the secret store holds the password
    // beyond this run; until then it keeps the value it had (an older plain
    // one, or none). The password is never written there in the clear.
    const QString entry = SecretStore::proxyEntry();
    bool stored = true;
    bool movedOut = true;
    if (options.proxyPassword.isEmpty() && options.proxyPasswordUnavailable) {
        // Never read, so never cleared: the store keeps what it has.
        movedOut = false;
    } else if (options.proxyPassword.isEmpty()) {
        stored = secrets.remove(entry);
    } else {
        stored = secrets.writeWithLogin(entry, options.proxyPassword, options.proxyUser);
        movedOut = stored && secrets.keepsSecretsAtRest();
    }

    for (const OptionKey& k : OptionKeys) {
        const QString key = QString::fromLatin1(k.key);
        if (k.rule == Rule::Retired)
            continue;
        if (k.rule == Rule::Password) {
            if (movedOut || !ini.hasKey(OptionsSection, key))
                ini.writeString(OptionsSection, key, QString());
            continue;
        }
        ini.writeString(OptionsSection, key, valueText(k, options));
    }

    if (!ini.save(error))
        return false;
    if (!stored) {
        if (error)
            *error = QStringLiteral("Unable to store the proxy password in the secret store");
        return false;
    }
    return true;
}
