// SPDX-License-Identifier: MIT
#include "app/TrayHost.h"
#include "app/TrayMenu.h"
#include "gui/AppBusyCursor.h"
#include "gui/HandlerGuard.h"
#include "gui/MessageBox.h"
#include "gui/WindowFront.h"
#include "gui/XdgDesktopShell.h"
#include "tests/support/Fakes.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <stdexcept>

// Checks the small pieces that join the program to the desktop: commands built from desktop
// entries, exceptions turned into error boxes, the wait cursor, the tray pictures, and windows
// coming to the front or closing. A test with a twin named _data runs once for each row that twin
// adds. The message box's recording mode and the override cursor are shared by the whole process,
// so the tests that touch them put them back. The window tests wait for real activation, so they
// need a window system that grants it.
class TestUiHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void execArguments_data() {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("command");
        const QString a = "http://www.orlavin.example/?a=1&b=2";
        QTest::newRow("%u") << "firefox %u" << QStringList{"firefox", a};
        QTest::newRow("%U with options")
            << "/usr/bin/browser --new-window %U" << QStringList{"/usr/bin/browser", "--new-window", a};
        QTest::newRow("%f") << "viewer %f" << QStringList{"viewer", a};
        QTest::newRow("%F") << "viewer %F" << QStringList{"viewer", a};
        QTest::newRow("no code: address at the end") << "lynx" << QStringList{"lynx", a};
        // The dropped codes take their whole words with them: no empty arguments stay between the
        // program and the address.
        QTest::newRow("other codes dropped") << "browser %i %c %k %u" << QStringList{"browser", a};
        QTest::newRow("quoted program")
            << "\"/opt/My Browser/run\" %u" << QStringList{"/opt/My Browser/run", a};
        // Without the C++ escapes the second word reads "say \"hi\"": the quotes keep its space
        // from splitting it, and each backslash-quote becomes a plain quote.
        QTest::newRow("escaped quote")
            << "sh-free \"say \\\"hi\\\"\" %u" << QStringList{"sh-free", "say \"hi\"", a};
        QTest::newRow("percent kept") << "b --zoom=100%% %u" << QStringList{"b", "--zoom=100%", a};
        QTest::newRow("code inside a word") << "b --url=%u" << QStringList{"b", "--url=" + a};
        QTest::newRow("empty") << "" << QStringList{};
        // Replacing the code here would make the address itself the program to run, so the command
        // has to be empty.
        QTest::newRow("only a code") << "%u" << QStringList{};
    }
    void execArguments() {
        QFETCH(QString, exec);
        QFETCH(QStringList, command);
        // The address has to be the same text as in execArguments_data, whose expected commands
        // are built from it.
        QCOMPARE(XdgDesktopShell::execArguments(exec, "http://www.orlavin.example/?a=1&b=2"), command);
    }

    // A shell's special characters in the address stay inside its one argument.
    void addressIsOneArgument() {
        // The address has spaces too, so splitting into words after putting it in would give more
        // than two entries.
        const QString evil = "http://x.example/;rm -rf ~ `id` $(id)";
        QCOMPARE(XdgDesktopShell::execArguments("browser %u", evil), (QStringList{"browser", evil}));
    }

    void desktopEntryExec() {
        // The wanted line is surrounded by near misses: an Exec in an earlier group, a key that
        // only begins with Exec, and a TryExec after it. It also has spaces around its equals
        // sign, which must not end up in the value.
        const QString file =
            "[Desktop Action new]\nExec=wrong --new\n\n[Desktop Entry]\nName=B\nExecutable=no\n"
            "Exec = browser %U\nTryExec=browser\n";
        QCOMPARE(XdgDesktopShell::desktopEntryExec(file), QString("browser %U"));
        QCOMPARE(XdgDesktopShell::desktopEntryExec("[Desktop Entry]\nName=x\n"), QString());
    }

    void guardCatchesEverything_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("std exception") << 1 << "Unable to write to /x/TARVOLD.INI";
        QTest::newRow("anything else") << 2 << "An unknown error occurred";
        // An empty what() would give a box without words, so it gets the same text as a thrown
        // value of unknown type.
        QTest::newRow("exception without a text") << 3 << "An unknown error occurred";
        QTest::newRow("no error") << 0 << "";
    }
    void guardCatchesEverything() {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        FakeMessages messages;
        const bool ok = runGuarded(
            [kind] {
                if (kind == 1)
                    throw std::runtime_error("Unable to write to /x/TARVOLD.INI");
                if (kind == 2)
                    throw 42;
                if (kind == 3)
                    throw std::runtime_error("");
            },
            &messages);
        QCOMPARE(ok, kind == 0);
        // An empty text in the row means that no box was shown at all, not a box with nothing in
        // it.
        QCOMPARE(messages.errors, shown.isEmpty() ? QStringList{} : QStringList{shown});
    }

    void guardedSlotUsesTheErrorBox() {
        MessageBox::setRecording(true);
        MessageBox::clearShown();
        struct Handler {
            void run() { throw std::runtime_error("boom"); }
        } handler;
        guarded(&handler, &Handler::run)();
        QCOMPARE(MessageBox::shown(), QStringList{"boom"});
        // The prepared answer serves one question only. The first returns No; the second falls
        // back to its default button, Yes.
        MessageBox::setNextAnswer(QMessageBox::No);
        QCOMPARE(MessageBox::question("t", "Sure?", QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes),
                 QMessageBox::No);
        QCOMPARE(MessageBox::question("t", "Again?", QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes),
                 QMessageBox::Yes);
        MessageBox::setRecording(false);
    }

    void busyCursorIsBalanced() {
        {
            AppBusyCursor cursor;
            cursor.setBusy();
            // Qt keeps override cursors on a stack. If the second call pushed another one, the
            // single setNormal below would leave the wait cursor showing.
            cursor.setBusy();
            QVERIFY(QApplication::overrideCursor());
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            cursor.setNormal();
            QVERIFY(!QApplication::overrideCursor());
            // With nothing set, this call must neither pop a cursor nor upset the setBusy that
            // follows.
            cursor.setNormal();
            cursor.setBusy();
        } // a cursor left busy is given back when it goes
        QVERIFY(!QApplication::overrideCursor());
    }

    void pictures_data() {
        QTest::addColumn<QString>("name");
        for (const char* n : {"CICON", "DICON", "EICON", "FICON", "GICON", "HICON", "IICON", "JICON", "KICON",
                              "LICON", "MICON", "NICON", "OICON", "PICON", "RICON", "SICON"})
            QTest::newRow(n) << QString(n);
    }
    // Every picture is compiled in and draws something at tray sizes.
    void pictures() {
        QFETCH(QString, name);
        QVERIFY(QFile::exists(":/icons/" + name));
        for (int size : {16, 32}) {
            // The resource names are upper case and the name passed here is lower case, so the
            // lookup has to work in either.
            const QImage image = TrayHost::picture(name.toLower()).pixmap(size, size).toImage();
            QCOMPARE(image.width(), size);
            // Counts the pixels that are more than half opaque. Over a quarter of the picture must
            // be: more than 64 of 256 at size 16, more than 256 of 1024 at size 32.
            int opaque = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    opaque += qAlpha(image.pixel(x, y)) > 128;
            QVERIFY2(opaque > size * size / 4, qPrintable(QString::number(opaque)));
        }
    }

    // A window the user minimised comes back when the program shows it again.
    void showInFrontRestoresMinimised() {
        QWidget window;
        window.setWindowTitle("New E-mail !");
        window.show();
        window.showMinimized();
        QVERIFY(window.isMinimized());
        showInFront(window);
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());
        // Activation is granted by the window system some time later, so this is polled, while the
        // window's own state is checked at once.
        QTRY_VERIFY(window.isActiveWindow());
    }

    // The menu as a window of its own (no popup grab) closes once another
    // window takes the focus from it.
    void menuClosesWhenItLosesTheFocus() {
        QWidget other;
        other.show();
        TrayMenu menu;
        menu.addAction(" Check WebMail");
        menu.popup(QPoint(10, 10));
        QVERIFY(menu.isVisible());
        // The menu must really have the focus first; otherwise there would be no loss of focus to
        // close it.
        menu.windowHandle()->requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), menu.windowHandle());
        other.windowHandle()->requestActivate();
        QTRY_VERIFY(!menu.isVisible());
    }
};

QTEST_MAIN(TestUiHelpers)
#include "test_uihelpers.moc"
