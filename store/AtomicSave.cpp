// SPDX-License-Identifier: MIT
#include "store/AtomicSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both the save and the cleanup build on this mark, so leftovers made under a different mark would
// no longer be found.
const QString TemporaryMark = QStringLiteral(".orlntf-save.");

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool writeAll(int fd, const QByteArray& content) {
    const char* data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 sets no errno, so one is set here for the caller to report.
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

} // namespace

// On false the file at path still has its old content; reason may be null and is written only on
// failure.
bool saveAtomically(const QString& path, const QByteArray& content, QString* reason) {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    // The temporary sits beside the target because rename cannot cross file systems. For "a.ini"
    // the template is ".a.ini.orlntf-save.XXXXXX", and mkostemp overwrites the six X's in place.
    QByteArray tempName = QFile::encodeName(folder + QLatin1String("/.") + target.fileName() + TemporaryMark +
                                            QLatin1String("XXXXXX"));
    // mkstemp creates the file with mode 0600.
    const int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0) {
        if (reason)
            *reason = systemError(errno);
        return false;
    }
    // The content is synced before the rename, so that after a crash the name does not lead to
    // unwritten data.
    bool ok = writeAll(fd, content) && ::fsync(fd) == 0;
    // Kept at once, since close and unlink can change errno; the first failure is the one
    // reported.
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(tempName.constData());
        if (reason)
            *reason = systemError(error);
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so a failure here does not change the result.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// A temporary still being written matches too, so this must not run during a save of the same
// file.
int removeStaleSaveTemporaries(const QString& folder, const QString& fileName) {
    const QRegularExpression ours(QLatin1String("^\\.") + QRegularExpression::escape(fileName) +
                                      QRegularExpression::escape(TemporaryMark) +
                                      QLatin1String("[A-Za-z0-9]{6}$"),
                                  QRegularExpression::CaseInsensitiveOption);
    const QDir dir(folder);
    int removed = 0;
    // The temporaries start with a dot, so without Hidden none would be listed.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!ours.match(name).hasMatch())
            continue;
        const QByteArray local = QFile::encodeName(dir.filePath(name));
        struct stat info {};
        // Only a plain file of this user: never follow or remove anything else.
        if (::lstat(local.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if (::unlink(local.constData()) == 0)
            ++removed;
    }
    return removed;
}
