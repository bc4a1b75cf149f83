// SPDX-License-Identifier: MIT
#include "MailWindowFixture.h"

#include "Config.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

// The new-mail window without a server: creation, sizing, showing, closing, Go!.
class TestNewMailWindow : public QObject {
    Q_OBJECT

    static QSize outer(const QWidget& w) { return w.frameGeometry().size(); }

private Q_SLOTS:
    void createdAsDesigned() {
        MailWindow w;
        QCOMPARE(w.Form.windowTitle(), QString("New E-mail !"));
        QCOMPARE(outer(w.Form), QSize(606, 392));
        QCOMPARE(w.Heading(), QString("You have 1 new E-mail  !"));
        auto* combo = w.Child<QComboBox>("ComboBox1");
        QCOMPARE(combo->count(), 1);
        QCOMPARE(combo->currentText(), WebMailHost());
        QVERIFY(w.Progress()->isHidden());
        QCOMPARE(w.Progress()->maximum(), 100);
        QCOMPARE(w.Grid.RowCount(), 2);
        QCOMPARE(w.Marked(), QList<int>{1});
        QCOMPARE(w.Grid.CurrentRow(), 1);
        QCOMPARE(w.Grid.Cell(MailGrid::SizeColumn, 0), QString("Size(K)"));
        QCOMPARE(w.Widths(), (QList<int>{84, 192, 145, 49, 122, 2, 2}));
        QCOMPARE(w.Form.Grid()->verticalHeader()->defaultSectionSize(), 18);
        QCOMPARE(w.Form.Grid()->font().pixelSize(), 11);
        QCOMPARE(w.Form.Grid()->font().family(), QString("Arial"));
        QVERIFY(w.Child<QLabel>("Label1")->font().bold());
        QVERIFY(w.Child<QPlainTextEdit>("memo3")->isHidden());
        QVERIFY(w.Child<QPlainTextEdit>("memo4")->isHidden());
    }

