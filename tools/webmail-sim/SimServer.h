// SPDX-License-Identifier: MIT
#pragma once

#include "tools/webmail-sim/SimData.h"
#include "tools/webmail-sim/SimTls.h"

#include <QFile>
#include <QHash>
#include <QObject>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

enum class RedirectKind { Relative, Absolute, Parent, Plain };

struct SimSettings {
    QString dataPath;
    QString logPath;
    RedirectKind redirect = RedirectKind::Relative;
    QString proxyAuth; // "user:pass"; empty: absolute-URI requests need no authorisation
    // Both set: every connection speaks TLS with this PEM certificate chain and key.
    QString certificateFile;
    QString keyFile;
    QString strictTransport; // a Strict-Transport-Security value for every answer; none when empty
    bool tls() const { return !certificateFile.isEmpty(); }
};

// A listening socket that hands each accepted connection's descriptor to
// onIncoming when one is set, and otherwise makes a plain QTcpSocket of it.
class SimListener : public QTcpServer {
public:
    std::function<void(qintptr descriptor)> onIncoming;

protected:
    void incomingConnection(qintptr descriptor) override {
        if (onIncoming)
            onIncoming(descriptor);
        else
            QTcpServer::incomingConnection(descriptor);
    }
};

// The web-mail service as the notifier sees it: login, frame page, inbox page
// and the inbox form's delete, over HTTP/1.0 with one request per connection,
// plain or over TLS.
class SimServer : public QObject {
    Q_OBJECT
public:
    explicit SimServer(SimSettings settings, QObject* parent = nullptr);
    bool listen(quint16 port, QString* error);
    quint16 port() const { return m_server.serverPort(); }

private:
    struct Request {
        QByteArray raw;
        QString target;
        QString path;
        QString query;
        bool absolute = false;
        QList<QByteArray> cookies;
        QByteArray proxyAuthorization;
    };

    void accepted();
    void readFrom(QTcpSocket* socket);
    // The answer once the bytes received on a connection hold a whole request.
    std::optional<QByteArray> replyTo(const QByteArray& received, quint16 peerPort);
    QByteArray answer(const Request& request);
    void log(quint16 peerPort, const QByteArray& raw);
    const SimAccount* session(const Request& request) const;
    QByteArray loginAnswer(const Request& request);
    QByteArray inboxPage(const SimAccount& account, const QString& token);

    SimSettings m_settings;
    SimData m_data;
    SimListener m_server;
    std::unique_ptr<SimTlsContext> m_tls;
    QFile m_log;
    qint64 m_requests = 0;
    QHash<QString, QString> m_sessions; // token -> login
};
