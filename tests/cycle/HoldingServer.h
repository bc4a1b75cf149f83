// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A web server on 127.0.0.1 that can keep its clients waiting: while Holding is
// set it reads requests and answers none of them; Release answers every request
// held so far, and later ones are answered at once. Every answer is Answer.
class HoldingServer : public QObject {
    Q_OBJECT
public:
    HoldingServer() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                m_sockets << socket;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    void release() {
        holding = false;
        for (const QPointer<QTcpSocket>& socket : m_sockets) {
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                serve(socket);
        }
    }

    bool holding = true;
    QByteArray answer = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html>nothing here</html>\r\n";
    int connections = 0;
    QList<QByteArray> requestLines;

Q_SIGNALS:
    void requestHeld();
    void requestAnswered();

private:
    void serve(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        if (!socket->property("seen").toBool()) {
            socket->setProperty("seen", true);
            requestLines << buffer.left(buffer.indexOf("\r\n"));
            if (holding)
                Q_EMIT requestHeld();
        }
        if (holding)
            return;
        socket->setProperty("answered", true);
        socket->write(answer);
        socket->disconnectFromHost();
        Q_EMIT requestAnswered();
    }

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};
