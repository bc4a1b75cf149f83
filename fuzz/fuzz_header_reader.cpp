// SPDX-License-Identifier: MIT
// The response header reader, fed the same bytes three ways: in one piece, one
// byte at a time and in pieces of varying size. All three must read the same
// events and leave the same bytes for the body; no call may stall.
#include "check/HttpHeaderReader.h"
#include "fuzz/FuzzSupport.h"

#include <QStringList>

#include <vector>

namespace {

struct Transcript {
    QStringList events;
    QByteArray body;
    bool operator==(const Transcript&) const = default;
};

Transcript readInPieces(const QByteArray& input, const std::vector<qsizetype>& pieces) {
    HttpHeaderReader reader;
    Transcript out;
    bool stopped = false; // header over or broken: the rest is the body or nothing
    qsizetype at = 0;
    for (const qsizetype piece : pieces) {
        const char* data = input.constData() + at;
        qsizetype left = piece;
        at += piece;
        if (stopped) {
            if (reader.done())
                out.body.append(data, left);
            continue;
        }
        while (left > 0) {
            qsizetype used = -1;
            const HttpHeaderReader::Event event = reader.feed(data, left, used);
            if (used < 0 || used > left)
                fuzz::broken("consumed outside the given bytes");
            data += used;
            left -= used;
            if (event == HttpHeaderReader::Event::NeedMore) {
                if (left != 0)
                    fuzz::broken("NeedMore with bytes left");
                break;
            }
            if (used == 0)
                fuzz::broken("an event that used no byte");
            switch (event) {
            case HttpHeaderReader::Event::StatusLine:
                out.events << QStringLiteral("status %1 %2").arg(reader.status).arg(reader.reason);
                break;
            case HttpHeaderReader::Event::HeaderLine:
                out.events << QStringLiteral("line %1: %2").arg(reader.name, reader.value);
                break;
            case HttpHeaderReader::Event::HeaderEnd:
                out.events << QStringLiteral("end");
                out.body = reader.bodyStart;
                out.body.append(data, left);
                stopped = true;
                break;
            case HttpHeaderReader::Event::Error:
                if (reader.errorText.isEmpty())
                    fuzz::broken("an error without a reason");
                out.events << QStringLiteral("error ") + reader.errorText;
                stopped = true;
                break;
            case HttpHeaderReader::Event::NeedMore:
                break;
            }
            if (stopped)
                break;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the sizes of the varying pieces; the rest is the answer.
    const unsigned seed = data[0];
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    const qsizetype length = input.size();

    const Transcript whole = readInPieces(input, {length});

    std::vector<qsizetype> bytewise(static_cast<std::size_t>(length), 1);
    if (readInPieces(input, bytewise) != whole)
        fuzz::broken("one byte at a time reads differently");

    std::vector<qsizetype> varying;
    unsigned state = seed * 2654435761U + 1;
    for (qsizetype at = 0; at < length;) {
        state = state * 1103515245U + 12345U;
        const qsizetype piece = std::min<qsizetype>(length - at, 1 + (state >> 16) % (seed % 64 + 1));
        varying.push_back(piece);
        at += piece;
    }
    if (readInPieces(input, varying) != whole)
        fuzz::broken("pieces read differently");
    return 0;
}
