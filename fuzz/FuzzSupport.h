// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What every fuzz target shares: one application object for the process (the
// program's folder and file helpers ask it for the program's path) and a
// private folder for the files a target writes.
namespace fuzz {

inline void startApplication(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
}

// The folder for the files a target writes: ORLNTF_FUZZ_SCRATCH when set (the
// run script makes one in memory and removes it afterwards, even when a
// finding ends the target), else a temporary folder of its own. In memory
// matters: a target writes a file per input, and a disk's syncs slow it down a
// hundredfold.
inline const QString& scratchFolder() {
    static const QString given = qEnvironmentVariable("ORLNTF_FUZZ_SCRATCH");
    if (!given.isEmpty())
        return given;
    static const QTemporaryDir dir(
        (QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
        QStringLiteral("/orlntf-fuzz-XXXXXX"));
    if (!dir.isValid()) {
        std::fputs("fuzz: no temporary folder\n", stderr);
        std::abort();
    }
    static const QString path = dir.path();
    return path;
}

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Stops the run with a message: the input broke a rule that must hold for any input.
[[noreturn]] inline void broken(const char* what, const QString& detail = QString()) {
    std::fprintf(stderr, "fuzz: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

// A file's whole bytes, written or read back; the run stops when that fails.
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        broken("cannot write", path);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        broken("cannot read", path);
    return file.readAll();
}

} // namespace fuzz
