// SPDX-License-Identifier: MIT
#include "core/Activity.h"

#include <QTest>

#include <stdexcept>

// Replays steps on a fresh Activity and compares the signals it sends and the state it reports
// with what is expected. The tests cover the running flags for checks and deletes, the scope that
// sets and clears the delete flag, the one-way shutdown stages, and the check held back during a
// delete.
class TestActivity : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Steps: check+ / check- / delete+ / delete- set what runs; what is told,
    // in order: Running, NotRunning (the check), Unwound (nothing runs any more).
    void whatIsTold_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("a check") << "check+ check-" << QStringList{"Running", "NotRunning", "Unwound"};
        // A delete has no start or stop notice here; it shows up only through Unwound when it was
        // the last thing running.
        QTest::newRow("a delete") << "delete+ delete-" << QStringList{"Unwound"};
        // Running is a flag, not a count: the second check+ changes nothing, the first check-
        // already ends the check, and the second is silent.
        QTest::newRow("told once for each change")
            << "check+ check+ check- check-" << QStringList{"Running", "NotRunning", "Unwound"};
        // After check- the delete is still running, so Unwound waits for delete-.
        QTest::newRow("unwound only when the last one returns")
            << "delete+ check+ check- delete-" << QStringList{"Running", "NotRunning", "Unwound"};
        // Clearing flags that are already clear is no change, so not even Unwound is told.
        QTest::newRow("nothing ran") << "check- delete-" << QStringList{};
    }
    void whatIsTold() {
        QFETCH(QString, steps);
        QFETCH(QStringList, told);
        Activity activity;
        QStringList seen;
        // Sender and receiver share a thread, so the slots run inside the setters and the list is
        // complete without an event loop.
        connect(&activity, &Activity::checkRunningChanged, this,
                [&seen](bool running) { seen << (running ? "Running" : "NotRunning"); });
        connect(&activity, &Activity::unwound, this, [&seen] { seen << "Unwound"; });
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            const bool on = step.endsWith(QLatin1Char('+'));
            if (step.startsWith(QLatin1String("check")))
                activity.setCheckRunning(on);
            else
                activity.setDeleteRunning(on);
        }
        QCOMPARE(seen, told);
        QVERIFY(activity.idle());
    }

    // A scope marks its work as running until it ends, also by an exception.
    void scopeEndsWithAnError() {
        Activity activity;
        bool runningInside = false;
        try {
            const Activity::Scope running = activity.deleteScope();
            // Noted in a variable and verified after the handler, because the scope must be left
            // by the exception for the test to mean anything.
            runningInside = activity.deleteRunning() && !activity.idle();
            if (runningInside)
                throw std::runtime_error("Cannot create file temp2.html");
        } catch (const std::runtime_error&) {
        }
        QVERIFY(runningInside);
        // Unwinding destroyed the scope before the handler was entered, so the delete flag must be
        // clear by now.
        QVERIFY(activity.idle());
    }

    // The end only moves on; a stage already passed is ignored.
    void endOnlyMovesOn_data() {
        QTest::addColumn<QList<Shutdown>>("stages");
        QTest::addColumn<Shutdown>("reached");
        QTest::newRow("step by step")
            << QList<Shutdown>{Shutdown::Requested, Shutdown::Unwinding, Shutdown::Done} << Shutdown::Done;
        QTest::newRow("straight to the end") << QList<Shutdown>{Shutdown::Done} << Shutdown::Done;
        // Unwinding is reached first; Requested and Running come earlier in the order, so both
        // calls leave the stage where it is.
        QTest::newRow("no way back") << QList<Shutdown>{Shutdown::Unwinding, Shutdown::Requested,
                                                        Shutdown::Running}
                                     << Shutdown::Unwinding;
    }
    void endOnlyMovesOn() {
        QFETCH(QList<Shutdown>, stages);
        QFETCH(Shutdown, reached);
        Activity activity;
        QVERIFY(!activity.ending());
        for (const Shutdown stage : stages)
            activity.setShutdown(stage);
        QCOMPARE(activity.shutdown(), reached);
        QVERIFY(activity.ending());
    }

    // A check asked for during a delete is held once, whatever the number of asks.
    void checkHeldForTheDelete() {
        Activity activity;
        QVERIFY(!activity.takeCheckAfterDelete());
        activity.holdCheckUntilDeleteEnds();
        activity.holdCheckUntilDeleteEnds();
        // Taking the held check also clears it: two holds give true once, then false.
        QVERIFY(activity.takeCheckAfterDelete());
        QVERIFY(!activity.takeCheckAfterDelete());
    }
};

QTEST_GUILESS_MAIN(TestActivity)
#include "test_activity.moc"
