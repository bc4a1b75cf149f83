// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The largest table or settings file the program reads. Both are a few
// kilobytes when the program wrote them; anything near this is not one of its
// files, and reading it whole would cost its size in memory.
inline constexpr qint64 MaxStoredFileBytes = qint64(64) * 1024 * 1024;

struct FileReadFailure {
    bool missing = false; // no file of that name (a dangling link, or no such folder)
    QString reason;       // for a message, in plain words
};

// The whole content of a regular file (a link is followed) of at most maxBytes.
// Opening never waits: a FIFO, a device or a folder is refused unread, as is
// a file larger than maxBytes, before any of it is read.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes,
                                          FileReadFailure* failure = nullptr);
