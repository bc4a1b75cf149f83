// SPDX-License-Identifier: MIT
#pragma once

// Starts the simulated web-mail server (webmail-sim) on a free local port and
// stops it again. Header only.

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

// Ties a child process to the object's lifetime: the constructor blocks until the server has
// printed the line naming its port, and the destructor ends the process. A failed start or a
// missing line throws nothing and only leaves the port at 0, so check ready() before using
// hostPort().
class SimProcess {
public:
    // program: path of the webmail-sim binary; extra: more options (--redirect, --proxy-auth).
    SimProcess(const QString& program, const QString& dataFile, const QString& logFile = QString(),
               const QStringList& extra = {}) {
        QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dataFile};
        if (!logFile.isEmpty())
            args << QStringLiteral("--log") << logFile;
        args << extra;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, args);
        if (!m_process.waitForStarted(10000))
            return;
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        // The clock is looked at only between waits, so a child that prints an unfinished line can
        // hold this up for nearly 20 seconds.
        while (!out.contains('\n') && clock.elapsed() < 10000 && m_process.waitForReadyRead(10000))
            out += m_process.readAllStandardOutput();
        const QByteArray prefix = "listening on 127.0.0.1:";
        const qsizetype at = out.indexOf(prefix);
        if (at >= 0)
            m_port = out.mid(at + prefix.size()).trimmed().toUShort();
    }
    ~SimProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            // Asks politely first; the wait after kill() returns at once if the process has
            // already gone.
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool ready() const { return m_port != 0; }
    QString hostPort() const { return QStringLiteral("127.0.0.1:") + QString::number(m_port); }

private:
    QProcess m_process;
    quint16 m_port = 0;
};
