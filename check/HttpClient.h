// SPDX-License-Identifier: MIT
#pragma once

#include "check/CookieSlots.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QIODevice>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class SecureHosts;

// A failed request: the reason text, a status number, and what kind of
// failure it was, set where it was raised so that callers never read the text.
class HttpError : public std::exception {
public:
    enum class Kind {
        ServerStatus,         // the server answered with a status of 400 or above
        NameLookup,           // the host could not be resolved
        ConnectionRefused,    // nothing listens at the address
        Connection,           // any other failure to connect, send or receive
        TimedOut,             // no progress, or the exchange took too long
        HeaderTooLarge,       // the answer's header passed its bounds
        PageTooLarge,         // the answer's body passed its bound
        CertificateUntrusted, // the server's certificate leads to no trusted authority
        CertificateExpired,   // the server's certificate is past its end date
        CertificateOtherHost, // the server's certificate names another host
        SecureConnection,     // no secure connection could be agreed, or it broke
        Other,                // anything else (busy, aborted, redirects, https, status line)
    };
    HttpError(QString reasonText, int statusNumber, Kind failureKind = Kind::Other)
        : reason(std::move(reasonText)), status(statusNumber), kind(failureKind), m_what(reason.toUtf8()) {}
    const char* what() const noexcept override { return m_what.constData(); }
    QString reason;
    int status;
    Kind kind;

private:
    QByteArray m_what;
};

// The HTTP/1.0 client of every request the program makes, over TLS for an
// https:// address or a host known to speak it (through the proxy in a CONNECT
// tunnel). blockingGet waits with a local event loop: timers, tray and menu
// events stay live meanwhile.
// It talks through a POSIX socket watched by QSocketNotifier rather than a
// QTcpSocket, because a failed connection must be reported with the system's own
// error text and number ("can't connect: Connection refused (Error #111)"),
// which QAbstractSocket's error codes and strings do not carry.
class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    QString url;
    QString proxy;
    QString proxyPort = QStringLiteral("80");
    // Sent in their bytes: a byte kept as it came from the settings file
    // (core/KeptBytes.h) goes out as that byte.
    QString proxyUsername;
    QString proxyPassword;
    QString agent = QStringLiteral("Mozilla/3.0 (compatible)");
    QString accept = QStringLiteral("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    CookieSlots cookies;
    // The hosts that are spoken to over TLS whatever the address's scheme; it
    // also hears each Strict-Transport-Security header of a verified answer.
    // None when null.
    SecureHosts* secureHosts = nullptr;

    // Every "set-cookie" value of a response; accept is true on entry.
    std::function<void(HttpClient* sender, const QString& data, bool& accept)> onCookie;
    // Receives the final response body; none when null.
    QIODevice* bodySink = nullptr;
    // Every piece of the body as it arrives, before it goes to bodySink.
    std::function<void(HttpClient* sender, const char* data, qint64 length)> onDocData;

    // The "content-length" of the last response, -1 when it announced none.
    qint64 contentLength() const;
    // The "content-type" of the last response, empty when it announced none.
    QString contentType() const;
    int statusCode() const;
    bool busy() const;

    // Sends a GET for URL and returns when the exchange has ended; throws HttpError.
    void blockingGet();
    // Ends a request under way at once as a failed request (the program is ending).
    void abort();

    // Bounds on one request; each hop of a redirect chain is an exchange of its own.
    struct Bounds {
        // No progress (no connection, no byte) for this long fails the request.
        int idleMs = 60000;
        // One exchange (connecting, the answer's header and body) ends after this long in all.
        int exchangeMs = 120000;
        // An answer body longer than this fails the request ("page too large").
        qint64 bodyBytes = qint64{16} * 1024 * 1024;
        // One account's whole fetch (every request and hop of it) ends after this long in all.
        int accountMs = 120000;
    };
    Bounds bounds;
    // Every request ends by this time ("request timed out"), whatever its own
    // bounds leave; each hop's exchange bound is cut to what remains. Forever
    // unless a caller sets it.
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
    // Redirects followed by one request; the next one fails it.
    static constexpr int MaxRedirects = 20;

private:
    struct Impl;
    // Shared with a waiting blockingGet, so the request unwinds safely even if
    // the client goes away under it.
    std::shared_ptr<Impl> m_d;
};

// The process-wide path of the account's folder ("main/folders/<id>/"), shared by all clients.
QString& rememberedFolderPath();

// The cookie handler bound to every client's onCookie.
void acceptCookie(HttpClient* sender, const QString& data, bool& accept);
