// SPDX-License-Identifier: MIT
#include "core/KeptBytes.h"

#include <QStringDecoder>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns raw bytes into text and back while keeping the bytes that are not UTF-8. Decoding collects
// runs of ASCII and valid sequences, converts each run at once, and between runs adds KeptBase
// plus the byte for a byte that fits no sequence. Encoding walks the text the same way, with
// isKeptByte finding the places where a run ends. Opening a file goes through the encoder, so the
// system gets the name as bytes.
constexpr char16_t KeptBase = 0xDC00;

bool isContinuation(uchar b) {
    return (b & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at bytes[at], 0 when there is none.
qsizetype validSequence(const QByteArray& bytes, qsizetype at) {
    const auto b0 = static_cast<uchar>(bytes[at]);
    const qsizetype left = bytes.size() - at;
    auto byte = [&](qsizetype i) { return static_cast<uchar>(bytes[at + i]); };
    // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2. The size
    // test comes first and keeps byte(1) inside the array.
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return left >= 2 && isContinuation(byte(1)) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3 || !isContinuation(byte(1)) || !isContinuation(byte(2)))
            return 0;
        if (b0 == 0xE0 && byte(1) < 0xA0) // overlong
            return 0;
        if (b0 == 0xED && byte(1) >= 0xA0) // a surrogate
            return 0;
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4 || !isContinuation(byte(1)) || !isContinuation(byte(2)) || !isContinuation(byte(3)))
            return 0;
        if (b0 == 0xF0 && byte(1) < 0x90) // overlong
            return 0;
        if (b0 == 0xF4 && byte(1) >= 0x90) // past U+10FFFF
            return 0;
        return 4;
    }
    return 0;
}

// A low surrogate of U+DC80..U+DCFF that ends no pair stands for one kept byte.
bool isKeptByte(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    return c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !text[i - 1].isHighSurrogate());
}
} // namespace

QString decodeKeepingBytes(const QByteArray& bytes) {
    // Valid UTF-8, by far the most common, decodes at the decoder's speed; the
    // decoder refuses what validSequence refuses (overlong forms, surrogates,
    // code points past U+10FFFF). A byte order mark is a character like any
    // other, at the start of the bytes or of a run between kept bytes: the
    // decoder would drop it.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString decoded = utf8.decode(bytes);
    if (!utf8.hasError())
        return decoded;
    QString text;
    text.reserve(bytes.size());
    qsizetype runStart = 0;
    qsizetype at = 0;
    auto flush = [&](qsizetype end) {
        if (end > runStart)
            text += utf8.decode(QByteArrayView(bytes.constData() + runStart, end - runStart));
    };
    while (at < bytes.size()) {
        const auto b = static_cast<uchar>(bytes[at]);
        if (b < 0x80) {
            ++at;
            continue;
        }
        const qsizetype length = validSequence(bytes, at);
        if (length > 0) {
            at += length;
            continue;
        }
        flush(at);
        text += QChar(char16_t(KeptBase + b));
        runStart = ++at;
    }
    flush(at);
    return text;
}

QByteArray encodeKeepingBytes(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype runStart = 0;
    auto flush = [&](qsizetype end) {
        if (end > runStart)
            bytes += text.mid(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isKeptByte(text, i))
            continue;
        flush(i);
        bytes += static_cast<char>(text[i].unicode() - KeptBase);
        runStart = i + 1;
    }
    flush(text.size());
    return bytes;
}

bool holdsKeptBytes(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isKeptByte(text, i))
            return true;
    }
    return false;
}

int openKeepingBytes(const QString& path) {
    // Without waiting: opening a FIFO with no writer, or a device, would
    // otherwise block until someone else acts.
    const int fd = ::open(encodeKeepingBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    // Reads of a regular file never wait on O_NONBLOCK, but the descriptor is
    // handed on: it reads as any other from here.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}
