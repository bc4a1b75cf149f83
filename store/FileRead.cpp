// SPDX-License-Identifier: MIT
#include "store/FileRead.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<QByteArray> failWith(FileReadFailure* failure, const QString& reason, bool missing = false) {
    if (failure) {
        failure->missing = missing;
        failure->reason = reason;
    }
    return std::nullopt;
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

constexpr qint64 Megabyte = qint64(1024) * 1024;

QString sizeText(qint64 bytes) {
    return bytes % Megabyte == 0 ? QStringLiteral("%1 MB").arg(bytes / Megabyte)
                                 : QStringLiteral("%1 bytes").arg(bytes);
}

// Closes the descriptor on every way out.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, FileReadFailure* failure) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; the type
    // is then checked on what was opened, not on the name.
    Descriptor file;
    file.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0) {
        const int error = errno;
        return failWith(failure, systemReason(error), error == ENOENT || error == ENOTDIR);
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        return failWith(failure, systemReason(errno));
    if (!S_ISREG(info.st_mode))
        return failWith(failure, QStringLiteral("not a regular file"));
    if (info.st_size > maxBytes)
        return failWith(failure, QStringLiteral("the file is larger than %1").arg(sizeText(maxBytes)));

    // The size can change while it is read: never more than the bound is kept.
    QByteArray content;
    content.resize(static_cast<qsizetype>(info.st_size));
    qint64 have = 0;
    for (;;) {
        if (have == content.size()) {
            if (have > maxBytes)
                return failWith(failure,
                                QStringLiteral("the file is larger than %1").arg(sizeText(maxBytes)));
            content.resize(static_cast<qsizetype>(std::min<qint64>(have + 65536, maxBytes + 1)));
        }
        const ssize_t got =
            ::read(file.fd, content.data() + have, static_cast<size_t>(content.size() - have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failWith(failure, systemReason(errno));
        if (got == 0)
            break;
        have += got;
    }
    if (have > maxBytes)
        return failWith(failure, QStringLiteral("the file is larger than %1").arg(sizeText(maxBytes)));
    content.truncate(static_cast<qsizetype>(have));
    return content;
}
