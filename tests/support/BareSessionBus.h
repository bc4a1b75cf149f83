// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

// A session bus of the test's own that starts no service on demand (it has no
// service folders), made this process's session bus. Start it before anything
// in the process has talked to a session bus; the programs the test starts
// inherit it.
class BareSessionBus {
public:
    BareSessionBus() = default;
    BareSessionBus(const BareSessionBus&) = delete;
    BareSessionBus& operator=(const BareSessionBus&) = delete;
    ~BareSessionBus() { stop(); }

    // Empty when the bus runs and this process is connected to it, else what went wrong.
    QString start() {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        QFile config(m_dir.filePath(QStringLiteral("session.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the bus configuration");
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=" +
                     m_dir.path().toUtf8() +
                     "</listen><auth>EXTERNAL</auth>"
                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        m_bus.setProgram(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")));
        m_bus.setArguments({QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
        m_bus.start();
        if (!m_bus.waitForStarted(30000))
            return QStringLiteral("dbus-daemon did not start");
        QElapsedTimer waited;
        waited.start();
        while (!m_bus.canReadLine() && waited.elapsed() < 30000)
            m_bus.waitForReadyRead(1000);
        const QByteArray address = m_bus.readLine().trimmed();
        if (address.isEmpty())
            return QStringLiteral("dbus-daemon gave no address");
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        if (!QDBusConnection::sessionBus().isConnected())
            return QStringLiteral("cannot connect to the test's session bus");
        return {};
    }

    void stop() {
        if (m_bus.state() == QProcess::NotRunning)
            return;
        m_bus.terminate();
        if (!m_bus.waitForFinished(10000))
            m_bus.kill();
        m_bus.waitForFinished(10000);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
};
