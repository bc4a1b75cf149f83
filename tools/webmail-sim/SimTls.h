// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

struct ssl_ctx_st;
struct ssl_st;

// The server side of TLS for the simulator: one certificate chain and key,
// TLS 1.2 or later, OpenSSL's defaults otherwise.
class SimTlsContext {
public:
    SimTlsContext();
    ~SimTlsContext();
    SimTlsContext(const SimTlsContext&) = delete;
    SimTlsContext& operator=(const SimTlsContext&) = delete;

    // Loads the PEM chain and its key; false with OpenSSL's reason otherwise.
    bool load(const QString& certificateFile, const QString& keyFile, QString* error);
    ssl_ctx_st* context() const { return m_context; }

private:
    ssl_ctx_st* m_context = nullptr;
};

// One accepted connection spoken over TLS, on the event loop like the plain
// ones: handshake, one request, the answer, close_notify, then the socket is
// closed once the client has gone (or after a few seconds). It deletes itself.
class SimTlsConnection : public QObject {
    Q_OBJECT
public:
    // Given what has arrived so far, the answer once a whole request is there.
    using Answerer = std::function<std::optional<QByteArray>(QByteArray& received, quint16 peerPort)>;

    SimTlsConnection(int fd, const SimTlsContext& context, Answerer answerer, QObject* parent = nullptr);
    ~SimTlsConnection() override;

private:
    enum class Stage { Handshake, Request, Answer, Draining };
    void pump();
    void handshake();
    void readRequest();
    void writeAnswer();
    void drain();
    // Waits for the socket as OpenSSL asked; false when the connection is over.
    bool waitFor(int sslError);
    void close();

    int m_fd;
    quint16 m_peerPort = 0;
    ssl_st* m_ssl = nullptr;
    Answerer m_answerer;
    Stage m_stage = Stage::Handshake;
    QByteArray m_received;
    QByteArray m_answer;
    std::unique_ptr<QSocketNotifier> m_read;
    std::unique_ptr<QSocketNotifier> m_write;
    QTimer m_deadline;
};
