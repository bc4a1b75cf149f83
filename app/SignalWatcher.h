// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread (a byte
// through a socket pair, read by a socket notifier). One per process.
class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

    // Catches the signals from now on, before any Qt object exists; what comes
    // is kept until a watcher reads it. Safe to call more than once.
    static void catchSignals();
    // Whether one of the signals has come since catchSignals().
    static bool signalCaught();

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readSignal();
    QSocketNotifier* m_notifier = nullptr;
};
