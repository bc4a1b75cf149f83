// SPDX-License-Identifier: MIT
#include "dialup/ConnectingDialog.h"
#include "dialup/ConnectingHandlers.h"
#include "dialup/DialUpLink.h"
#include "tests/support/DialOutcome.h"
#include "tests/support/FakeDialUpPlatform.h"
#include "tests/support/Fakes.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

class TestConnectingDialog : public QObject {
    Q_OBJECT

    FakeDialUpPlatform platform;
    FakeMessages messages;
    // No test here fires this timer, so a dial has to be ended by the action given to dialWith,
    // not by a time-out.
    FakeStepTimer timer;
    std::unique_ptr<DialUpLink> link;
    std::unique_ptr<ConnectingDialog> dialog;

    // Starts a dial of "Mobile", runs the action inside its wait, answers the failure text.
    QString dialWith(std::function<void()> action) {
        QTimer::singleShot(0, dialog.get(), std::move(action));
        return dialOutcome(*link);
    }

private Q_SLOTS:
    void init() {
        // The platform outlives the single test, so entries and recorded calls are set afresh. The
        // entries must be in place before setService, which has to find the name among them.
        platform.entries = {"Mobile"};
        platform.calls.clear();
        link = std::make_unique<DialUpLink>(platform, messages, timer);
        link->setService("Mobile");
        dialog = std::make_unique<ConnectingDialog>(*link);
    }
    void cleanup() {
        // The dialog was built over the link, so it goes first.
        dialog.reset();
        link.reset();
    }

    void design() {
        QCOMPARE(dialog->size(), QSize(309, 78));
        QCOMPARE(dialog->minimumSize(), QSize(309, 78));
        QCOMPARE(dialog->maximumSize(), QSize(309, 78));
        QCOMPARE(dialog->windowTitle(), "Connecting to ");
        QVERIFY(!dialog->isModal());
        auto* label = dialog->findChild<QLabel*>("statusLabel");
        QVERIFY(label);
        QCOMPARE(label->text(), "");
        QVERIFY(label->font().bold());
        QCOMPARE(label->font().pixelSize(), 11);
        QCOMPARE(label->font().family(), "Arial");
        auto* button = dialog->findChild<QPushButton*>("cancelButton");
        QVERIFY(button);
        QCOMPARE(button->text(), "Cancel");
        QCOMPARE(button->font().pixelSize(), 11);
        QVERIFY(!button->font().bold());
        auto* image = dialog->findChild<QLabel*>("pictureLabel");
        QVERIFY(image);
        const QImage picture = image->pixmap().toImage();
        QCOMPARE(picture.size(), QSize(32, 32));
        // Counts the pixels that are not fully transparent, out of 32 x 32 = 1024. A blank picture
        // of the right size would pass the size check but stay at 0 here.
        int drawn = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                drawn += qAlpha(picture.pixel(x, y)) > 0 ? 1 : 0;
        QVERIFY2(drawn > 200, "the picture did not load");
    }

    void places_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("pictureLabel") << "pictureLabel" << QRect(27, 21, 32, 32);
        QTest::newRow("cancelButton") << "cancelButton" << QRect(240, 48, 59, 25);
    }
    void places() {
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        auto* widget = dialog->findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->geometry(), rect);
    }

    void statusLineGrows() {
        auto* label = dialog->findChild<QLabel*>("statusLabel");
        dialog->setStatus("Verifying user name and password");
        QCOMPARE(label->pos(), QPoint(86, 23));
        QCOMPARE(label->text(), "Verifying user name and password");
        // Only the position is fixed; the width has to follow the text, or a long status would be
        // cut off.
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
    }

    void showCentredAndHide() {
        dialog->setCaption("Connecting to Mobile");
        QCOMPARE(dialog->windowTitle(), "Connecting to Mobile");
        dialog->showInFront();
        QVERIFY(dialog->isVisible());
        const QPoint centre = dialog->screen()->availableGeometry().center();
        // Centres are rounded to whole pixels, so a distance of up to 2, summed over both axes,
        // still passes.
        QVERIFY((dialog->frameGeometry().center() - centre).manhattanLength() <= 2);
        dialog->hideDialog();
        QVERIFY(!dialog->isVisible());
    }

    void cancelCallsTheLink() {
        FakeCursor cursor;
        bindConnectingHandlers(*link, *dialog, cursor);
        cursor.setBusy();
        dialog->showInFront();
        const QString failure = dialWith(
            [this] { QTest::mouseClick(dialog->findChild<QPushButton*>("cancelButton"), Qt::LeftButton); });
        QCOMPARE(failure, "Operation has been canceled");
        QCOMPARE(platform.calls.filter("HangUp"), QStringList{"HangUp(conn1)"});
        QCOMPARE(dialog->findChild<QLabel*>("statusLabel")->text(), "Disconnected!");
        QVERIFY(!dialog->isVisible());
        QVERIFY(!cursor.busy);
    }

    void closeOnlyHides() {
        // Turns null if closing deletes the dialog, which the unique_ptr still owns.
        QPointer<ConnectingDialog> alive(dialog.get());
        FakeCursor cursor;
        bindConnectingHandlers(*link, *dialog, cursor);
        dialog->showInFront();
        // Closing is not canceling: the dial keeps waiting until state 8192 is reported, then ends
        // without a failure and without a hang-up.
        const QString failure = dialWith([this] {
            QVERIFY(dialog->close());
            QVERIFY(!dialog->isVisible());
            platform.report(8192); // the dial went on
        });
        QCOMPARE(failure, "");
        QVERIFY(alive);
        QVERIFY(platform.calls.filter("HangUp").isEmpty());
        QCOMPARE(dialog->findChild<QLabel*>("statusLabel")->text(), "Successfully connected");
    }
};

QTEST_MAIN(TestConnectingDialog)
#include "test_connectingdialog.moc"
