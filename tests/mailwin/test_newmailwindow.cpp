// SPDX-License-Identifier: MIT
#include "tests/mailwin/CheckedSession.h"
#include "tests/mailwin/MailWindowFixture.h"

#include "check/HttpClient.h"
#include "core/Config.h"
#include "core/Version.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

// The new-mail window without a server: creation, sizing, showing, closing, Go!.
class TestNewMailWindow : public QObject {
    Q_OBJECT

    static QSize outer(const QWidget& w) { return w.frameGeometry().size(); }

private Q_SLOTS:
    // Checks the window before it is ever shown and before the list holds anything, so every value
    // here is a starting value set on construction.
    void createdAsDesigned() {
        MailWindow w;
        QCOMPARE(outer(w.window), QSize(606, 392));
        QCOMPARE(w.heading(), QString("You have 1 new E-mail  !"));
        auto* combo = w.child<QComboBox>("siteCombo");
        QCOMPARE(combo->count(), 1);
        QCOMPARE(combo->currentText(), webMailHost());
        QVERIFY(w.progress()->isHidden());
        QCOMPARE(w.progress()->maximum(), 100);
        // The list starts without rows while the heading already reads 1, so the starting heading
        // is not a row count.
        QCOMPARE(w.view()->model()->rowCount(), 0);
        QVERIFY(w.view()->markedRows().isEmpty());
        QCOMPARE(w.view()->model()->headerData(MailList::SizeColumn, Qt::Horizontal).toString(),
                 QString("Size(K)"));
        // The seven widths add up to 596, ten less than the outer width of 606. The same gap of
        // ten holds for each row of resize_data.
        QCOMPARE(w.widths(), (QList<int>{84, 192, 145, 49, 122, 2, 2}));
        QCOMPARE(w.view()->verticalHeader()->defaultSectionSize(), 18);
        QCOMPARE(w.view()->font().pixelSize(), 11);
        QCOMPARE(w.view()->font().family(), QString("Arial"));
        QVERIFY(w.child<QLabel>("headingLabel")->font().bold());
    }

    // Made after a check has filled the list: its first row marked and current.
    void madeOverAFilledList() {
        // The parts come without a window, so the list can be filled first. MailWindow has its
        // window from the start and could only be filled afterwards.
        MailWindowParts parts;
        fillList(parts.list, {{"A", "m1"}, {"A", "m2"}});
        const auto window = parts.makeWindow();
        QCOMPARE(window->mailView()->markedRows(), QList<int>{0});
        QCOMPARE(window->mailView()->currentIndex().row(), 0);
    }

