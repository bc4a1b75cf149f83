// SPDX-License-Identifier: MIT
#pragma once

#include "dialup/DialUpPlatform.h"

#include <QTimer>

// A dial-up platform with one entry, "Modem", whose dial comes up (or fails)
// from the event loop, as a real one does. Records the calls the link makes.
class ScriptedDialUp : public DialUpPlatform {
    Q_OBJECT
public:
    bool available() override { return true; }
    int listEntries(QStringList& names) override {
        names = {QStringLiteral("Modem")};
        return 0;
    }
    int listConnections(QList<DialUpConnection>& connections) override {
        if (listError != 0)
            return listError;
        connections.clear();
        if (up)
            connections << DialUpConnection{QStringLiteral("conn-1"), QStringLiteral("Modem")};
        return 0;
    }
    int ipDetails(const QString&, bool& hasAddress) override {
        hasAddress = up;
        return 0;
    }
    int dial(const QString& entry, QString& handle) override {
        calls << QStringLiteral("Dial(%1)").arg(entry);
        handle = QStringLiteral("conn-1");
        // Progress comes later, from the event loop.
        QTimer::singleShot(0, this, [this] {
            if (stall) {
                Q_EMIT progress(QStringLiteral("conn-1"), DialStep::OpenPort, 0);
                return;
            }
            if (dialError != 0) {
                Q_EMIT progress(QStringLiteral("conn-1"), DialStep::ConnectDevice, dialError);
                return;
            }
            up = true;
            Q_EMIT progress(QStringLiteral("conn-1"), DialStep::Connected, 0);
        });
        return 0;
    }
    int hangUp(const QString& handle) override {
        calls << QStringLiteral("HangUp(%1)").arg(handle);
        up = false;
        return 0;
    }
    QString errorText(int code) override { return QStringLiteral("dial-up error %1").arg(code); }

    bool up = false;    // a connection of the entry is up
    int dialError = 0;  // the dial's progress reports this error
    bool stall = false; // the dial reports its first step and then nothing
    int listError = 0;  // listing the connections fails with this code
    QStringList calls;
};
