// SPDX-License-Identifier: MIT
#include "core/CheckSchedule.h"
#include "tests/support/FakeStepTimer.h"

#include <QSignalSpy>
#include <QTest>

// Drives CheckSchedule with a fake timer, so no real time passes. Step words from a table change
// the options or call the schedule, and the timer's state and last interval are compared at the
// end. The rows fix when the options are read: the interval at arming, the automatic switch at
// arming and again at resuming.
class TestCheckSchedule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Steps, in order: arm, pause, resume, end; on and off switch automatic
    // checking; "minutes=N" changes the interval in the options.
    void steps_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("startedWith"); // the last interval the timer was started with

        // The default interval comes out as 10 minutes: 10 * 60 * 1000 = 600000 milliseconds.
        QTest::newRow("armed") << "arm" << true << 600000;
        // The timer is never started, so its interval stays at -1.
        QTest::newRow("armed, automatic checks off") << "off arm" << false << -1;
        // 1440 minutes are 86400000 milliseconds, which still fits an int.
        QTest::newRow("longest interval") << "minutes=1440 arm" << true << 86400000;
        QTest::newRow("paused") << "arm pause" << false << 600000;
        QTest::newRow("resumed") << "arm pause resume" << true << 600000;
        QTest::newRow("pauses are not counted") << "arm pause pause resume" << true << 600000;
        QTest::newRow("resumed with automatic checks off") << "arm pause off resume" << false << 600000;
        // Arming while switched off starts nothing but still counts as armed, so a later resume
        // can start the timer.
        QTest::newRow("resumed with automatic checks switched on") << "off arm on resume" << true << 600000;
        // Five minutes would be 300000; resume keeps the 600000 taken at arming.
        QTest::newRow("an interval changed since arming waits for the next arm")
            << "arm minutes=5 pause resume" << true << 600000;
        QTest::newRow("rearmed with the new interval") << "arm minutes=5 arm" << true << 300000;
        // The second arm stops the running timer; the interval is left over from the first start.
        QTest::newRow("rearmed with automatic checks off") << "arm off arm" << false << 600000;
        QTest::newRow("ended") << "arm end" << false << 600000;
        // The end is final: neither resume nor arm starts the timer again.
        QTest::newRow("nothing starts it after the end") << "arm end resume arm" << false << 600000;
    }
    void steps() {
        QFETCH(QString, steps);
        QFETCH(bool, active);
        QFETCH(int, startedWith);
        // Steps change these options after the schedule is built, and it must see the changes;
        // declared first, they outlive it.
        Options options;
        FakeStepTimer timer;
        CheckSchedule schedule(options, timer);
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("arm"))
                schedule.rearm();
            else if (step == QLatin1String("pause"))
                schedule.pause();
            else if (step == QLatin1String("resume"))
                schedule.resume();
            else if (step == QLatin1String("end"))
                schedule.end();
            else if (step == QLatin1String("on") || step == QLatin1String("off"))
                options.autoCheck = step == QLatin1String("on");
            else if (step.startsWith(QLatin1String("minutes=")))
                options.checkIntervalMinutes = step.section(QLatin1Char('='), 1).toInt();
            else
                QFAIL(qPrintable(step));
        }
        // The timer and the schedule are asked separately, so that isActive() cannot drift from
        // what the timer really does.
        QCOMPARE(timer.running, active);
        QCOMPARE(schedule.isActive(), active);
        QCOMPARE(timer.interval, startedWith);
    }

    // Each time the timer runs out a check is due, and the timer goes on.
    void dueAtEachTimeout() {
        Options options;
        FakeStepTimer timer;
        CheckSchedule schedule(options, timer);
        QSignalSpy due(&schedule, &CheckSchedule::due);
        schedule.rearm();
        // Two timeouts with no rearm between them: both must report a due check and leave the
        // schedule active.
        timer.fire(2);
        QCOMPARE(due.size(), 2);
        QVERIFY(schedule.isActive());
    }
};

QTEST_GUILESS_MAIN(TestCheckSchedule)
#include "test_checkschedule.moc"
