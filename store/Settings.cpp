// SPDX-License-Identifier: MIT
#include "Settings.h"

#include "Config.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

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
    const QString text = QString::fromUtf8(file.readAll());
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QString section;
    for (QString& raw : lines) {
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        Line line;
        line.text = raw;
        const QString trimmed = raw.trimmed();
        if (isSectionLine(trimmed)) {
            section = trimmed.mid(1, trimmed.size() - 2).trimmed();
        } else if (!trimmed.startsWith(QLatin1Char(';'))) {
            const auto eq = raw.indexOf(QLatin1Char('='));
            if (eq > 0)
                line.key = raw.left(eq).trimmed();
        }
        line.section = section;
        m_lines.push_back(line);
    }
    return true;
}

bool IniFile::exists() const {
    return m_exists;
}

int IniFile::sectionHeader(const QString& section) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const QString trimmed = m_lines[i].text.trimmed();
        if (isSectionLine(trimmed) && m_lines[i].section.compare(section, Qt::CaseInsensitive) == 0)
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
    // A line break in a value would start a line of its own in the file.
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString text = key + QLatin1Char('=') + clean;
    const int at = findKey(section, key);
    if (at >= 0) {
        m_lines[static_cast<std::size_t>(at)].text = text;
        return;
    }
    int header = sectionHeader(section);
    if (header < 0) {
        m_lines.push_back({QLatin1Char('[') + section + QLatin1Char(']'), section, QString()});
        header = static_cast<int>(m_lines.size()) - 1;
    }
    // After the section's last line that is not blank.
    const QString sectionName = m_lines[static_cast<std::size_t>(header)].section;
    std::size_t insertAt = static_cast<std::size_t>(header) + 1;
    for (std::size_t i = insertAt; i < m_lines.size(); ++i) {
        if (isSectionLine(m_lines[i].text.trimmed()))
            break;
        if (!m_lines[i].text.trimmed().isEmpty())
            insertAt = i + 1;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), Line{text, sectionName, key});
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
    QByteArray content;
    for (const Line& line : m_lines) {
        content += line.text.toUtf8();
        content += '\n';
    }
    QSaveFile file(m_path);
    // Unbuffered, so a write cut short (disk full, size limit) shows in its count
    // instead of being committed as a shorter file.
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (ok) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ok = file.write(content) == content.size() && file.commit();
        if (!ok)
            file.cancelWriting();
    }
    if (!ok) {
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
        options.playCheck = readTruth(ini, QStringLiteral("PlayCheck"), false);
        options.proxyCheck = readTruth(ini, QStringLiteral("ProxyCheck"), false);
        options.startCheck = readTruth(ini, QStringLiteral("StartCheck"), true);
        options.time = readTime(ini, 10);
        options.playfile = ini.readString(OptionsSection, QStringLiteral("Playfile"), QString());
        options.proxy = ini.readString(OptionsSection, QStringLiteral("Proxy"), QString());
        options.proxyport = ini.readString(OptionsSection, QStringLiteral("Proxyport"), QString());
        options.proxyuser = ini.readString(OptionsSection, QStringLiteral("Proxyuser"), QString());
        options.proxypasswd = ini.readString(OptionsSection, QStringLiteral("Proxypasswd"), QString());
        options.internet = readTruth(ini, QStringLiteral("Internet"), false);
        options.ras = readRas(ini);
        options.loopcheck = readTruth(ini, QStringLiteral("Loopcheck"), false);
        options.noHangup = readTruth(ini, QStringLiteral("NoHangup"), false);
        options.hangup = readTruth(ini, QStringLiteral("Hangup"), false);
        options.checkOnline = readTruth(ini, QStringLiteral("CheckOnline"), false);
        options.dbClickCheck = readTruth(ini, QStringLiteral("DbClickCheck"), false);
        if (options.noHangup && options.hangup)
            options.noHangup = false;
    }
    options.rasSelection = options.ras;
    if (!written)
        return false;
    // A value in the file is an older plain one; it moves to the secret store at the next save.
    if (options.proxypasswd.isEmpty())
        options.proxypasswd = secrets.read(SecretStore::proxyEntry()).value_or(QString());
    return true;
}

bool saveOptions(const Options& options, SecretStore& secrets, QString* error) {
    IniFile ini(settingsPath());
    ini.load();
    auto put = [&](const char* key, const QString& value) {
        ini.writeString(OptionsSection, QString::fromLatin1(key), value);
    };
    put("AutoCheck", truthText(options.autoCheck));
    put("PlayCheck", truthText(options.playCheck));
    put("ProxyCheck", truthText(options.proxyCheck));
    put("StartCheck", truthText(options.startCheck));
    put("Internet", truthText(options.internet));
    put("Time", QString::number(options.time));
    put("Playfile", options.playfile);
    put("Proxy", options.proxy);
    put("Proxyport", options.proxyport);
    put("Proxyuser", options.proxyuser);
    put("Proxypasswd", QString());
    put("RAS", QString::number(options.ras));
    put("Loopcheck", truthText(options.loopcheck));
    put("NoHangup", truthText(options.noHangup));
    put("Hangup", truthText(options.hangup));
    put("CheckOnline", truthText(options.checkOnline));
    put("DbClickCheck", truthText(options.dbClickCheck));

    // The key stays empty even when the secret store cannot keep the password:
    // it is never written in the clear.
    const QString entry = SecretStore::proxyEntry();
    const bool kept = options.proxypasswd.isEmpty()
                          ? secrets.remove(entry)
                          : secrets.writeWithLogin(entry, options.proxypasswd, options.proxyuser);
    if (!ini.save(error))
        return false;
    if (!kept) {
        if (error)
            *error = QStringLiteral("Unable to store the proxy password in the secret store");
        return false;
    }
    return true;
}
