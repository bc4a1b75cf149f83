// SPDX-License-Identifier: MIT
#pragma once

#include "tests/support/FakeStepTimer.h"

// Link against orlntf_dialup to use these.

#include "dialup/DialUpPlatform.h"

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
    bool available() override { return present; }
    int listEntries(QStringList& names) override {
        calls << QStringLiteral("ListEntries");
        names = entriesError == 0 ? entries : QStringList();
        return entriesError;
    }
    int listConnections(QList<DialUpConnection>& connections) override {
        calls << QStringLiteral("ListConnections");
        connections = connectionsError == 0 ? active : QList<DialUpConnection>();
        return connectionsError;
    }
    int ipDetails(const QString& handle, bool& hasAddress) override {
        calls << QStringLiteral("IpDetails(%1)").arg(handle);
        hasAddress = addresses.value(handle, false);
        return ipErrors.value(handle, 0);
    }
    // Answers nextHandle and plays Script from the event loop, one step per turn.
    int dial(const QString& entry, QString& handle) override {
        calls << QStringLiteral("Dial(%1)").arg(entry);
        if (duringDial) // what a real platform's wait for its answer lets run
            duringDial();
        if (dialError != 0)
            return dialError;
        handle = nextHandle;
        m_step = 0;
        if (!script.isEmpty())
            QTimer::singleShot(0, this, [this] { playStep(); });
        return 0;
    }
    int hangUp(const QString& handle) override {
        calls << QStringLiteral("HangUp(%1)").arg(handle);
        return 0;
    }
    QString errorText(int code) override { return texts.value(code); }
    void cancelCalls() override { calls << QStringLiteral("CancelCalls"); }
    QString stateText(DialStep step) override { return stateTexts.value(static_cast<int>(step)); }

    // Reports a step by its number for the handle of the last dial.
    void report(int step, int error = 0) { Q_EMIT progress(nextHandle, static_cast<DialStep>(step), error); }

    bool present = true;
    QStringList entries;
    int entriesError = 0;
    QList<DialUpConnection> active;
    int connectionsError = 0;
    QHash<QString, bool> addresses; // handle -> has an IP address
    QHash<QString, int> ipErrors;   // handle -> error of its IP details
    int dialError = 0;
    QString nextHandle = QStringLiteral("conn1");
    QList<QPair<int, int>> script;    // (state, error) reported after Dial, in order
    std::function<void()> duringDial; // runs inside Dial, before it answers
    QHash<int, QString> texts;
    QHash<int, QString> stateTexts;
    QStringList calls;

private:
    void playStep() {
        if (m_step >= script.size())
            return;
        const QPair<int, int> step = script.at(m_step++);
        report(step.first, step.second);
        if (m_step < script.size())
            QTimer::singleShot(0, this, [this] { playStep(); });
    }
    qsizetype m_step = 0;
};
