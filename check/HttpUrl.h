// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// An http or https address taken apart: host, port (as written; "80", or
// "443" for https, when none) and path with query ("/" when none).
struct SplitHttpUrl {
    QString host;
    QString port = QStringLiteral("80");
    bool portNamed = false;
    QString path = QStringLiteral("/");
    // Spoken over TLS: the address named https://, or the host is known to speak it.
    bool secure = false;

    // The host, with ":" and the port when the address named one.
    QString hostKey() const;
    // "http://" (or "https://" when secure) + hostKey() + path.
    QString absoluteUrl() const;
};

SplitHttpUrl splitUrl(const QString& url);

// One request of a redirect chain.
struct HttpHop {
    SplitHttpUrl url;
    QString hostHeader;        // the name on the "Host: " line
    QString wholeTarget;       // when set, the absolute target as the redirect gave it
    bool absoluteLine = false; // the request line names the absolute address even without a proxy
};

// The next request after a "location" answer to `from`.
HttpHop resolveRedirect(const HttpHop& from, const QString& location, bool viaProxy);

// The folder part of an inbox path: "/main/folders/X/inbox.htm" gives
// "main/folders/X/"; empty when the path holds no "/inbox".
QString folderPathOf(const QString& path);

// The request target as written on the request line, in its bytes (a byte kept
// as it came is that byte, core/KeptBytes.h; the rest UTF-8): blanks, control
// bytes and bytes above 0x7E percent-encoded; "%" itself is left alone.
QByteArray encodeRequestTarget(const QString& target);
