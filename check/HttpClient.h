// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

// A failed request: the reason text and a status number.
class HttpError : public std::exception {
public:
    HttpError(QString reason, int status)
        : Reason(std::move(reason)), Status(status), m_what(Reason.toUtf8()) {}
    const char* what() const noexcept override { return m_what.constData(); }
    QString Reason;
    int Status;

private:
    QByteArray m_what;
};

// The HTTP/1.0 client of every request the program makes. BlockingGet waits with
// a local event loop: timers, tray and menu events stay live meanwhile.
class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    QString URL;
    QString Proxy;
    QString ProxyPort = QStringLiteral("80");
    QString ProxyUsername;
    QString ProxyPassword;
    QString Agent = QStringLiteral("Mozilla/3.0 (compatible)");
    QString Accept = QStringLiteral("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    QString Cookie, Cookie2, Cookie3, Cookie4, Cookie5, Cookie6;

    // Every "set-cookie" value of a response; accept is true on entry.
    std::function<void(HttpClient* sender, const QString& data, bool& accept)> OnCookie;
    // Receives the final response body; none when null.
    QIODevice* BodySink = nullptr;
    // Every piece of the body as it arrives, before it goes to BodySink.
    std::function<void(HttpClient* sender, const char* data, qint64 length)> OnDocData;

    // The "content-length" of the last response, -1 when it announced none.
    qint64 ContentLength() const;
    // The "content-type" of the last response, empty when it announced none.
    QString ContentType() const;
    int StatusCode() const;
    bool Busy() const;

    // Sends a GET for URL and returns when the exchange has ended; throws HttpError.
    void BlockingGet();
    // Ends a request under way at once as a failed request (the program is ending).
    void Abort();

    // A request that makes no progress (no connection, no byte) for this long fails.
    int IdleTimeoutMs = 60000;
    // Redirects followed by one request; the next one fails it.
    static constexpr int MaxRedirects = 20;

private:
    struct Impl;
    // Shared with a waiting BlockingGet, so the request unwinds safely even if
    // the client goes away under it.
    std::shared_ptr<Impl> m_d;
};

// The process-wide path of the account's folder ("main/folders/<id>/"), shared by all clients.
QString& RememberedFolderPath();

// The cookie handler bound to every client's OnCookie.
void acceptCookie(HttpClient* sender, const QString& data, bool& accept);
