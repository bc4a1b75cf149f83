// SPDX-License-Identifier: MIT
#include "check/TlsSession.h"

#include <QHostAddress>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// One context for the process, made at the first secure connection so that
// the trust store is read once, and only by a program that needs it.
SSL_CTX* clientContext() {
    static SSL_CTX* const context = [] {
        SSL_CTX* made = SSL_CTX_new(TLS_client_method());
        if (!made)
            return made;
        SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION);
        SSL_CTX_set_verify(made, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_default_verify_paths(made);
        // A server that closes without close_notify ends the body as a plain
        // close does; HTTP/1.0 bodies end at the close.
        SSL_CTX_set_options(made, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
        SSL_CTX_set_mode(made, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        return made;
    }();
    return context;
}

// Short words for the first error OpenSSL queued, never the queue itself.
QString handshakeDetail() {
    const unsigned long error = ERR_peek_error();
    ERR_clear_error();
    if (error == 0)
        return QStringLiteral("handshake failed");
    switch (ERR_GET_REASON(error)) {
    case SSL_R_UNSUPPORTED_PROTOCOL:
    case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION:
    case SSL_R_NO_PROTOCOLS_AVAILABLE:
        return QStringLiteral("unsupported protocol");
    case SSL_R_NO_SHARED_CIPHER:
    case SSL_R_NO_CIPHERS_AVAILABLE:
    case SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE:
        return QStringLiteral("no cipher in common");
    case SSL_R_UNEXPECTED_EOF_WHILE_READING:
        return QStringLiteral("connection closed during the handshake");
    case SSL_R_WRONG_VERSION_NUMBER:
    case SSL_R_PACKET_LENGTH_TOO_LONG:
        return QStringLiteral("the server does not speak TLS");
    default:
        break;
    }
    const char* words = ERR_reason_error_string(error);
    return words ? QString::fromLatin1(words) : QStringLiteral("handshake failed");
}

TlsSession::Failure verifyFailure(long result) {
    TlsSession::Failure failure;
    switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        failure.kind = TlsSession::Failure::Kind::Expired;
        break;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        failure.kind = TlsSession::Failure::Kind::OtherHost;
        break;
    default:
        failure.kind = TlsSession::Failure::Kind::Untrusted;
        break;
    }
    failure.detail = QString::fromLatin1(X509_verify_cert_error_string(result));
    return failure;
}

int chunk(qsizetype length) {
    return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

} // namespace

struct TlsSession::Ssl {
    SSL* ssl = nullptr;
    ~Ssl() {
        if (ssl)
            SSL_free(ssl);
    }
};

TlsSession::TlsSession(int fd, const QString& host) : m_ssl(std::make_unique<Ssl>()) {
    SSL_CTX* context = clientContext();
    if (context)
        m_ssl->ssl = SSL_new(context);
    if (!m_ssl->ssl) {
        ERR_clear_error();
        m_failure.kind = Failure::Kind::Handshake;
        m_failure.detail = QStringLiteral("TLS is not available");
        return;
    }
    SSL_set_fd(m_ssl->ssl, fd);
    QString bare = host;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl->ssl);
    const QByteArray name = bare.toLatin1();
    if (QHostAddress literal; literal.setAddress(bare)) {
        // An address is checked against the certificate's IP entries, and is
        // not a name to send as the server name.
        X509_VERIFY_PARAM_set1_ip_asc(param, name.constData());
    } else {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, name.constData(), static_cast<size_t>(name.size()));
        // SSL_set_tlsext_host_name without its macro's C cast.
        SSL_ctrl(m_ssl->ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(name.constData()));
    }
    SSL_set_connect_state(m_ssl->ssl);
    ERR_clear_error();
}

TlsSession::~TlsSession() = default;

bool TlsSession::secured() const {
    return m_secured;
}

TlsSession::Step TlsSession::failed(int result, bool inHandshake) {
    const int error = SSL_get_error(m_ssl->ssl, result);
    const int systemError = errno;
    switch (error) {
    case SSL_ERROR_WANT_READ:
        ERR_clear_error();
        return Step::WantRead;
    case SSL_ERROR_WANT_WRITE:
        ERR_clear_error();
        return Step::WantWrite;
    case SSL_ERROR_ZERO_RETURN:
        ERR_clear_error();
        if (!inHandshake)
            return Step::Closed;
        m_failure.kind = Failure::Kind::Handshake;
        m_failure.detail = QStringLiteral("connection closed during the handshake");
        return Step::Failed;
    case SSL_ERROR_SYSCALL:
        if (ERR_peek_error() == 0) {
            // A signal cut the call short: the socket is writable, so asking
            // for that retries at once.
            if (systemError == EINTR)
                return Step::WantWrite;
            if (!inHandshake && systemError == 0)
                return Step::Closed;
            m_failure.kind = inHandshake ? Failure::Kind::Handshake : Failure::Kind::Connection;
            m_failure.systemError = systemError;
            if (!inHandshake)
                m_failure.detail = QString::fromLocal8Bit(std::strerror(systemError));
            else if (systemError == 0)
                m_failure.detail = QStringLiteral("connection closed during the handshake");
            else if (systemError == ECONNRESET)
                m_failure.detail = QStringLiteral("connection reset during the handshake");
            else
                m_failure.detail = QString::fromLocal8Bit(std::strerror(systemError)).toLower();
            return Step::Failed;
        }
        [[fallthrough]];
    default:
        break;
    }
    const long verified = SSL_get_verify_result(m_ssl->ssl);
    if (inHandshake && verified != X509_V_OK) {
        ERR_clear_error();
        m_failure = verifyFailure(verified);
        return Step::Failed;
    }
    m_failure.kind = inHandshake ? Failure::Kind::Handshake : Failure::Kind::Connection;
    m_failure.detail = handshakeDetail();
    return Step::Failed;
}

TlsSession::Step TlsSession::handshake() {
    if (!m_ssl->ssl)
        return Step::Failed;
    if (m_secured)
        return Step::Done;
    ERR_clear_error();
    errno = 0;
    const int result = SSL_do_handshake(m_ssl->ssl);
    if (result == 1) {
        m_secured = true;
        return Step::Done;
    }
    return failed(result, true);
}

TlsSession::Step TlsSession::write(const char* data, qsizetype length, qsizetype& written) {
    written = 0;
    if (!m_ssl->ssl)
        return Step::Failed;
    ERR_clear_error();
    errno = 0;
    size_t sent = 0;
    if (SSL_write_ex(m_ssl->ssl, data, static_cast<size_t>(chunk(length)), &sent) == 1) {
        written = static_cast<qsizetype>(sent);
        return Step::Done;
    }
    return failed(0, false);
}

TlsSession::Step TlsSession::read(char* buffer, qsizetype capacity, qsizetype& got) {
    got = 0;
    if (!m_ssl->ssl)
        return Step::Failed;
    ERR_clear_error();
    errno = 0;
    size_t received = 0;
    if (SSL_read_ex(m_ssl->ssl, buffer, static_cast<size_t>(chunk(capacity)), &received) == 1) {
        got = static_cast<qsizetype>(received);
        return Step::Done;
    }
    return failed(0, false);
}

bool TlsSession::hasBuffered() const {
    return m_ssl->ssl && SSL_pending(m_ssl->ssl) > 0;
}
