// SPDX-License-Identifier: MIT
#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>

// Silent unless the logging rules turn it on.
Q_LOGGING_CATEGORY(lcInstance, "orlntf.instance", QtCriticalMsg)

namespace {
const QByteArray ComeForwardRequest = QByteArrayLiteral("come-forward\n");
}

SingleInstance::SingleInstance(const QString& programName, const QString& folder, QObject* parent)
    : QObject(parent), m_name(programName), m_folder(folder.isEmpty() ? runtimeFolder() : folder) {
    setObjectName(QStringLiteral("singleInstance"));
}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

QString SingleInstance::runtimeFolder() {
    // Qt checks that XDG_RUNTIME_DIR is the user's own and private; when it is
    // not set it makes a private folder of the user's own (mode 0700).
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::homePath() + QStringLiteral("/.cache/orlntf-runtime");
        QDir().mkpath(folder);
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return folder;
}

QString SingleInstance::programFileName(const char* argv0) {
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (!self.isEmpty())
        return QFileInfo(self).fileName();
    return QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
}

QString SingleInstance::lockPath() const {
    return m_folder + QLatin1Char('/') + m_name + QStringLiteral(".lock");
}

QString SingleInstance::socketPath() const {
    return m_folder + QLatin1Char('/') + m_name + QStringLiteral(".socket");
}

bool SingleInstance::claim() {
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Only a lock whose owner has died is stale, however old it is.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    // Only a lock held by a live instance means another one runs; a folder we
    // cannot write must not keep the program from starting.
    m_previous = m_lock->error() == QLockFile::LockFailedError;
    if (!m_previous)
        qCWarning(lcInstance) << "cannot take the single-instance lock" << lockPath();
    m_lock.reset();
    return !m_previous;
}

bool SingleInstance::askRunningToComeForward(int waitMilliseconds) {
    // A short-lived process that shows nothing: a bounded wait on the socket is enough.
    QLocalSocket socket;
    socket.connectToServer(socketPath(), QIODevice::WriteOnly);
    if (!socket.waitForConnected(waitMilliseconds))
        return false;
    socket.write(ComeForwardRequest);
    const bool sent = socket.waitForBytesWritten(waitMilliseconds);
    socket.disconnectFromServer();
    return sent;
}

bool SingleInstance::listen() {
    if (m_previous || !m_lock)
        return false;
    // We hold the lock, so a socket file left there belongs to a dead instance.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                const QByteArray request = client->readAll();
                if (request.contains("come-forward"))
                    Q_EMIT comeForward();
            });
        }
    });
    return m_server->listen(socketPath());
}
