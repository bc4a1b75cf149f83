// SPDX-License-Identifier: MIT
#include "check/HttpHeaderReader.h"

#include "core/KeptBytes.h"
#include "core/TextDecoding.h"

#include <cstring>

void HttpHeaderReader::reset() {
    *this = HttpHeaderReader();
}

HttpHeaderReader::Event HttpHeaderReader::feed(const char* data, qsizetype length, qsizetype& consumed) {
    consumed = 0;
    if (m_done)
        return Event::HeaderEnd;
    while (consumed < length) {
        const char* start = data + consumed;
        const auto* lf =
            static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(length - consumed)));
        if (!lf) {
            m_line.append(start, length - consumed);
            consumed = length;
            // A line end may still follow a trailing CR; anything longer is over the limit.
            qsizetype content = m_line.size();
            if (content > 0 && m_line.back() == '\r')
                --content;
            if (content > MaxLineLength) {
                errorText = QStringLiteral("HTTP line too long");
                return Event::Error;
            }
            return Event::NeedMore;
        }
        const qsizetype used = lf - start + 1;
        m_line.append(start, used);
        consumed += used;
        QByteArray raw = std::move(m_line);
        m_line.clear();
        QByteArray line = raw.left(raw.size() - 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > MaxLineLength) {
            errorText = QStringLiteral("HTTP line too long");
            return Event::Error;
        }
        return takeLine(std::move(line), std::move(raw));
    }
    return Event::NeedMore;
}

HttpHeaderReader::Event HttpHeaderReader::takeLine(QByteArray line, QByteArray raw) {
    const bool first = m_firstLine;
    m_firstLine = false;
    // Some servers start the page without ending the header first: that line
    // is the body's, and does not count towards the header.
    if (!line.isEmpty() && line.left(6).compare("<HTML>", Qt::CaseInsensitive) == 0) {
        m_done = true;
        bodyStart = std::move(raw);
        return Event::HeaderEnd;
    }
    m_headerBytes += raw.size();
    if (m_headerBytes > MaxHeaderBytes) {
        errorText = QStringLiteral("response header too large");
        headerTooLarge = true;
        return Event::Error;
    }
    if (line.isEmpty()) {
        m_done = true;
        return Event::HeaderEnd;
    }
    const bool statusLine = line.startsWith("HTTP/1.0") || line.startsWith("HTTP/1.1");
    // An answer that does not begin with a status line is not an HTTP answer.
    if (first && !statusLine) {
        errorText = QStringLiteral("invalid status line");
        return Event::Error;
    }
    if (statusLine) {
        // "HTTP/1.x NNN reason": the status is the 10th to 12th character.
        const QByteArray code = line.mid(9, 3);
        bool ok = code.size() == 3;
        for (const char c : code)
            ok = ok && c >= '0' && c <= '9';
        if (!ok) {
            errorText = QStringLiteral("invalid status line");
            return Event::Error;
        }
        status = code.toInt();
        reason = decodeAnswerLine(line.mid(13));
        return Event::StatusLine;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon < 0) {
        name.clear();
        value.clear();
        return Event::HeaderLine;
    }
    name = QString::fromLatin1(line.left(colon)).toLower();
    // One blank after the colon is taken for granted.
    const QByteArray bytes = line.mid(colon + 2);
    if (name == QLatin1String("location")) {
        // An address goes out again: valid UTF-8 decodes, any other byte is
        // kept as it came, so that it is sent as that byte.
        value = decodeKeepingBytes(bytes);
    } else {
        // One character per byte: a cookie goes back out as the same bytes.
        value = QString::fromLatin1(bytes);
    }
    return Event::HeaderLine;
}
