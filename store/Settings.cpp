// SPDX-License-Identifier: MIT
#include "store/Settings.h"

#include "core/Config.h"
#include "core/KeptBytes.h"
#include "store/AtomicSave.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

constexpr qsizetype MaxValueLength = 1023;
const QString OptionsSection = QStringLiteral("Options");

bool isSectionLine(const QString& trimmed) {
    return trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

bool IniFile::load() {
    m_lines.clear();
    m_exists = QFileInfo(m_path).isFile();
    QFile file(m_path);
    if (!m_exists || !file.open(QIODevice::ReadOnly))
        return false;
    parse(file.readAll());
    return true;
}

void IniFile::parse(const QByteArray& content) {
    m_lines.clear();
    m_lineEnd = QByteArrayLiteral("\n");
    bool endChosen = false;
    QString section;
    qsizetype at = 0;
    while (at < content.size()) {
        const qsizetype newline = content.indexOf('\n', at);
        Line line;
        if (newline < 0) {
            line.raw = content.mid(at);
            at = content.size();
        } else {
            line.raw = content.mid(at, newline - at);
            line.end = QByteArrayLiteral("\n");
            at = newline + 1;
            if (line.raw.endsWith('\r')) {
                line.raw.chop(1);
                line.end = QByteArrayLiteral("\r\n");
            }
            if (!endChosen) {
                m_lineEnd = line.end;
                endChosen = true;
            }
        }
        line.text = decodeKeepingBytes(line.raw);
        QString trimmed = line.text.trimmed();
        // A byte order mark before the first line is not part of it.
        if (m_lines.empty() && trimmed.startsWith(QChar(0xFEFF)))
            trimmed = trimmed.mid(1).trimmed();
        if (isSectionLine(trimmed)) {
            section = trimmed.mid(1, trimmed.size() - 2).trimmed();
            line.heading = true;
        } else if (!trimmed.startsWith(QLatin1Char(';'))) {
            const auto eq = trimmed.indexOf(QLatin1Char('='));
            if (eq > 0)
                line.key = trimmed.left(eq).trimmed();
        }
        line.section = section;
        m_lines.push_back(std::move(line));
    }
}

QByteArray IniFile::content() const {
    QByteArray content;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        content += line.raw;
        // Only the last line may go without an end.
        content += line.end.isEmpty() && i + 1 < m_lines.size() ? m_lineEnd : line.end;
    }
    return content;
}

bool IniFile::exists() const {
    return m_exists;
}

