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
        QByteArray bytes;
        bool stall = false; // keep the connection open and say nothing
        bool reset = false; // send the bytes, then break the connection off (RST)
    };

    ScriptedServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }

    // Answers are used in order; the last one is repeated when repeatLast is set.
    void add(const QByteArray& bytes) { m_answers.append({bytes, false, false}); }
    void addStall() { m_answers.append({QByteArray(), true, false}); }
    void addReset(const QByteArray& bytes) { m_answers.append({bytes, false, true}); }
    bool repeatLast = false;

    quint16 port() const { return m_server.serverPort(); }
    QString hostPort() const { return QStringLiteral("127.0.0.1:") + QString::number(port()); }
    QString url(const QString& path) const { return QStringLiteral("http://") + hostPort() + path; }

    // The bytes received on each connection, in the order of the connections.
    QList<QByteArray> requests;

private:
    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            const qsizetype index = requests.size();
            requests.append(QByteArray());
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] {
                requests[index] += socket->readAll();
                if (socket->property("answered").toBool() || !requests[index].contains("\r\n\r\n"))
                    return;
                socket->setProperty("answered", true);
                const Answer answer = next();
                if (answer.stall)
                    return;
                socket->write(answer.bytes);
                if (answer.reset) {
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
        if (repeatLast && !m_answers.isEmpty())
            return m_answers.last();
        return {QByteArray("HTTP/1.0 500 No answer scripted\r\n\r\n"), false, false};
    }

    QTcpServer m_server;
    QList<Answer> m_answers;
    qsizetype m_next = 0;
};
