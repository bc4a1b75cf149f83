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
#include <QTimer>

#include <memory>
#include <sys/socket.h>

class ScriptedServer {
public:
    struct Answer {
        QByteArray bytes;
        bool stall = false;     // keep the connection open and say nothing
        bool reset = false;     // send the bytes, then break the connection off (RST)
        QByteArray endless;     // after the bytes, this piece again and again until the client goes
        int dripMs = 0;         // send the bytes one at a time, one every dripMs
        bool bareClose = false; // send the bytes, then close without a TLS close_notify
    };

    // Listens on the port given, or on a free one.
    explicit ScriptedServer(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost),
                            quint16 port = 0)
        : ScriptedServer(std::make_unique<QTcpServer>(), address, port) {}
    // Listens through the server given: one that speaks TLS, say.
    ScriptedServer(std::unique_ptr<QTcpServer> server, const QHostAddress& address, quint16 port = 0)
        : m_server(std::move(server)) {
        m_server->listen(address, port);
        QObject::connect(m_server.get(), &QTcpServer::newConnection, m_server.get(), [this] { accept(); });
    }

    // Answers are used in order; the last one is repeated when repeatLast is set.
    void add(const QByteArray& bytes) {
        append(bytes, [](Answer&) {});
    }
    void addStall() {
        append({}, [](Answer& a) { a.stall = true; });
    }
    void addReset(const QByteArray& bytes) {
        append(bytes, [](Answer& a) { a.reset = true; });
    }
    void addEndless(const QByteArray& head, const QByteArray& piece) {
        append(head, [&piece](Answer& a) { a.endless = piece; });
    }
    void addBareClose(const QByteArray& bytes) {
        append(bytes, [](Answer& a) { a.bareClose = true; });
    }
    void addDrip(const QByteArray& bytes, int intervalMs) {
        append(bytes, [intervalMs](Answer& a) { a.dripMs = intervalMs; });
    }
    bool repeatLast = false;

    bool listening() const { return m_server->isListening(); }
    quint16 port() const { return m_server->serverPort(); }
    QString hostPort() const { return QStringLiteral("127.0.0.1:") + QString::number(port()); }
    QString url(const QString& path) const { return QStringLiteral("http://") + hostPort() + path; }

    // The bytes received on each connection, in the order of the connections.
    QList<QByteArray> requests;

private:
    void accept() {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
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
                if (answer.dripMs > 0) {
                    drip(socket, answer);
                    return;
                }
                socket->write(answer.bytes);
                if (!answer.endless.isEmpty()) {
                    // Keeps a few pieces queued, so the client can always read more.
                    const QByteArray piece = answer.endless;
                    const auto refill = [socket, piece] {
                        while (socket->state() == QAbstractSocket::ConnectedState &&
                               socket->bytesToWrite() < 4 * piece.size())
                            socket->write(piece);
                    };
                    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, refill);
                    refill();
                    return;
                }
                if (answer.reset) {
                    socket->flush();
                    const linger off{1, 0};
                    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &off,
                                 sizeof off);
                    socket->abort();
                    return;
                }
                if (answer.bareClose) {
                    socket->flush();
                    socket->abort();
                    return;
                }
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
        }
    }

    template <typename Change> void append(const QByteArray& bytes, Change change) {
        Answer answer;
        answer.bytes = bytes;
        change(answer);
        m_answers.append(answer);
    }

    static void drip(QTcpSocket* socket, const Answer& answer) {
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        const QByteArray bytes = answer.bytes;
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, bytes] {
            if (*sent >= bytes.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(bytes.constData() + (*sent)++, 1);
        });
        timer->start(answer.dripMs);
    }

    Answer next() {
        if (m_next < m_answers.size())
            return m_answers.at(m_next++);
        if (repeatLast && !m_answers.isEmpty())
            return m_answers.last();
        Answer none;
        none.bytes = "HTTP/1.0 500 No answer scripted\r\n\r\n";
        return none;
    }

    std::unique_ptr<QTcpServer> m_server;
    QList<Answer> m_answers;
    qsizetype m_next = 0;
};

// A local port on which nothing listens.
inline quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
