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

bool IniFile::Load() {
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
        line.Text = raw;
        const QString trimmed = raw.trimmed();
        if (isSectionLine(trimmed)) {
            section = trimmed.mid(1, trimmed.size() - 2).trimmed();
        } else if (!trimmed.startsWith(QLatin1Char(';'))) {
            const auto eq = raw.indexOf(QLatin1Char('='));
            if (eq > 0)
                line.Key = raw.left(eq).trimmed();
        }
        line.Section = section;
        m_lines.push_back(line);
    }
    return true;
}

bool IniFile::Exists() const {
    return m_exists;
}

int IniFile::sectionHeader(const QString& section) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const QString trimmed = m_lines[i].Text.trimmed();
        if (isSectionLine(trimmed) && m_lines[i].Section.compare(section, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int IniFile::findKey(const QString& section, const QString& key) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (!line.Key.isEmpty() && line.Section.compare(section, Qt::CaseInsensitive) == 0 &&
            line.Key.compare(key, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& fallback) const {
    const int at = findKey(section, key);
    if (at < 0)
        return fallback;
    const QString& text = m_lines[static_cast<std::size_t>(at)].Text;
    return text.mid(text.indexOf(QLatin1Char('=')) + 1).trimmed().left(MaxValueLength);
}

bool IniFile::HasKey(const QString& section, const QString& key) const {
    return findKey(section, key) >= 0;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    // A line break in a value would start a line of its own in the file.
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString text = key + QLatin1Char('=') + clean;
    const int at = findKey(section, key);
    if (at >= 0) {
        m_lines[static_cast<std::size_t>(at)].Text = text;
        return;
    }
    int header = sectionHeader(section);
    if (header < 0) {
        m_lines.push_back({QLatin1Char('[') + section + QLatin1Char(']'), section, QString()});
        header = static_cast<int>(m_lines.size()) - 1;
    }
    // After the section's last line that is not blank.
    const QString sectionName = m_lines[static_cast<std::size_t>(header)].Section;
    std::size_t insertAt = static_cast<std::size_t>(header) + 1;
    for (std::size_t i = insertAt; i < m_lines.size(); ++i) {
        if (isSectionLine(m_lines[i].Text.trimmed()))
            break;
        if (!m_lines[i].Text.trimmed().isEmpty())
            insertAt = i + 1;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), Line{text, sectionName, key});
}

QStringList IniFile::Keys(const QString& section) const {
    QStringList keys;
    for (const Line& line : m_lines) {
        if (!line.Key.isEmpty() && line.Section.compare(section, Qt::CaseInsensitive) == 0)
            keys << line.Key;
    }
    return keys;
}

bool IniFile::Save(QString* error) {
    QByteArray content;
    for (const Line& line : m_lines) {
        content += line.Text.toUtf8();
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

QString SettingsPath() {
    return SystemFilePath(SettingsFileName);
}

namespace {

bool readTruth(const IniFile& ini, const QString& key, bool fallback) {
    if (!ini.HasKey(OptionsSection, key))
        return fallback;
    return ini.ReadString(OptionsSection, key, QString()) == QLatin1String("true");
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
    if (!ini.HasKey(OptionsSection, QStringLiteral("Time")))
        return fallback;
    const auto value = readWholeNumber(ini.ReadString(OptionsSection, QStringLiteral("Time"), QString()));
    // Text that is no number gives the usual interval.
    if (!value)
        return fallback;
    return static_cast<int>(std::clamp<qint64>(*value, 1, 1440));
}

int readRas(const IniFile& ini) {
    const QString text = ini.ReadString(OptionsSection, QStringLiteral("RAS"), QStringLiteral("0"));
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

bool LoadOptions(Options& options, SecretStore& secrets, QString* error) {
    options = Options{};
    IniFile ini(SettingsPath());
    ini.Load();
    bool written = true;
    if (!ini.Exists()) {
        ini.WriteString(OptionsSection, QStringLiteral("AutoCheck"), QStringLiteral("true"));
        ini.WriteString(OptionsSection, QStringLiteral("Time"), QStringLiteral("10"));
        ini.WriteString(OptionsSection, QStringLiteral("PlayCheck"), QStringLiteral("false"));
        ini.WriteString(OptionsSection, QStringLiteral("PopCheck"), QStringLiteral("false"));
        ini.WriteString(OptionsSection, QStringLiteral("Playfile"), QString());
        ini.WriteString(OptionsSection, QStringLiteral("Internet"), QStringLiteral("false"));
        ini.WriteString(OptionsSection, QStringLiteral("RAS"), QStringLiteral("0"));
        written = ini.Save(error);
    } else {
        options.AutoCheck = readTruth(ini, QStringLiteral("AutoCheck"), true);
        options.PlayCheck = readTruth(ini, QStringLiteral("PlayCheck"), false);
        options.ProxyCheck = readTruth(ini, QStringLiteral("ProxyCheck"), false);
        options.StartCheck = readTruth(ini, QStringLiteral("StartCheck"), true);
        options.Time = readTime(ini, 10);
        options.Playfile = ini.ReadString(OptionsSection, QStringLiteral("Playfile"), QString());
        options.Proxy = ini.ReadString(OptionsSection, QStringLiteral("Proxy"), QString());
        options.Proxyport = ini.ReadString(OptionsSection, QStringLiteral("Proxyport"), QString());
        options.Proxyuser = ini.ReadString(OptionsSection, QStringLiteral("Proxyuser"), QString());
        options.Proxypasswd = ini.ReadString(OptionsSection, QStringLiteral("Proxypasswd"), QString());
        options.Internet = readTruth(ini, QStringLiteral("Internet"), false);
        options.RAS = readRas(ini);
        options.Loopcheck = readTruth(ini, QStringLiteral("Loopcheck"), false);
        options.NoHangup = readTruth(ini, QStringLiteral("NoHangup"), false);
        options.Hangup = readTruth(ini, QStringLiteral("Hangup"), false);
        options.CheckOnline = readTruth(ini, QStringLiteral("CheckOnline"), false);
        options.DbClickCheck = readTruth(ini, QStringLiteral("DbClickCheck"), false);
        if (options.NoHangup && options.Hangup)
            options.NoHangup = false;
    }
    options.RASSelection = options.RAS;
    if (!written)
        return false;
    // A value in the file is an older plain one; it moves to the secret store at the next save.
    if (options.Proxypasswd.isEmpty())
        options.Proxypasswd = secrets.Read(SecretStore::ProxyEntry()).value_or(QString());
    return true;
}

bool SaveOptions(const Options& options, SecretStore& secrets, QString* error) {
    IniFile ini(SettingsPath());
    ini.Load();
    auto put = [&](const char* key, const QString& value) {
        ini.WriteString(OptionsSection, QString::fromLatin1(key), value);
    };
    put("AutoCheck", truthText(options.AutoCheck));
    put("PlayCheck", truthText(options.PlayCheck));
    put("ProxyCheck", truthText(options.ProxyCheck));
    put("StartCheck", truthText(options.StartCheck));
    put("Internet", truthText(options.Internet));
    put("Time", QString::number(options.Time));
    put("Playfile", options.Playfile);
    put("Proxy", options.Proxy);
    put("Proxyport", options.Proxyport);
    put("Proxyuser", options.Proxyuser);
    put("Proxypasswd", QString());
    put("RAS", QString::number(options.RAS));
    put("Loopcheck", truthText(options.Loopcheck));
    put("NoHangup", truthText(options.NoHangup));
    put("Hangup", truthText(options.Hangup));
    put("CheckOnline", truthText(options.CheckOnline));
    put("DbClickCheck", truthText(options.DbClickCheck));

    // The key stays empty even when the secret store cannot keep the password:
    // it is never written in the clear.
    const QString entry = SecretStore::ProxyEntry();
    const bool kept =
        options.Proxypasswd.isEmpty() ? secrets.Remove(entry) : secrets.Write(entry, options.Proxypasswd);
    if (!ini.Save(error))
        return false;
    if (!kept) {
        if (error)
            *error = QStringLiteral("Unable to store the proxy password in the secret store");
        return false;
    }
    return true;
}
