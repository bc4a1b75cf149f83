// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// An INI file of one or more sections: section and key names match without
// letter case; values are read trimmed, up to 1023 characters; writing a key
// replaces its value where it stands or adds it at the end of its section.
// The whole file is written at once and replaced atomically, readable by the
// user only.
//
// The file keeps its bytes: every line that was not written to, and every line
// whose key was written with the value it already had, goes back exactly as it
// was read, line ends included. Bytes that are not valid UTF-8 read as kept
// bytes (KeptBytes.h) and write back unchanged; new values are UTF-8.
class IniFile {
public:
    explicit IniFile(QString path);
    // False when the file does not exist or cannot be read. Only a regular file
    // of at most 64 MB is read; one that is there but was not read is never
    // replaced by save().
    bool load();
    // Why the file that is there was not read; empty when it was, or is missing.
    QString unreadReason() const;
    // Takes the lines from these bytes as if read from the file.
    void parse(const QByteArray& content);
    // The bytes that save() writes.
    QByteArray content() const;
    bool exists() const;
    QString readString(const QString& section, const QString& key, const QString& fallback) const;
    bool hasKey(const QString& section, const QString& key) const;
    void writeString(const QString& section, const QString& key, const QString& value);
    bool save(QString* error = nullptr); // atomic replace; the old file stays on failure
    QStringList keys(const QString& section) const;

private:
    struct Line {
        QByteArray raw;       // the line as read or written, without its end
        QByteArray end;       // "\n", "\r\n", or empty for a last line without one
        QString text;         // raw, decoded keeping its bytes
        QString section;      // the section it belongs to, as written; empty before the first
        QString key;          // empty for anything but a key line
        bool heading = false; // a "[section]" line
    };
    int findKey(const QString& section, const QString& key) const;
    int sectionHeader(const QString& section) const;

    QString m_path;
    bool m_exists = false;
    QString m_unread;
    QByteArray m_lineEnd = "\n"; // for new lines: the file's own
    std::vector<Line> m_lines;
};
