// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// An http address taken apart: host, port (as written, "80" when none) and
// path with query ("/" when none).
struct SplitHttpUrl {
    QString Host;
    QString Port = QStringLiteral("80");
    bool PortNamed = false;
    QString Path = QStringLiteral("/");

    // The host, with ":" and the port when the address named one.
    QString HostKey() const;
    // "http://" + HostKey() + Path.
    QString AbsoluteUrl() const;
};

SplitHttpUrl SplitUrl(const QString& url);

// One request of a redirect chain.
struct HttpHop {
    SplitHttpUrl Url;
    QString HostHeader;        // the name on the "Host: " line
    QString WholeTarget;       // when set, the absolute target as the redirect gave it
    bool AbsoluteLine = false; // the request line names the absolute address even without a proxy
};

// The next request after a "location" answer to `from`.
HttpHop ResolveRedirect(const HttpHop& from, const QString& location, bool viaProxy);

// The folder part of an inbox path: "/main/folders/X/inbox.htm" gives
// "main/folders/X/"; empty when the path holds no "/inbox".
QString FolderPathOf(const QString& path);

// The request target as written on the request line: blanks, control bytes and
// bytes above 0x7E percent-encoded; "%" itself is left alone.
QByteArray EncodeRequestTarget(const QString& target);
