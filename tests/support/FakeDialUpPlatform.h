// SPDX-License-Identifier: MIT
#pragma once

// Link against orlntf_dialup to use these.

#include "DialUpPlatform.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QTimer>

#include <functional>

// A dial-up platform that records its calls and plays back a scripted dial.
// Every list and answer is a public field; set them before the link asks.
class FakeDialUpPlatform : public DialUpPlatform {
public:
    bool Available() override { return Present; }
    int ListEntries(QStringList& names) override {
        Calls << QStringLiteral("ListEntries");
        names = EntriesError == 0 ? Entries : QStringList();
        return EntriesError;
    }
    int ListConnections(QList<DialUpConnection>& connections) override {
        Calls << QStringLiteral("ListConnections");
        connections = ConnectionsError == 0 ? Active : QList<DialUpConnection>();
        return ConnectionsError;
    }
    int IpDetails(const QString& handle, bool& hasAddress) override {
        Calls << QStringLiteral("IpDetails(%1)").arg(handle);
        hasAddress = Addresses.value(handle, false);
        return IpErrors.value(handle, 0);
    }
    // Answers NextHandle and plays Script from the event loop, one step per turn.
    int Dial(const QString& entry, QString& handle) override {
        Calls << QStringLiteral("Dial(%1)").arg(entry);
        if (DialError != 0)
            return DialError;
        handle = NextHandle;
        m_step = 0;
        if (!Script.isEmpty())
            QTimer::singleShot(0, this, [this] { PlayStep(); });
        return 0;
    }
    int HangUp(const QString& handle) override {
        Calls << QStringLiteral("HangUp(%1)").arg(handle);
        return 0;
    }
    QString ErrorText(int code) override { return Texts.value(code); }
    QString StateText(int state) override { return StateTexts.value(state); }

    // Reports a progress state for the handle of the last dial.
    void Report(int state, int error = 0) { Q_EMIT Progress(NextHandle, state, error); }

    bool Present = true;
    QStringList Entries;
    int EntriesError = 0;
    QList<DialUpConnection> Active;
    int ConnectionsError = 0;
    QHash<QString, bool> Addresses; // handle -> has an IP address
    QHash<QString, int> IpErrors;   // handle -> error of its IP details
    int DialError = 0;
    QString NextHandle = QStringLiteral("conn1");
    QList<QPair<int, int>> Script; // (state, error) reported after Dial, in order
    QHash<int, QString> Texts;
    QHash<int, QString> StateTexts;
    QStringList Calls;

private:
    void PlayStep() {
        if (m_step >= Script.size())
            return;
        const QPair<int, int> step = Script.at(m_step++);
        Report(step.first, step.second);
        if (m_step < Script.size())
            QTimer::singleShot(0, this, [this] { PlayStep(); });
    }
    qsizetype m_step = 0;
};

// A one-second beat that fires only when told.
class FakeSecondTimer : public SecondTimer {
public:
    void Start(int intervalMs, std::function<void()> tick) override {
        Interval = intervalMs;
        Running = true;
        m_tick = std::move(tick);
    }
    void Stop() override { Running = false; }
    void Fire(int times = 1) {
        for (int i = 0; i < times && Running; ++i)
            m_tick();
    }
    int Interval = 0;
    bool Running = false;

private:
    std::function<void()> m_tick;
};
