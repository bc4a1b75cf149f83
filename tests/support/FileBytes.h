// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTest>

// A file's bytes, empty when it cannot be read.
inline QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Writes the bytes as the whole file, making its folder first; fails the
// running test when it cannot.
inline void writeAll(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// What can be seen of a refused file without changing it: the names in its
// folder, where it links to, its size and its first bytes (up to headBytes;
// none for anything but a regular file, which may be a FIFO or a device).
inline QStringList fileSnapshot(const QString& folder, const QString& path, qint64 headBytes) {
    const QFileInfo info(path);
    QFile file(path);
    QByteArray head;
    if (info.isFile() && file.open(QIODevice::ReadOnly))
        head = file.read(headBytes);
    return QStringList{QDir(folder)
                           .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
                           .join('/'),
                       info.symLinkTarget(), QString::number(info.isFile() ? info.size() : -1),
                       QString::fromLatin1(head.toHex())};
}