    // Qt Test runs resize() once for each row added here. Both sizes are outer sizes, frame
    // included. The first four widths grow with the outer width divided by 606, the two narrow
    // ones stay at 2, and the fifth takes what is left of the outer width less ten.
    void resize_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<QList<int>>("widths");
        using L = QList<int>;
        QTest::newRow("too small springs back")
            << QSize(500, 300) << QSize(606, 392) << L{84, 192, 145, 49, 122, 2, 2};
        QTest::newRow("606") << QSize(606, 400) << QSize(606, 400) << L{84, 192, 145, 49, 122, 2, 2};
        // 800 / 606 is about 1.32, so 84, 192, 145 and 49 become 111, 253, 191 and 65. The fifth
        // column gets 800 - 10 - 4 - 620 = 166, where scaling 122 would give only 161.
        QTest::newRow("800") << QSize(800, 500) << QSize(800, 500) << L{111, 253, 191, 65, 166, 2, 2};
        // The factor is exactly 1.5, so 145 and 49 give 217.5 and 73.5, which are expected as 218
        // and 74. The fifth column gets 909 - 10 - 4 - 706 = 189.
        QTest::newRow("909, halves to even")
            << QSize(909, 392) << QSize(909, 392) << L{126, 288, 218, 74, 189, 2, 2};
        QTest::newRow("1212") << QSize(1212, 392) << QSize(1212, 392) << L{168, 384, 290, 98, 258, 2, 2};
        // Width and height are held to their minimum separately: the height goes back up to 392
        // while the width of 800 is kept.
        QTest::newRow("height only too small")
            << QSize(800, 392 - 1) << QSize(800, 392) << L{111, 253, 191, 65, 166, 2, 2};
    }
    void resize() {
        QFETCH(QSize, size);
        QFETCH(QSize, expected);
        QFETCH(QList<int>, widths);
        MailWindow w;
        w.window.show();
        // The frame margins are measured next, and they are only reliable once the window system
        // has put the window on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        const QSize extra = w.window.frameGeometry().size() - w.window.size();
        // QWidget::resize() sets the size without the frame, so the frame's share is taken off to
        // reach the wanted outer size.
        w.window.resize(size - extra);
        // Resizing and springing back may take several turns of the event loop, so this polls
        // instead of comparing once.
        QTRY_COMPARE(outer(w.window), expected);
        QCOMPARE(w.widths(), widths);
    }

    // Three rounds show that the correction to the minimum is not spent after its first use. The
    // valid size of 700 x 450 in between makes sure each 606 x 392 comes from a new correction and
    // is not left over from the last round.
    void springsBackEveryTime() {
        MailWindow w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        const QSize extra = w.window.frameGeometry().size() - w.window.size();
        for (int round = 0; round < 3; ++round) {
            w.window.resize(QSize(500, 300) - extra);
            QTRY_COMPARE(outer(w.window), QSize(606, 392));
            w.window.resize(QSize(700, 450) - extra);
            QTRY_COMPARE(outer(w.window), QSize(700, 450));
        }
    }

    // The widths of the last sizing stay while the check and the delete change the rows.
    void widthsSurviveListChanges() {
        MailWindow w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // Only the width allows for the frame, because the column widths depend on the outer
        // width. The height just has to stay above the minimum.
        w.window.resize(909 - (w.window.frameGeometry().width() - w.window.width()), 400);
        QTRY_COMPARE(w.widths(), (QList<int>{126, 288, 218, 74, 189, 2, 2}));
        // Filling, removing one row from the middle and clearing are three different changes to
        // the model, and none of them may make the header size its columns anew.
        w.fill({{"A", "m1"}, {"A", "m2"}, {"B", "m3"}});
        QVERIFY(w.list.remove(w.list.at(1)));
        w.list.clear();
        QCOMPARE(w.widths(), (QList<int>{126, 288, 218, 74, 189, 2, 2}));
    }

    // Sets up the state a finished check leaves behind, with a ready list, a changed tray hint and
    // a running timer, then expects showing the window alone to undo all of it.
    void showEndsTheNotification() {
        MailWindow w;
        w.outcome.setListReady(true);
        w.tray.hint = "New mail";
        w.checkTimer.start(600000);
        w.window.show();
        QVERIFY(!w.outcome.listReady());
        QCOMPARE(w.tray.hint, ProgramTitle);
        QCOMPARE(w.tray.state, TrayState::Enabled);
        QVERIFY(!w.checkTimer.isActive());
    }

    // Closed by its close button, or by Escape (on the window or in the list): alike.
    void close_data() {
        QTest::addColumn<bool>("autoCheck");
        QTest::addColumn<QString>("how");
        // Three ways of closing, each with automatic checks on and off, make six rows.
        for (const char* how : {"close", "Escape", "Escape in the list"}) {
            QTest::addRow("automatic checks on, %s", how) << true << QString::fromLatin1(how);
            QTest::addRow("automatic checks off, %s", how) << false << QString::fromLatin1(how);
        }
    }
    void close() {
        QFETCH(bool, autoCheck);
        QFETCH(QString, how);
        MailWindow w;
        // Set before the window closes, since closing is what decides whether the timer starts.
        w.opts.autoCheck = autoCheck;
        w.window.show();
        // The key goes either to the window or straight to the list view, which has the focus in
        // normal use and must not swallow Escape.
        if (how == "close")
            QVERIFY(w.window.close());
        else
            QTest::keyClick(how == "Escape" ? static_cast<QWidget*>(&w.window) : w.window.mailView(),
                            Qt::Key_Escape);
        QVERIFY(w.window.isHidden());
        QCOMPARE(w.checkTimer.isActive(), autoCheck);
        // The interval is compared in both cases, also where the timer was not started.
        QCOMPARE(w.checkTimer.interval, 600000);
        // Hidden, not gone: it shows again.
        w.window.show();
        QVERIFY(w.window.isVisible());
        // Showing the window again stops the timer that closing it may have started.
        QVERIFY(!w.checkTimer.isActive());
    }

    // QWidget::close() returns false when the close event is ignored. The refusal is silent: no
    // error box appears, and the timer that a real close would start stays off.
    void closeRefusedWhileDeleting() {
        MailWindow w;
        w.window.show();
        w.activity.setDeleteRunning(true);
        QVERIFY(!w.window.close());
        QVERIFY(w.window.isVisible());
        QVERIFY(!w.checkTimer.isActive());
        QVERIFY(w.messages.errors.isEmpty());
    }

    // The calls column holds the expected calls in order. The browser is tried only after the
    // shell failed to open the address, and the scheme turns to https only when the host itself is
    // known as secure.
    void go_data() {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("secureHost");
        QTest::addColumn<QStringList>("calls");
        const QString address = "http://" + webMailHost();
        const QString secure = "https://" + webMailHost();
        QTest::newRow("shell opens") << true << QString() << QStringList{"Open(" + address + ")"};
        QTest::newRow("browser fallback")
            << false << QString() << QStringList{"Open(" + address + ")", "Browser(" + address + ")"};
        QTest::newRow("host known to speak TLS")
            << true << webMailHost() << QStringList{"Open(" + secure + ")"};
        // The known host merely ends in the web mail host's name, so a match on the ending alone
        // would wrongly pick https here.
        QTest::newRow("another host speaks TLS")
            << true << "other." + webMailHost() << QStringList{"Open(" + address + ")"};
    }
    void go() {
        QFETCH(bool, opens);
        QFETCH(QString, secureHost);
        QFETCH(QStringList, calls);
        // Answers yes for exactly one host name and ignores what it is told about others, so each
        // row alone decides the scheme.
        struct OneSecureHost : SecureHosts {
            QString host;
            bool secureOnly(const QString& asked) const override { return asked == host; }
            void noteStrictTransport(const QString&, const QString&) override {}
        } hosts;
        hosts.host = secureHost;
        // Created after hosts and therefore destroyed before it, so the pointer handed to the
        // sessions stays valid as long as they live.
        MailWindow w;
        w.sessions.setSecureHosts(&hosts);
        w.shell.openWorks = opens;
        w.fill({{"A", "m1=checked"}});
        w.child<QPushButton>("goButton")->click();
        QCOMPARE(w.shell.calls, calls);
        // Pressing Go! leaves the list as it was.
        QCOMPARE(columnCells(w.list, MailList::MsgColumn), QStringList{"m1=checked"});
    }

    // After a header click exactly row 1 is marked and current.
    void sortLeavesRowOneMarked() {
        MailWindow w;
        w.fill({{"A", "m1"}, {"A", "m2"}, {"B", "m3"}}, MailList::SizeColumn, {"10", "9", "100"});
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // Marks and current row are put on rows other than the first, so finding both on row 0
        // later proves that the sort moved them.
        markRows(w.marks(), {1, 2});
        w.setCurrentRow(2);
        MailListView* view = w.view();
        // Twenty pixels into the column keeps the click off the section border, where a header
        // takes the mouse for resizing.
        const int x = view->header()->sectionViewportPosition(MailList::SizeColumn) + 20;
        QTest::mouseClick(view->header()->viewport(), Qt::RightButton, {}, QPoint(x, 8));
        // The sizes are ordered as numbers, largest first. Compared as text, the same direction
        // would give 9, 100, 10.
        QCOMPARE(columnCells(w.list, MailList::SizeColumn), (QStringList{"100", "10", "9"}));
        QCOMPARE(view->markedRows(), QList<int>{0});
        QCOMPARE(view->currentIndex().row(), 0);
    }

    // The window around a delete: the heading follows the count, and at the end
    // the window closes with the last message or marks row 1 again. Rows of a
    // profile that is not in the list send no request.
    void afterDelete_data() {
        // Marks count rows from 0, so {1, 3} means rows 2 and 4. Headings lists the different
        // counts the heading shows in turn, the one before the delete included.
        QTest::addColumn<int>("listed");
        QTest::addColumn<QList<int>>("marks");
        QTest::addColumn<bool>("autoCheck");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<bool>("stays");
        using L = QList<int>;
        QTest::newRow("rows 2 and 4 of five") << 5 << L{1, 3} << true << QStringList{"5", "4", "3"} << true;
        QTest::newRow("nothing marked") << 2 << L{} << true << QStringList{"2"} << true;
        QTest::newRow("the only message, automatic checks on")
            << 1 << L{0} << true << QStringList{"1", "0"} << false;
        QTest::newRow("the only message, automatic checks off")
            << 1 << L{0} << false << QStringList{"1", "0"} << false;
    }
    void afterDelete() {
        QFETCH(int, listed);
        QFETCH(QList<int>, marks);
        QFETCH(bool, autoCheck);
        QFETCH(QStringList, headings);
        QFETCH(bool, stays);
        MailWindow w;
        QVERIFY(leaveCheckedSession(w.profiles, w.sessions, "X", ClosedPortQuery));
        QList<std::pair<QString, QString>> rows;
        for (int i = 1; i <= listed; ++i)
            rows.append({"X", QString("m%1=checked").arg(i)});
        w.fill(rows);
        w.opts.autoCheck = autoCheck;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        markRows(w.marks(), marks);
        // The last row is made current so that ending on row 0 is a real move whenever more than
        // one message is listed.
        w.setCurrentRow(listed - 1);
        // The count is the third word of the heading: "You have 1 new E-mail  !" split at spaces
        // gives "1" at index 2.
        QStringList seen{w.heading().section(' ', 2, 2)};
        connect(&w.list, &MailList::removed, this, [&] {
            const QString n = w.heading().section(' ', 2, 2);
            if (seen.last() != n)
                seen << n;
        });
        QSignalSpy finished(&w.window, &NewMailWindow::deleteFinished);

        // The delete has run to its end when click() returns, which is why the checks below
        // compare at once without waiting.
        w.deleteButton()->click();
        seen << w.heading().section(' ', 2, 2);
        // The heading read after the end usually repeats the last one recorded. With nothing
        // marked, "2" is read twice and one remains.
        seen.removeDuplicates();

        QCOMPARE(seen, headings);
        QCOMPARE(w.window.isVisible(), stays);
        if (stays) {
            QCOMPARE(w.view()->markedRows(), QList<int>{0});
            QCOMPARE(w.view()->currentIndex().row(), 0);
            QCOMPARE(w.list.size(), listed - static_cast<int>(marks.size()));
        } else {
            // Closing by itself after the last message follows the same rule as closing by hand:
            // the timer runs only with automatic checks on.
            QCOMPARE(w.checkTimer.isActive(), autoCheck);
        }
        QVERIFY(w.progress()->isHidden());
        QCOMPARE(w.progress()->value(), 0);
        QVERIFY(w.deleteButton()->isEnabled());
        // The signal comes exactly once for each press, even when nothing was marked.
        QCOMPARE(finished.count(), 1);
        QVERIFY(w.messages.errors.isEmpty());
    }

    // While a delete runs the window refuses to close, a second press does
    // nothing, the bar shows and the button is off.
    void duringTheDelete() {
        MailWindow w;
        QVERIFY(leaveCheckedSession(w.profiles, w.sessions, "X", ClosedPortQuery));
        w.fill({{"X", "m1"}, {"X", "m2"}, {"X", "m3"}});
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        markRows(w.marks(), {0, 1});
        bool inside = false;
        // These start at the opposite of what is expected, apart from again, so a slot that never
        // ran cannot pass for a good result.
        bool closed = true;
        bool again = false;
        bool barShown = false;
        bool buttonOn = true;
        connect(&w.list, &MailList::removed, this, [&] {
            // Only the first removal made by the delete is used. The inside flag also keeps the
            // slot from entering itself should the second press remove rows.
            if (!w.activity.deleteRunning() || inside)
                return;
            inside = true;
            closed = w.window.close();
            QSignalSpy inner(&w.window, &NewMailWindow::deleteFinished);
            // Calls the slot directly, because click() does nothing on a disabled button and would
            // not reach the window's own guard.
            w.window.onDeleteClicked();
            again = inner.count() > 0;
            barShown = w.progress()->isVisible();
            buttonOn = w.deleteButton()->isEnabled();
        });
        w.deleteButton()->click();
        QVERIFY(inside);
        QVERIFY(!closed);
        QVERIFY(!again);
        QVERIFY(barShown);
        QVERIFY(!buttonOn);
        QVERIFY(w.window.isVisible());
        QCOMPARE(columnCells(w.list, MailList::MsgColumn), QStringList{"m3"});
    }

    // A delete that fails for another reason than a request shows the failure
    // in the error box and leaves the window as usable as before.
    void failureShown() {
        MailWindow w;
        QString error;
        QVERIFY(w.profiles.loadProfiles(&error));
        QVERIFY2(w.profiles.addProfile("A", "alice", "pw1", true, &error), qPrintable(error));
        w.fill({{"A", "m1"}, {"A", "m2"}});
        QVERIFY(
            leaveCheckedSession(w.profiles, w.sessions, "A", "http://" + webMailHost() + "/inbox.htm?sid=7"));
        // A directory with something in it now has the name temp2.html, so no file of that name
        // can be written and the delete fails locally.
        QVERIFY(QDir(w.folder.path()).mkpath("temp2.html/x"));
        w.window.show();
        markRows(w.marks(), {0});
        QSignalSpy finished(&w.window, &NewMailWindow::deleteFinished);

        w.deleteButton()->click();

        QCOMPARE(w.messages.errors.size(), 1);
        QVERIFY(w.messages.errors.first().contains("temp2.html"));
        QVERIFY(w.window.isVisible());
        QVERIFY(w.progress()->isHidden());
        QVERIFY(w.deleteButton()->isEnabled());
        QVERIFY(!w.cursor.busy);
        // The end is signalled after a failure too, so whoever waits for it is not left hanging.
        QCOMPARE(finished.count(), 1);
    }

    // Unlike a delete with nothing marked, which still signals its end, a press during a check is
    // dropped without any signal. The button follows the check's state both ways while the window
    // stays open.
    void deleteRefusedDuringCheck() {
        MailWindow w;
        w.fill({{"A", "m1"}, {"A", "m2"}});
        w.window.show();
        w.activity.setCheckRunning(true);
        QVERIFY(!w.deleteButton()->isEnabled());
        QSignalSpy finished(&w.window, &NewMailWindow::deleteFinished);
        w.window.onDeleteClicked();
        QCOMPARE(finished.count(), 0);
        QCOMPARE(w.list.size(), 2);
        w.activity.setCheckRunning(false);
        QVERIFY(w.deleteButton()->isEnabled());
    }
};

// Widgets need a QApplication, which this main creates. The .moc include below is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestNewMailWindow)
#include "test_newmailwindow.moc"
