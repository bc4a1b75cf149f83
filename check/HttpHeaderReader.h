// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// Incremental reader of an HTTP/1.x response header. Feed it bytes as they
// arrive; it reports one event at a time and tells how many bytes it used.
class HttpHeaderReader {
public:
    static constexpr qsizetype MaxLineLength = 8192;

    enum class Event {
        NeedMore,   // all given bytes used, no complete line yet
        StatusLine, // Status and Reason hold the status line
        HeaderLine, // Name (lower case) and Value hold one header line
        HeaderEnd,  // the header is over; BodyStart holds bytes that belong to the body
        Error       // ErrorText says why; the response is unusable
    };

    // Reads from data until one event is complete. consumed receives the
    // number of bytes used; bytes after them are for the next call (or the body).
    Event Feed(const char* data, qsizetype length, qsizetype& consumed);

    void Reset();
    bool Done() const { return m_done; }

    int Status = 0;
    QString Reason;
    QString Name;
    QString Value;
    QByteArray BodyStart;
    QString ErrorText;

private:
    Event takeLine(QByteArray line, QByteArray raw);

    QByteArray m_line;
    bool m_done = false;
};
