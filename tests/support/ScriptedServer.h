// SPDX-License-Identifier: MIT
#pragma once

// A TCP server on 127.0.0.1 that answers each connection with the next scripted
// bytes once the request header has arrived, and records every byte it got.
// Header only (and without its own signals) so that only the tests that use it
// need QtNetwork.

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

class ScriptedServer {
public:
    struct Answer {
        QByteArray Bytes;
        bool Stall = false; // keep the connection open and say nothing
        bool Reset = false; // send the bytes, then break the connection off (RST)
    };

    ScriptedServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }

    // Answers are used in order; the last one is repeated when RepeatLast is set.
    void Add(const QByteArray& bytes) { m_answers.append({bytes, false, false}); }
    void AddStall() { m_answers.append({QByteArray(), true, false}); }
    void AddReset(const QByteArray& bytes) { m_answers.append({bytes, false, true}); }
    bool RepeatLast = false;

    quint16 Port() const { return m_server.serverPort(); }
    QString HostPort() const { return QStringLiteral("127.0.0.1:") + QString::number(Port()); }
    QString Url(const QString& path) const { return QStringLiteral("http://") + HostPort() + path; }

    // The bytes received on each connection, in the order of the connections.
    QList<QByteArray> Requests;

private:
    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            const qsizetype index = Requests.size();
            Requests.append(QByteArray());
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] {
                Requests[index] += socket->readAll();
                if (socket->property("answered").toBool() || !Requests[index].contains("\r\n\r\n"))
                    return;
                socket->setProperty("answered", true);
                const Answer answer = next();
                if (answer.Stall)
                    return;
                socket->write(answer.Bytes);
                if (answer.Reset) {
                    socket->flush();
                    const linger off{1, 0};
                    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &off,
                                 sizeof off);
                    socket->abort();
                    return;
                }
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    Answer next() {
        if (m_next < m_answers.size())
            return m_answers.at(m_next++);
        if (RepeatLast && !m_answers.isEmpty())
            return m_answers.last();
        return {QByteArray("HTTP/1.0 500 No answer scripted\r\n\r\n"), false, false};
    }

    QTcpServer m_server;
    QList<Answer> m_answers;
    qsizetype m_next = 0;
};
