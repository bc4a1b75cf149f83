// SPDX-License-Identifier: MIT
#include "tools/webmail-sim/SimTls.h"

#include <QFile>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long one connection may take in all, the client's close included.
constexpr int ConnectionMs = 30000;

// Returns the oldest entry of OpenSSL's error queue, usually nearest the cause, and empties the
// rest so that a later failure is not explained by this one.
QString openSslReason() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QStringLiteral("unknown error");
    // ERR_error_string_n cuts the text to the buffer and always terminates it.
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

// Returns 0 when the address cannot be had or is not an IP one. The port is kept in network byte
// order, so the bytes 1F 90 become 8080.
quint16 peerPortOf(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

} // namespace

SimTlsContext::SimTlsContext() : m_context(SSL_CTX_new(TLS_server_method())) {
    // A constructor cannot return the failure, so the null context is left for load() to report.
    if (!m_context)
        return;
    SSL_CTX_set_min_proto_version(m_context, TLS1_2_VERSION);
    // Writes may end part way and resume from a buffer that has moved on.
    SSL_CTX_set_mode(m_context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
}

SimTlsContext::~SimTlsContext() {
    // Each SSL object holds its own reference to the context, so connections that outlive this one
    // keep it alive.
    SSL_CTX_free(m_context);
}

// Must succeed before the context is used for connections. On failure *error names the file
// concerned, and it must not be null.
bool SimTlsContext::load(const QString& certificateFile, const QString& keyFile, QString* error) {
    if (!m_context) {
        *error = QStringLiteral("TLS: ") + openSslReason();
        return false;
    }
    // OpenSSL gets plain C strings, so the encoded names are held in variables that last as long
    // as the calls do.
    const QByteArray certificate = QFile::encodeName(certificateFile);
    const QByteArray key = QFile::encodeName(keyFile);
    if (SSL_CTX_use_certificate_chain_file(m_context, certificate.constData()) != 1) {
        *error = certificateFile + QStringLiteral(": ") + openSslReason();
        return false;
    }
    if (SSL_CTX_use_PrivateKey_file(m_context, key.constData(), SSL_FILETYPE_PEM) != 1) {
        *error = keyFile + QStringLiteral(": ") + openSslReason();
        return false;
    }
    if (SSL_CTX_check_private_key(m_context) != 1) {
        *error = keyFile + QStringLiteral(" does not belong to ") + certificateFile;
        return false;
    }
    return true;
}

// Takes over the descriptor, which the destructor closes. The peer's port is asked for at once and
// kept, since getpeername can fail when the client has gone.
SimTlsConnection::SimTlsConnection(int fd, const SimTlsContext& context, Answerer answerer, QObject* parent)
    : QObject(parent), m_fd(fd), m_peerPort(peerPortOf(fd)), m_ssl(SSL_new(context.context())),
      m_answerer(std::move(answerer)) {
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    m_read = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    m_write = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
    // A socket can be written to almost all the time, so this notifier would fire without pause;
    // waitFor() turns it on only when OpenSSL has to write.
    m_write->setEnabled(false);
    connect(m_read.get(), &QSocketNotifier::activated, this, &SimTlsConnection::pump);
    connect(m_write.get(), &QSocketNotifier::activated, this, &SimTlsConnection::pump);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &SimTlsConnection::close);
    // Started once and not renewed between stages: a handshake of 10 seconds leaves 20 for all the
    // rest.
    m_deadline.start(ConnectionMs);
    if (!m_ssl || SSL_set_fd(m_ssl, m_fd) != 1) {
        // The notifiers go off here, so pump() never runs with a null m_ssl, and the object is
        // deleted later from the event loop.
        close();
        return;
    }
    SSL_set_accept_state(m_ssl);
}

SimTlsConnection::~SimTlsConnection() {
    // The notifiers must go before the descriptor is closed, as they still watch it. SSL_free does
    // not close a descriptor set with SSL_set_fd, so that is done here.
    m_read.reset();
    m_write.reset();
    SSL_free(m_ssl);
    if (m_fd >= 0)
        ::close(m_fd);
}

