// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <memory>

// The client side of one TLS connection over a connected non-blocking socket
// that the caller owns and watches. TLS 1.2 or later; the server's certificate
// is verified against the system's trust store as OpenSSL finds it
// (SSL_CERT_FILE and SSL_CERT_DIR are honoured) and checked against the host
// name, or the IP address for an address literal. Every call returns at once:
// WantRead and WantWrite say what the socket must become before the same call
// is made again.
class TlsSession {
public:
    enum class Step {
        Done,      // the handshake is over, or bytes were moved
        WantRead,  // call again once the socket is readable
        WantWrite, // call again once the socket is writable
        Closed,    // the peer ended the stream (close_notify or a plain close)
        Failed,    // see failure()
    };

    // Why a session failed.
    struct Failure {
        enum class Kind {
            None,
            Untrusted,  // the certificate chain does not lead to a trusted authority
            Expired,    // the certificate (or one of its chain) is past its end date
            OtherHost,  // the certificate names another host or address
            Handshake,  // any other failure to agree on a secure connection
            Connection, // the connection broke once the session was secure
        };
        Kind kind = Kind::None;
        QString detail;      // short words for Handshake and Connection
        int systemError = 0; // errno, when the socket itself failed
    };

    // host: a name or an address literal (an IPv6 one with or without brackets).
    TlsSession(int fd, const QString& host);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    bool secured() const;
    Step handshake();
    // Sends from data; written tells how many bytes went.
    Step write(const char* data, qsizetype length, qsizetype& written);
    // Receives into buffer; got tells how many bytes came.
    Step read(char* buffer, qsizetype capacity, qsizetype& got);
    // True when the session holds received bytes that the socket no longer shows.
    bool hasBuffered() const;
    const Failure& failure() const { return m_failure; }

private:
    struct Ssl;
    Step failed(int result, bool inHandshake);
    std::unique_ptr<Ssl> m_ssl;
    bool m_secured = false;
    Failure m_failure;
};
