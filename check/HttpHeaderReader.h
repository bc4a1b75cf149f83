// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// Incremental reader of an HTTP/1.x response header. Feed it bytes as they
// arrive; it reports one event at a time and tells how many bytes it used.
class HttpHeaderReader {
public:
    static constexpr qsizetype MaxLineLength = 8192;
    // The whole header (status line, header lines, their line ends and the
    // empty line that ends it) may hold at most this many bytes.
    static constexpr qsizetype MaxHeaderBytes = qsizetype{64} * 1024;

    enum class Event {
        NeedMore,   // all given bytes used, no complete line yet
        StatusLine, // status and reason hold the status line
        HeaderLine, // name (lower case) and value hold one header line
        HeaderEnd,  // the header is over; bodyStart holds bytes that belong to the body
        Error       // errorText says why; the response is unusable
    };

    // Reads from data until one event is complete. consumed receives the
    // number of bytes used; bytes after them are for the next call (or the body).
    Event feed(const char* data, qsizetype length, qsizetype& consumed);

    void reset();
    bool done() const { return m_done; }

    int status = 0;
    QString reason; // as text: UTF-8 where valid, else Windows-1252
    QString name;
    // A location keeps its bytes (core/KeptBytes.h); other values hold one
    // Latin-1 character per byte.
    QString value;
    QByteArray bodyStart;
    QString errorText;
    // Whether the error is the header's own size bound (not a malformed line).
    bool headerTooLarge = false;

private:
    Event takeLine(QByteArray line, QByteArray raw);

    QByteArray m_line;
    qsizetype m_headerBytes = 0; // bytes of the complete lines read so far
    bool m_firstLine = true;
    bool m_done = false;
};
