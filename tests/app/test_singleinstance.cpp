// SPDX-License-Identifier: MIT
#include "app/SingleInstance.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <unistd.h>

// Checks that one copy of the program runs per name and folder, and that a later start can call
// the first one forward. Most tests put several SingleInstance objects in one process over a
// temporary folder, where claim takes the lock and listen opens the socket that
// askRunningToComeForward reaches. The last test does the same with real processes and also looks
// at the first one's limits, memory file and ending.
class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Both objects live in this process, so the lock must refuse a second holder even there.
    // previousInstance tells a refused claim from a granted one.
    void secondClaimFails() {
        QTemporaryDir folder;
        SingleInstance first("orlntf", folder.path());
        QVERIFY(first.claim());
        QVERIFY(!first.previousInstance());
        SingleInstance second("orlntf", folder.path());
        QVERIFY(!second.claim());
        QVERIFY(second.previousInstance());
        // Another program file's name is another lock.
        SingleInstance other("orlntf-copy", folder.path());
        QVERIFY(other.claim());
    }

    // The inner scope destroys the holder while its folder stays, so the next claim meets whatever
    // it left behind.
    void lockOfADeadInstanceIsTaken() {
        QTemporaryDir folder;
        {
            SingleInstance gone("orlntf", folder.path());
            QVERIFY(gone.claim());
        }
        SingleInstance next("orlntf", folder.path());
        QVERIFY(next.claim());
    }

    // No folder can be made under /proc, not even by root, so no lock can be placed there. The
    // claim is granted all the same, and no earlier instance is reported.
    void unwritableFolderDoesNotStopTheProgram() {
        SingleInstance nowhere("orlntf", "/proc/no-such-folder");
        QVERIFY(nowhere.claim());
        QVERIFY(!nowhere.previousInstance());
    }

    void secondStartAsksFirstToComeForward() {
        QTemporaryDir folder;
        SingleInstance first("orlntf", folder.path());
        QVERIFY(first.claim());
        QVERIFY(first.listen());
        QSignalSpy forward(&first, &SingleInstance::comeForward);
        SingleInstance second("orlntf", folder.path());
        QVERIFY(!second.claim());
        QVERIFY(second.askRunningToComeForward());
        // Passes only if the signal comes while this wait runs the event loop.
        QVERIFY(forward.wait(10000));
        // The socket is the user's only.
        QVERIFY(
            !(QFile::permissions(first.socketPath()) & (QFileDevice::WriteOther | QFileDevice::WriteGroup)));
    }

    void runtimeFolderIsPrivate() {
        const QString folder = SingleInstance::runtimeFolder();
        QVERIFY(!folder.isEmpty());
        const auto p = QFile::permissions(folder);
        QVERIFY(!(p & (QFileDevice::WriteOther | QFileDevice::WriteGroup)));
    }

#ifdef ORLNTF_PROGRAM
    // The real program: a second start ends at once with 0 while the first runs on.
    void secondProgramEndsAtOnce() {
        QTemporaryDir folder;
        // The copy keeps the name orlntf so that its socket path matches the probe's below, and it
        // lies in an empty folder where its settings file can be looked for at the end.
        const QString program = folder.filePath("orlntf");
        QVERIFY(QFile::copy(ORLNTF_PROGRAM, program));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess first;
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(program, {});
        QVERIFY(first.waitForStarted(10000));
        // Never claims anything; it serves only to work out the socket path.
        SingleInstance probe("orlntf");
        // The socket's appearance shows that the first program is listening, so the second is not
        // started too early.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(probe.socketPath()), 20000);
        // Its memory holds passwords: no core file, and no reading of it by
        // the user's other processes (the system then gives its /proc files
        // to root).
        const QString proc = QStringLiteral("/proc/%1/").arg(first.processId());
        QFile limits(proc + "limits");
        QVERIFY(limits.open(QIODevice::ReadOnly));
        QByteArray coreLine;
        for (const QByteArray& line : limits.readAll().split('\n')) {
            if (line.startsWith("Max core file size"))
                coreLine = line;
        }
        // The soft limit comes first, then the hard one, and both must be 0. The system pads the
        // columns, so simplified first reduces the gaps to single spaces.
        QVERIFY2(coreLine.simplified().startsWith("Max core file size 0 0 "), coreLine.constData());
        // Run as root, the file would belong to root in any case and the check would prove
        // nothing.
        if (::getuid() != 0)
            QCOMPARE(QFileInfo(proc + "mem").ownerId(), 0u);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(program, {});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        // A signal ends the first the normal way, with its settings saved.
        ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(20000));
        // Qt reports a process killed by a signal as a crash, so a normal exit shows that the
        // program handled SIGTERM itself.
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(QFile::exists(folder.filePath("TARVOLD.INI")));
    }
#endif
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