int IniFile::sectionHeader(const QString& section) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].heading && m_lines[i].section.compare(section, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int IniFile::findKey(const QString& section, const QString& key) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (!line.key.isEmpty() && line.section.compare(section, Qt::CaseInsensitive) == 0 &&
            line.key.compare(key, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& fallback) const {
    const int at = findKey(section, key);
    if (at < 0)
        return fallback;
    const QString& text = m_lines[static_cast<std::size_t>(at)].text;
    return text.mid(text.indexOf(QLatin1Char('=')) + 1).trimmed().left(MaxValueLength);
}

bool IniFile::hasKey(const QString& section, const QString& key) const {
    return findKey(section, key) >= 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    const int at = findKey(section, key);
    // The value it already has, as read: the line stays as it was, even when it
    // holds a lone CR that a value written here could not.
    if (at >= 0 && readString(section, key, QString()) == value)
        return;
    // A line break in a value would start a line of its own in the file.
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A value whose line breaks become the blanks the line already holds
    // leaves it alone too.
    if (at >= 0 && readString(section, key, QString()) == clean)
        return;
    const QString text = key + QLatin1Char('=') + clean;
    Line written{encodeKeepingBytes(text), m_lineEnd, text, section, key, false};
    if (at >= 0) {
        Line& line = m_lines[static_cast<std::size_t>(at)];
        written.end = line.end.isEmpty() ? m_lineEnd : line.end;
        written.section = line.section;
        line = std::move(written);
        return;
    }
    int header = sectionHeader(section);
    if (header < 0) {
        const QString heading = QLatin1Char('[') + section + QLatin1Char(']');
        m_lines.push_back({encodeKeepingBytes(heading), m_lineEnd, heading, section, QString(), true});
        header = static_cast<int>(m_lines.size()) - 1;
    }
    // After the section's last line that is not blank.
    const QString sectionName = m_lines[static_cast<std::size_t>(header)].section;
    std::size_t insertAt = static_cast<std::size_t>(header) + 1;
    for (std::size_t i = insertAt; i < m_lines.size(); ++i) {
        if (m_lines[i].heading)
            break;
        if (!m_lines[i].text.trimmed().isEmpty())
            insertAt = i + 1;
    }
    written.section = sectionName;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(written));
}

QStringList IniFile::keys(const QString& section) const {
    QStringList keys;
    for (const Line& line : m_lines) {
        if (!line.key.isEmpty() && line.section.compare(section, Qt::CaseInsensitive) == 0)
            keys << line.key;
    }
    return keys;
}

bool IniFile::save(QString* error) {
    if (!saveAtomically(m_path, content())) {
        if (error)
            *error = QStringLiteral("Unable to write to ") + m_path;
        return false;
    }
    m_exists = true;
    return true;
}

QString settingsPath() {
    return systemFilePath(SettingsFileName);
}

namespace {

bool readTruth(const IniFile& ini, const QString& key, bool fallback) {
    if (!ini.hasKey(OptionsSection, key))
        return fallback;
    return ini.readString(OptionsSection, key, QString()) == QLatin1String("true");
}

QString truthText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A decimal whole number with an optional sign; nullopt for any other text.
// Numbers too large for an int come back as the int's limit of their sign.
std::optional<qint64> readWholeNumber(const QString& text) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (ok)
        return value;
    return text.startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                             : std::numeric_limits<qint64>::max();
}

int readTime(const IniFile& ini, int fallback) {
    if (!ini.hasKey(OptionsSection, QStringLiteral("Time")))
        return fallback;
    const auto value = readWholeNumber(ini.readString(OptionsSection, QStringLiteral("Time"), QString()));
    // Text that is no number gives the usual interval.
    if (!value)
        return fallback;
    return static_cast<int>(std::clamp<qint64>(*value, 1, 1440));
}

int readRas(const IniFile& ini) {
    const QString text = ini.readString(OptionsSection, QStringLiteral("RAS"), QStringLiteral("0"));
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

} // namespace

bool loadOptions(Options& options, SecretStore& secrets, QString* error) {
    options = Options{};
    // A save cut short by a kill leaves its temporary; the file itself is whole.
    removeStaleSaveTemporaries(programFolder(), SettingsFileName);
    IniFile ini(settingsPath());
    ini.load();
    bool written = true;
    if (!ini.exists()) {
        ini.writeString(OptionsSection, QStringLiteral("AutoCheck"), QStringLiteral("true"));
        ini.writeString(OptionsSection, QStringLiteral("Time"), QStringLiteral("10"));
        ini.writeString(OptionsSection, QStringLiteral("PlayCheck"), QStringLiteral("false"));
        ini.writeString(OptionsSection, QStringLiteral("PopCheck"), QStringLiteral("false"));
        ini.writeString(OptionsSection, QStringLiteral("Playfile"), QString());
        ini.writeString(OptionsSection, QStringLiteral("Internet"), QStringLiteral("false"));
        ini.writeString(OptionsSection, QStringLiteral("RAS"), QStringLiteral("0"));
        written = ini.save(error);
    } else {
        options.autoCheck = readTruth(ini, QStringLiteral("AutoCheck"), true);
        options.playSound = readTruth(ini, QStringLiteral("PlayCheck"), false);
        options.useProxy = readTruth(ini, QStringLiteral("ProxyCheck"), false);
        options.checkAtStartup = readTruth(ini, QStringLiteral("StartCheck"), true);
        options.checkIntervalMinutes = readTime(ini, 10);
        options.soundFile = ini.readString(OptionsSection, QStringLiteral("Playfile"), QString());
        options.proxyHost = ini.readString(OptionsSection, QStringLiteral("Proxy"), QString());
        options.proxyPort = ini.readString(OptionsSection, QStringLiteral("Proxyport"), QString());
        options.proxyUser = ini.readString(OptionsSection, QStringLiteral("Proxyuser"), QString());
        options.proxyPassword = ini.readString(OptionsSection, QStringLiteral("Proxypasswd"), QString());
        options.dedicatedLine = readTruth(ini, QStringLiteral("Internet"), false);
        options.dialUpEntry = readRas(ini);
        options.loopSound = readTruth(ini, QStringLiteral("Loopcheck"), false);
        options.stayConnected = readTruth(ini, QStringLiteral("NoHangup"), false);
        options.forceHangUp = readTruth(ini, QStringLiteral("Hangup"), false);
        options.checkOnlyWhenOnline = readTruth(ini, QStringLiteral("CheckOnline"), false);
        options.doubleClickChecks = readTruth(ini, QStringLiteral("DbClickCheck"), false);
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
    auto put = [&](const char* key, const QString& value) {
        ini.writeString(OptionsSection, QString::fromLatin1(key), value);
    };

    // "Proxypasswd" is emptied only once the secret store holds the password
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

    put("AutoCheck", truthText(options.autoCheck));
    put("PlayCheck", truthText(options.playSound));
    put("ProxyCheck", truthText(options.useProxy));
    put("StartCheck", truthText(options.checkAtStartup));
    put("Internet", truthText(options.dedicatedLine));
    put("Time", QString::number(options.checkIntervalMinutes));
    put("Playfile", options.soundFile);
    put("Proxy", options.proxyHost);
    put("Proxyport", options.proxyPort);
    put("Proxyuser", options.proxyUser);
    if (movedOut || !ini.hasKey(OptionsSection, QStringLiteral("Proxypasswd")))
        put("Proxypasswd", QString());
    put("RAS", QString::number(options.dialUpEntry));
    put("Loopcheck", truthText(options.loopSound));
    put("NoHangup", truthText(options.stayConnected));
    put("Hangup", truthText(options.forceHangUp));
    put("CheckOnline", truthText(options.checkOnlyWhenOnline));
    put("DbClickCheck", truthText(options.doubleClickChecks));

    if (!ini.save(error))
        return false;
    if (!stored) {
        if (error)
            *error = QStringLiteral("Unable to store the proxy password in the secret store");
        return false;
    }
    return true;
}
