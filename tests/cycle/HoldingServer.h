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
                ++Connections;
                m_sockets << socket;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 Port() const { return m_server.serverPort(); }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Port()); }

    void Release() {
        Holding = false;
        for (const QPointer<QTcpSocket>& socket : m_sockets) {
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                serve(socket);
        }
    }

    bool Holding = true;
    QByteArray Answer = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html>nothing here</html>\r\n";
    int Connections = 0;
    QList<QByteArray> RequestLines;

Q_SIGNALS:
    void RequestHeld();
    void RequestAnswered();

private:
    void serve(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        if (!socket->property("seen").toBool()) {
            socket->setProperty("seen", true);
            RequestLines << buffer.left(buffer.indexOf("\r\n"));
            if (Holding)
                Q_EMIT RequestHeld();
        }
        if (Holding)
            return;
        socket->setProperty("answered", true);
        socket->write(Answer);
        socket->disconnectFromHost();
        Q_EMIT RequestAnswered();
    }

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};
