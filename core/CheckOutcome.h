// SPDX-License-Identifier: MIT
#pragma once

#include <QFlags>
#include <QObject>
#include <QString>

// What the last check came to, kept until the next one: the new messages
// listed, the time it ended, whether an account failed, whether the list is
// ready to be shown, and what the notifier has still to show of it. The check
// writes it, the delete takes its messages off the count; the notifier, the
// tray and the windows read it. UI thread only.
class CheckOutcome : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The new messages listed: the check's total, less those the delete took off.
    int totalNewCount() const { return m_totalNewCount; }
    void setTotalNewCount(int count);

    // The time of day the last check ended, as the tray's hints show it.
    const QString& lastCheckTime() const { return m_lastCheckTime; }
    void setLastCheckTime(const QString& time) { m_lastCheckTime = time; }

    // Whether an account of the check failed, and the hint that names the last that did.
    bool failed() const { return m_failed; }
    const QString& errorText() const { return m_errorText; }
    void setFailed(const QString& errorText);
    void clearFailure();

    // The list of new messages waits to be shown by a double click, until a window shows it.
    bool listReady() const { return m_listReady; }
    void setListReady(bool ready) { m_listReady = ready; }

    // What the notifier has still to show of the check just ended.
    enum class Pending { NewMail = 0x1, NoMail = 0x2, Sound = 0x4 };
    Q_DECLARE_FLAGS(PendingShows, Pending)
    bool pending(Pending what) const { return m_pending.testFlag(what); }
    void setPending(Pending what) { m_pending |= what; }
    // Whether it was pending; it is not any more.
    bool takePending(Pending what);

Q_SIGNALS:
    // The count changed: the check began or counted an account, or the delete took a message off.
    void totalNewCountChanged(int count);

private:
    int m_totalNewCount = 0;
    QString m_lastCheckTime;
    bool m_failed = false;
    QString m_errorText;
    bool m_listReady = false;
    PendingShows m_pending;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CheckOutcome::PendingShows)
