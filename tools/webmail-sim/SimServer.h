// SPDX-License-Identifier: MIT
#pragma once

#include "tools/webmail-sim/SimData.h"

#include <QFile>
#include <QHash>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

enum class RedirectKind { Relative, Absolute, Parent, Plain };

struct SimSettings {
    QString dataPath;
    QString logPath;
    RedirectKind redirect = RedirectKind::Relative;
    QString proxyAuth; // "user:pass"; empty: absolute-URI requests need no authorisation
};

// The web-mail service as the notifier sees it: login, frame page, inbox page
// and the inbox form's delete, over HTTP/1.0 with one request per connection.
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
    QByteArray answer(const Request& request);
    void log(const QTcpSocket* socket, const QByteArray& raw);
    const SimAccount* session(const Request& request) const;
    QByteArray loginAnswer(const Request& request);
    QByteArray inboxPage(const SimAccount& account, const QString& token);

    SimSettings m_settings;
    SimData m_data;
    QTcpServer m_server;
    QFile m_log;
    qint64 m_requests = 0;
    QHash<QString, QString> m_sessions; // token -> login
};
