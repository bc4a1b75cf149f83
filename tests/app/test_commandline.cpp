// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"
#include "core/Version.h"

#include <QProcess>
#include <QtTest>

// Checks how the program answers its command line, in two table-driven halves. The first starts
// the real executable as a child process and compares its exit code and output; the second calls
// readCommandLine directly with a made-up environment and looks at the action it returns. Each
// _data slot fills the rows that QtTest feeds to the slot of the same name, one run per row,
// fetched by column name.
class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The real program file, started with no display at all: what it prints
    // and the status it ends with, before any tray or window is made.
    void programAnswersWithoutDisplay_data() {
        // The out and err columns hold a part of the expected text, but an empty one demands that
        // the stream stay empty. The rows expect exit code 0 for an answered request, 2 for a bad
        // argument and 1 for no display.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "usage: orlntf [--help | --version]"
                              << "";
        QTest::newRow("short help") << QStringList{"-h"} << 0 << "--version  show the version"
                                    << "";
        QTest::newRow("version") << QStringList{"--version"} << 0 << ProgramTitle + "\n"
                                 << "";
        // The option takes the next argument as its value, so xcb is not refused as a stray
        // argument the way inbox is below.
        QTest::newRow("help after a Qt option") << QStringList{"-platform", "xcb", "--help"} << 0 << "usage:"
                                                << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                        << "orlntf: unknown option '--bogus'; usage: orlntf";
        QTest::newRow("stray argument") << QStringList{"inbox"} << 2 << ""
                                        << "unknown option 'inbox'";
        QTest::newRow("Qt option without its value") << QStringList{"-platform"} << 2 << ""
                                                     << "needs a value";
        QTest::newRow("no display") << QStringList{} << 1 << ""
                                    << "orlntf: no display";
        QTest::newRow("no display for X11") << QStringList{"-platform", "xcb"} << 1 << ""
                                            << "no display";
    }
    void programAnswersWithoutDisplay() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without this the "no display" rows would depend on the desktop running the test.
        // QT_QPA_PLATFORM goes too, since a value such as offscreen needs no display and the
        // program would run on instead of ending.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(ORLNTF_PROGRAM, args);
        // Also false when the program could not be started at all.
        QVERIFY(program.waitForFinished(20000));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        const QString stdoutText = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString stderrText = QString::fromLocal8Bit(program.readAllStandardError());
        // Every text contains the empty string, so an expected silence needs a comparison of its
        // own.
        if (out.isEmpty())
            QCOMPARE(stdoutText, QString());
        else
            QVERIFY2(stdoutText.contains(out), qPrintable(stdoutText));
        if (err.isEmpty()) {
            QCOMPARE(stderrText, QString());
        } else {
            QVERIFY2(stderrText.contains(err), qPrintable(stderrText));
            // One line, ending in a newline.
            QCOMPARE(stderrText.count('\n'), 1);
            QVERIFY(stderrText.endsWith('\n'));
        }
    }

    // Which environments count as having somewhere to show the program.
    void displayIsFound_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<bool>("run");
        QTest::newRow("X11 display") << QStringList{} << QStringList{"DISPLAY=:0"} << true;
        QTest::newRow("Wayland socket") << QStringList{} << QStringList{"WAYLAND_DISPLAY=wayland-0"} << true;
        QTest::newRow("empty DISPLAY") << QStringList{} << QStringList{"DISPLAY="} << false;
        // The platform asked for decides which variable counts: xcb needs DISPLAY, and a Wayland
        // socket does not help it.
        QTest::newRow("X11 asked, only Wayland there")
            << QStringList{} << QStringList{"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-0"} << false;
        // One usable entry in the list is enough: wayland has no socket here, but xcb finds
        // DISPLAY.
        QTest::newRow("Wayland then X11, X11 there")
            << QStringList{} << QStringList{"QT_QPA_PLATFORM=wayland;xcb", "DISPLAY=:1"} << true;
        QTest::newRow("offscreen needs none")
            << QStringList{} << QStringList{"QT_QPA_PLATFORM=offscreen"} << true;
        QTest::newRow("plugin options after a colon")
            << QStringList{} << QStringList{"QT_QPA_PLATFORM=offscreen:fontengine=freetype"} << true;
        QTest::newRow("option overrides the environment")
            << QStringList{"-platform", "xcb"} << QStringList{"QT_QPA_PLATFORM=offscreen"} << false;
        QTest::newRow("option with equals sign")
            << QStringList{"--platform=offscreen"} << QStringList{} << true;
        // The option stands in for DISPLAY, which is not set in this row.
        QTest::newRow("display given as an option")
            << QStringList{"-display", ":2", "-platform", "xcb"} << QStringList{} << true;
        QTest::newRow("Qt flag passes") << QStringList{"-reverse"} << QStringList{"DISPLAY=:0"} << true;
    }
    void displayIsFound() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, env);
        QFETCH(bool, run);
        // Starts empty, so only the row's own entries count.
        QProcessEnvironment environment;
        // Splits at the first equals sign only: QT_QPA_PLATFORM=offscreen:fontengine=freetype
        // gives the value offscreen:fontengine=freetype, whole.
        for (const QString& entry : env)
            environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
        const CommandLineAction action = readCommandLine("orlntf", args, environment);
        QCOMPARE(action.run, run);
        if (!run) {
            QCOMPARE(action.exitCode, 1);
            QVERIFY(action.toStderr.startsWith("orlntf: no display"));
        }
    }
};

// No GUI application is made, so the test itself needs no display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
