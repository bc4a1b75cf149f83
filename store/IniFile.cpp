// SPDX-License-Identifier: MIT
#include "store/IniFile.h"

#include "core/KeptBytes.h"
#include "store/AtomicSave.h"
#include "store/FileRead.h"

namespace {

constexpr qsizetype MaxValueLength = 1023;

bool isSectionLine(const QString& trimmed) {
    return trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

bool IniFile::load() {
    m_lines.clear();
    m_unread.clear();
    FileReadFailure failure;
    const std::optional<QByteArray> content = readRegularFile(m_path, MaxStoredFileBytes, &failure);
    m_exists = !failure.missing;
    if (!content) {
        if (m_exists)
            m_unread = failure.reason;
        return false;
    }
    parse(*content);
    return true;
}

QString IniFile::unreadReason() const {
    return m_unread;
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
    // A file that is there but was not read would lose everything it holds.
    if (!m_unread.isEmpty()) {
        if (error)
            *error =
                QStringLiteral("Unable to write to %1: it could not be read (%2), so it is left as it is")
                    .arg(m_path, m_unread);
        return false;
    }
    if (!saveAtomically(m_path, content())) {
        if (error)
            *error = QStringLiteral("Unable to write to ") + m_path;
        return false;
    }
    m_exists = true;
    return true;
}
