// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <utility>

// How far the program's end has come; it only ever moves on.
enum class Shutdown {
    Running,   // no end asked for
    Requested, // requests under way fail and nothing new starts; the end goes on from the event loop
    Unwinding, // the end waits for the check or delete still on the stack to return
    Done,      // the end has run: settings saved, clients gone
};

// What runs now on the one thread, and how far the program's end has come. A
// check or a delete waits with a local event loop, so other handlers run in
// the middle of it: they ask here before they start anything.
class Activity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Marks a check or a delete as running for as long as it lives, whatever ends the scope.
    class Scope {
    public:
        Scope(Activity& activity, void (Activity::*set)(bool)) : m_activity(activity), m_set(set) {
            (m_activity.*m_set)(true);
        }
        ~Scope() { (m_activity.*m_set)(false); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Activity& m_activity;
        void (Activity::*m_set)(bool);
    };
    [[nodiscard]] Scope checkScope() { return {*this, &Activity::setCheckRunning}; }
    [[nodiscard]] Scope deleteScope() { return {*this, &Activity::setDeleteRunning}; }

    bool checkRunning() const { return m_checkRunning; }
    bool deleteRunning() const { return m_deleteRunning; }
    // Neither a check nor a delete is on the stack.
    bool idle() const { return !m_checkRunning && !m_deleteRunning; }
    void setCheckRunning(bool running);
    void setDeleteRunning(bool running);

    // A check asked for while a delete runs starts once the delete has ended.
    void holdCheckUntilDeleteEnds() { m_checkAfterDelete = true; }
    bool checkAfterDelete() const { return m_checkAfterDelete; }
    // Whether a check waits for the delete's end; it no longer does.
    bool takeCheckAfterDelete() { return std::exchange(m_checkAfterDelete, false); }

    Shutdown shutdown() const { return m_shutdown; }
    // The end has been asked for, or has run.
    bool ending() const { return m_shutdown != Shutdown::Running; }
    // Moves the end on to `stage`; a stage it has passed is ignored.
    void setShutdown(Shutdown stage);

Q_SIGNALS:
    void checkRunningChanged(bool running);
    // The last check or delete on the stack has returned.
    void unwound();

private:
    bool m_checkRunning = false;
    bool m_deleteRunning = false;
    bool m_checkAfterDelete = false;
    Shutdown m_shutdown = Shutdown::Running;
};
