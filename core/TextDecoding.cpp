// SPDX-License-Identifier: MIT
#include "core/TextDecoding.h"

#include "core/KeptBytes.h"

namespace {

// The characters of 0x80..0x9F; the rest of the code page is Latin-1.
constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QString decodeWindows1252(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<uchar>(c);
        *out++ = QChar(b >= 0x80 && b <= 0x9F ? HighControls[b - 0x80] : char16_t(b));
    }
    return text;
}

QByteArray encodeWindows1252(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        char byte = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            byte = static_cast<char>(u);
        } else {
            for (int i = 0; i < 32; ++i) {
                if (HighControls[i] == u) {
                    byte = static_cast<char>(0x80 + i);
                    break;
                }
            }
        }
        bytes.append(byte);
    }
    return bytes;
}

QString decodeAnswerLine(QByteArrayView line) {
    const QByteArray bytes = line.toByteArray();
    QString text = decodeKeepingBytes(bytes);
    // A kept byte is a byte of no valid sequence: the line is not UTF-8.
    if (!holdsKeptBytes(text))
        return text;
    return decodeWindows1252(line);
}

QString readableText(QStringView piece, QStringView line) {
    if (!holdsKeptBytes(line))
        return piece.toString();
    return decodeWindows1252(encodeKeepingBytes(piece));
}
