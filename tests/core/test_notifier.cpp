// SPDX-License-Identifier: MIT
#include "core/Looks.h"
#include "core/Notifier.h"
#include "tests/support/Fakes.h"
#include "tests/support/FakeStepTimer.h"

#include <QTest>

// Prepares the result of a mail check, lets Notifier::notify act on it, and looks at what reached
// the tray, the sound player, the check timer and the heading. Fakes stand in for the tray, the
// player and the check timer and record what they were told, so nothing is shown or played. The
// table rows combine new mail, failure, sound and automatic checking. A smaller test covers the
// choice of the count picture by itself.
class TestNotifier : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void outcomes_data() {
        QTest::addColumn<bool>("newMail");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<bool>("autoCheck");
        QTest::addColumn<QStringList>("icons");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("heading");
        QTest::newRow("new mail, one") << true << 1 << false << false << true << QStringList{"DICON", "GICON"}
                                       << 500 << "Double click to view 1 new mail at 10:11:12"
                                       << "You have 1 new E-mail !!";
        // New mail outranks the failure: the hint and heading speak of the 12 mails, and the error
        // text does not appear in them.
        QTest::newRow("new mail and a failure, sound")
            << true << 12 << true << true << false << QStringList{"DICON", "PICON"} << 500
            << "Double click to view 12 new mail at 10:11:12"
            << "You have 12 new E-mail !!";
        QTest::newRow("nothing new") << false << 0 << false << false << true << QStringList{"RICON"} << 1000
                                     << "You have no mail at 10:11:12" << QString();
        // Without new mail the error text takes the place of the time in the hint, and the icon
        // changes from RICON to SICON. No heading is sent.
        QTest::newRow("nothing new, failed") << false << 0 << true << false << false << QStringList{"SICON"}
                                             << 1000 << "Error in checking Second" << QString();
    }
    void outcomes() {
        QFETCH(bool, newMail);
        QFETCH(int, count);
        QFETCH(bool, failed);
        QFETCH(bool, sound);
        QFETCH(bool, autoCheck);
        QFETCH(QStringList, icons);
        QFETCH(int, interval);
        QFETCH(QString, hint);
        QFETCH(QString, heading);

        using Pending = CheckOutcome::Pending;
        CheckOutcome outcome;
        outcome.setTotalNewCount(count);
        outcome.setPending(newMail ? Pending::NewMail : Pending::NoMail);
        if (sound)
            outcome.setPending(Pending::Sound);
        if (failed)
            outcome.setFailed(QStringLiteral("Error in checking Second"));
        outcome.setLastCheckTime(QStringLiteral("10:11:12"));
        Options options;
        options.autoCheck = autoCheck;
        options.soundFile = QStringLiteral("/tmp/ding.wav");
        options.loopSound = true;
        FakeTray tray;
        FakeSound player;
        FakeStepTimer checkTimer;
        CheckSchedule schedule(options, checkTimer);
        QTimer notifyTimer;
        // Started here so that the later check proves notify() stopped it; a timer that was never
        // started would be inactive anyway.
        notifyTimer.start(500);
        // Stays empty if no heading is signalled, which is what the rows without new mail expect.
        QString shownHeading;
        // Declared after the objects passed to it, so it is destroyed before them.
        Notifier notifier(outcome, options, tray, player, schedule, notifyTimer);
        connect(&notifier, &Notifier::headingChanged, [&](const QString& h) { shownHeading = h; });
        notifier.notify();

        QVERIFY(!notifyTimer.isActive());
        QCOMPARE(tray.icons, icons);
        QCOMPARE(tray.interval, interval);
        QCOMPARE(tray.state, TrayState::Animated);
        QCOMPARE(tray.hint, hint);
        QCOMPARE(shownHeading, heading);
        QCOMPARE(outcome.listReady(), newMail);
        // The check timer must run after notify() only when automatic checking is on.
        QCOMPARE(checkTimer.isActive(), autoCheck);
        // The pending flags must be used up, or another notify() would find the same news again.
        QVERIFY(!outcome.pending(Pending::NewMail) && !outcome.pending(Pending::NoMail) &&
                !outcome.pending(Pending::Sound));
        // A sound file is set in every row, but without the Sound flag the player must not be
        // called at all.
        QCOMPARE(player.calls, sound ? QStringList{"Play(/tmp/ding.wav,1)"} : QStringList{});
        QCOMPARE(player.playing(), sound);
    }

    void countPictureNames_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("icon");
        QTest::newRow("1") << 1 << "GICON";
        QTest::newRow("9") << 9 << "OICON";
        // 9 is the last count with a picture of its own in this table; 10 and 57 share PICON.
        QTest::newRow("10") << 10 << "PICON";
        QTest::newRow("57") << 57 << "PICON";
    }
    void countPictureNames() {
        QFETCH(int, n);
        QFETCH(QString, icon);
        QCOMPARE(countPicture(n), icon);
    }
};

QTEST_GUILESS_MAIN(TestNotifier)
#include "test_notifier.moc"