// Both notifiers end here, because a TLS read may have to wait for writing and the other way
// round. Whichever fires, the step that was interrupted is tried again.
void SimTlsConnection::pump() {
    switch (m_stage) {
    case Stage::Handshake:
        handshake();
        break;
    case Stage::Request:
        readRequest();
        break;
    case Stage::Answer:
        writeAnswer();
        break;
    case Stage::Draining:
        drain();
        break;
    }
}

// Takes the result of SSL_get_error for the call that has just failed. Exactly one notifier is on
// afterwards; on false the notifiers are unchanged and the caller must close().
bool SimTlsConnection::waitFor(int sslError) {
    if (sslError != SSL_ERROR_WANT_READ && sslError != SSL_ERROR_WANT_WRITE)
        return false;
    m_read->setEnabled(sslError == SSL_ERROR_WANT_READ);
    m_write->setEnabled(sslError == SSL_ERROR_WANT_WRITE);
    return true;
}

void SimTlsConnection::handshake() {
    // SSL_get_error also looks at the thread's error queue, so an entry left from another
    // connection would make a mere wait look like a failure. The same holds before each read and
    // write below.
    ERR_clear_error();
    const int done = SSL_accept(m_ssl);
    if (done == 1) {
        m_stage = Stage::Request;
        // Called directly, as the request may already sit in OpenSSL's buffers, where the socket's
        // notifier would not see it.
        readRequest();
        return;
    }
    // A client that refuses the certificate or the protocol simply goes away.
    if (!waitFor(SSL_get_error(m_ssl, done)))
        close();
}

void SimTlsConnection::readRequest() {
    char buffer[16384];
    // Reads until OpenSSL asks to wait, since decrypted bytes left inside it would not wake the
    // notifier.
    while (true) {
        ERR_clear_error();
        const int got = SSL_read(m_ssl, buffer, sizeof buffer);
        if (got <= 0) {
            // A client that closes before its request is complete also ends here, without an
            // answer.
            if (!waitFor(SSL_get_error(m_ssl, got)))
                close();
            return;
        }
        m_received.append(buffer, got);
        // The answerer gets everything received so far, and no value means that more is needed.
        if (std::optional<QByteArray> answer = m_answerer(m_received, m_peerPort)) {
            m_answer = std::move(*answer);
            m_stage = Stage::Answer;
            writeAnswer();
            return;
        }
    }
}

void SimTlsConnection::writeAnswer() {
    while (!m_answer.isEmpty()) {
        ERR_clear_error();
        const int sent = SSL_write(m_ssl, m_answer.constData(), static_cast<int>(m_answer.size()));
        if (sent <= 0) {
            if (!waitFor(SSL_get_error(m_ssl, sent)))
                close();
            return;
        }
        // Only what was sent is dropped: of 40000 bytes with 16384 written, 23616 remain. When a
        // write has to wait, m_answer stays unchanged, as OpenSSL wants the same data on the
        // retry.
        m_answer.remove(0, sent);
    }
    // The answer ends with close_notify, as a careful server's does; the
    // socket stays open until the client closes, so that nothing it still
    // sends can turn the close into a reset that loses the answer's end.
    SSL_shutdown(m_ssl);
    ::shutdown(m_fd, SHUT_WR);
    m_stage = Stage::Draining;
    // The last write may have left this one on, and it would keep firing while only the client's
    // close is awaited.
    m_write->setEnabled(false);
    m_read->setEnabled(true);
    drain();
}

// Reads from the socket itself, past OpenSSL, because the bytes are only thrown away. With nothing
// there it returns and waits for the notifier; end of stream or a real error closes the
// connection, and a client that never closes is cut off by m_deadline.
void SimTlsConnection::drain() {
    char buffer[4096];
    while (true) {
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got > 0)
            continue;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        close();
        return;
    }
}

void SimTlsConnection::close() {
    if (m_read)
        m_read->setEnabled(false);
    if (m_write)
        m_write->setEnabled(false);
    m_deadline.stop();
    // Deletion is put off because this runs inside the object's own methods, often under a
    // notifier's or the timer's signal. The descriptor stays open until the destructor; callers
    // return straight after this call.
    deleteLater();
}