    void resize_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<QList<int>>("widths");
        using L = QList<int>;
        QTest::newRow("too small springs back")
            << QSize(500, 300) << QSize(606, 392) << L{84, 192, 145, 49, 122, 2, 2};
        QTest::newRow("606") << QSize(606, 400) << QSize(606, 400) << L{84, 192, 145, 49, 122, 2, 2};
        QTest::newRow("800") << QSize(800, 500) << QSize(800, 500) << L{111, 253, 191, 65, 166, 2, 2};
        QTest::newRow("909, halves to even")
            << QSize(909, 392) << QSize(909, 392) << L{126, 288, 218, 74, 189, 2, 2};
        QTest::newRow("1212") << QSize(1212, 392) << QSize(1212, 392) << L{168, 384, 290, 98, 258, 2, 2};
        QTest::newRow("height only too small")
            << QSize(800, 392 - 1) << QSize(800, 392) << L{111, 253, 191, 65, 166, 2, 2};
    }
    void resize() {
        QFETCH(QSize, size);
        QFETCH(QSize, expected);
        QFETCH(QList<int>, widths);
        MailWindow w;
        w.Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
        const QSize extra = w.Form.frameGeometry().size() - w.Form.size();
        w.Form.resize(size - extra);
        QTRY_COMPARE(outer(w.Form), expected);
        QCOMPARE(w.Widths(), widths);
    }

    void springsBackEveryTime() {
        MailWindow w;
        w.Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
        const QSize extra = w.Form.frameGeometry().size() - w.Form.size();
        for (int round = 0; round < 3; ++round) {
            w.Form.resize(QSize(500, 300) - extra);
            QTRY_COMPARE(outer(w.Form), QSize(606, 392));
            w.Form.resize(QSize(700, 450) - extra);
            QTRY_COMPARE(outer(w.Form), QSize(700, 450));
        }
    }

    // The widths of the last sizing stay while the check and the delete change the rows.
    void widthsSurviveListChanges() {
        MailWindow w;
        w.Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
        w.Form.resize(909 - (w.Form.frameGeometry().width() - w.Form.width()), 400);
        QTRY_COMPARE(w.Widths(), (QList<int>{126, 288, 218, 74, 189, 2, 2}));
        w.Fill({{"A", "m1"}, {"A", "m2"}, {"B", "m3"}});
        w.Grid.RemoveRow(2);
        w.Grid.RemoveLastRow();
        QCOMPARE(w.Widths(), (QList<int>{126, 288, 218, 74, 189, 2, 2}));
    }

    void showEndsTheNotification() {
        MailWindow w;
        w.State.ListReady = true;
        w.Tray.Hint = "New mail";
        w.Timer1.start();
        w.Form.show();
        QVERIFY(!w.State.ListReady);
        QCOMPARE(w.Tray.Hint, QString("ORLNTF 1.1"));
        QCOMPARE(w.Tray.State, TrayState::tsEnabled);
        QVERIFY(!w.Timer1.isActive());
    }

    void close_data() {
        QTest::addColumn<bool>("autoCheck");
        QTest::newRow("automatic checks on") << true;
        QTest::newRow("automatic checks off") << false;
    }
    void close() {
        QFETCH(bool, autoCheck);
        MailWindow w;
        w.Opts.AutoCheck = autoCheck;
        w.Form.show();
        QVERIFY(w.Form.close());
        QVERIFY(w.Form.isHidden());
        QCOMPARE(w.Timer1.isActive(), autoCheck);
        QCOMPARE(w.Timer1.interval(), 600000);
        // Hidden, not gone: it shows again.
        w.Form.show();
        QVERIFY(w.Form.isVisible());
        QVERIFY(!w.Timer1.isActive());
    }

    void closeRefusedWhileDeleting() {
        MailWindow w;
        w.Form.show();
        w.State.DeleteInProgress = true;
        QVERIFY(!w.Form.close());
        QVERIFY(w.Form.isVisible());
        QVERIFY(!w.Timer1.isActive());
        QVERIFY(w.Messages.Errors.isEmpty());
    }

    void go_data() {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QStringList>("calls");
        const QString address = "http://" + WebMailHost();
        QTest::newRow("shell opens") << true << QStringList{"Open(" + address + ")"};
        QTest::newRow("browser fallback")
            << false << QStringList{"Open(" + address + ")", "Browser(" + address + ")"};
    }
    void go() {
        QFETCH(bool, opens);
        QFETCH(QStringList, calls);
        MailWindow w;
        w.Shell.OpenWorks = opens;
        w.Fill({{"A", "m1=checked"}});
        w.Child<QPushButton>("Button2")->click();
        QCOMPARE(w.Shell.Calls, calls);
        QCOMPARE(w.Column(MailGrid::MsgColumn), QStringList{"m1=checked"});
    }

    // After a header click exactly row 1 is marked and current.
    void sortLeavesRowOneMarked() {
        MailWindow w;
        w.Fill({{"A", "m1"}, {"A", "m2"}, {"B", "m3"}}, MailGrid::SizeColumn, {"10", "9", "100"});
        w.Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
        w.Mark({2, 3});
        w.Grid.SetCurrentRow(3);
        MailGridView* view = w.Form.Grid();
        const int x = view->Header()->sectionViewportPosition(MailGrid::SizeColumn) + 20;
        QTest::mouseClick(view->Header()->viewport(), Qt::RightButton, {}, QPoint(x, 8));
        QCOMPARE(w.Column(MailGrid::SizeColumn), (QStringList{"100", "10", "9"}));
        QCOMPARE(w.Marked(), QList<int>{1});
        QCOMPARE(w.Grid.CurrentRow(), 1);
        QCOMPARE(view->currentIndex().row(), 0);
    }

    void mouseUpHidesBuffers() {
        MailWindow w;
        w.Fill({{"A", "m1"}, {"A", "m2"}});
        w.Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
        auto* memo3 = w.Child<QPlainTextEdit>("memo3");
        memo3->setVisible(true);
        QTest::mouseClick(w.Form.Grid()->viewport(), Qt::RightButton, {}, QPoint(20, 5));
        QVERIFY(memo3->isHidden());
    }

    void deleteRefusedDuringCheck() {
        MailWindow w;
        w.Fill({{"A", "m1"}, {"A", "m2"}});
        w.Form.show();
        w.Form.SetCheckRunning(true);
        QVERIFY(!w.DeleteButton()->isEnabled());
        QSignalSpy finished(&w.Form, &NewMailWindow::DeleteFinished);
        w.Form.Button3Click();
        QCOMPARE(finished.count(), 0);
        QCOMPARE(w.Grid.DataRowCount(), 2);
        w.Form.SetCheckRunning(false);
        QVERIFY(w.DeleteButton()->isEnabled());
    }
};

QTEST_MAIN(TestNewMailWindow)
#include "test_newmailwindow.moc"
