// SPDX-License-Identifier: MIT
#pragma once

// A listening server whose connections speak TLS with the certificate and key
// given (PEM files), for ScriptedServer. Header only.

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

// Reads one certificate and one key at construction and hands both to a server-side TLS socket for
// each connection that comes in. A failed load leaves its member null and shows only in ready().
class TlsListener : public QTcpServer {
public:
    TlsListener(const QString& certificateFile, const QString& keyFile) {
        // The file may hold several certificates; only the first is kept.
        const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificateFile);
        if (!chain.isEmpty())
            m_certificate = chain.first();
        QFile key(keyFile);
        // Parsed as an elliptic-curve key; a key of another kind leaves m_key null.
        if (key.open(QIODevice::ReadOnly))
            m_key = QSslKey(key.readAll(), QSsl::Ec);
    }
    bool ready() const { return !m_certificate.isNull() && !m_key.isNull(); }

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        // Only begins the handshake, which goes on in the event loop, so the socket is queued
        // before it is encrypted.
        socket->startServerEncryption();
        // Without this, nextPendingConnection() would never return the socket.
        addPendingConnection(socket);
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};
