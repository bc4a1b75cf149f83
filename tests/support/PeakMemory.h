// SPDX-License-Identifier: MIT
#pragma once

// The process's peak resident memory (VmHWM), and a way to start measuring it
// afresh (Linux: writing "5" to /proc/self/clear_refs).

#include <QByteArray>
#include <QFile>

#include <malloc.h>

namespace PeakMemory {

// Sanitizer builds keep freed memory in quarantine and shadow every byte:
// their figures say nothing about the program's own.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool meaningful = false;
#else
inline constexpr bool meaningful = true;
#endif

// False when the kernel refused (a peak can then only be read, not reset).
// Free heap memory is handed back first, so it is not counted as the start.
inline bool reset() {
    ::malloc_trim(0);
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

// Bytes; -1 when unknown.
inline qint64 peakBytes() {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace PeakMemory
