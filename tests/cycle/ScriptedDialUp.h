// SPDX-License-Identifier: MIT
#pragma once

#include "DialUpPlatform.h"

#include <QTimer>

// A dial-up platform with one entry, "Modem", whose dial comes up (or fails)
// from the event loop, as a real one does. Records the calls the link makes.
class ScriptedDialUp : public DialUpPlatform {
    Q_OBJECT
public:
    bool Available() override { return true; }
    int ListEntries(QStringList& names) override {
        names = {QStringLiteral("Modem")};
        return 0;
    }
    int ListConnections(QList<DialUpConnection>& connections) override {
        if (ListError != 0)
            return ListError;
        connections.clear();
        if (Up)
            connections << DialUpConnection{QStringLiteral("conn-1"), QStringLiteral("Modem")};
        return 0;
    }
    int IpDetails(const QString&, bool& hasAddress) override {
        hasAddress = Up;
        return 0;
    }
    int Dial(const QString& entry, QString& handle) override {
        Calls << QStringLiteral("Dial(%1)").arg(entry);
        handle = QStringLiteral("conn-1");
        // Progress comes later, from the event loop.
        QTimer::singleShot(0, this, [this] {
            if (Stall) {
                Q_EMIT Progress(QStringLiteral("conn-1"), dsOpenPort, 0);
                return;
            }
            if (DialError != 0) {
                Q_EMIT Progress(QStringLiteral("conn-1"), dsConnectDevice, DialError);
                return;
            }
            Up = true;
            Q_EMIT Progress(QStringLiteral("conn-1"), dsConnected, 0);
        });
        return 0;
    }
    int HangUp(const QString& handle) override {
        Calls << QStringLiteral("HangUp(%1)").arg(handle);
        Up = false;
        return 0;
    }
    QString ErrorText(int code) override { return QStringLiteral("dial-up error %1").arg(code); }

    bool Up = false;    // a connection of the entry is up
    int DialError = 0;  // the dial's progress reports this error
    bool Stall = false; // the dial reports its first step and then nothing
    int ListError = 0;  // listing the connections fails with this code
    QStringList Calls;
};
