// SPDX-License-Identifier: MIT
#include "core/ErrorBoxes.h"
#include "tests/support/Fakes.h"

#include <QTest>

#include <memory>

// A display that can show no box (the program is ending): each box counts as
// dismissed the moment it is opened.
class ClosingAtOnceDisplay : public ErrorBoxDisplay {
public:
    void open(const QString& text, std::function<void()> closed) override {
        opened << text;
        closed();
    }
    void closeAll() override {}
    QStringList opened;
};

class TestErrorBoxes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Steps: "show:TEXT" or "dismiss:INDEX" (of the boxes open, oldest first).
    void sameErrorOnceWhileOpen_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QStringList>("open");
        QTest::newRow("same error twice while open")
            << QStringList{"show:Error in checking A", "show:Error in checking A"}
            << QStringList{"Error in checking A"} << QStringList{"Error in checking A"};
        QTest::newRow("a different error opens its own box")
            << QStringList{"show:Error in checking A", "show:Unable to write to ORLNTF.ini"}
            << QStringList{"Error in checking A", "Unable to write to ORLNTF.ini"}
            << QStringList{"Error in checking A", "Unable to write to ORLNTF.ini"};
        QTest::newRow("same error again once dismissed")
            << QStringList{"show:Error in checking A", "dismiss:0", "show:Error in checking A"}
            << QStringList{"Error in checking A", "Error in checking A"}
            << QStringList{"Error in checking A"};
        QTest::newRow("the other box's dismissal does not let a twin through")
            << QStringList{"show:A", "show:B", "dismiss:1", "show:A", "show:B"} << QStringList{"A", "B", "B"}
            << QStringList{"A", "B"};
    }
    void sameErrorOnceWhileOpen() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, opened);
        QFETCH(QStringList, open);
        FakeErrorBoxDisplay display;
        ErrorBoxes boxes(display);
        for (const QString& step : steps) {
            const QString arg = step.section(':', 1);
            if (step.startsWith("show:"))
                boxes.showError(arg);
            else
                display.dismiss(arg.toInt());
        }
        QCOMPARE(display.opened, opened);
        QCOMPARE(display.openTexts(), open);
        QCOMPARE(boxes.openTexts(), open);
    }

    // What waits for the boxes runs once the last one is gone, whether the
    // user dismissed it or the program closed it; at once when none is open.
    void waitingForTheBoxes() {
        FakeErrorBoxDisplay display;
        ErrorBoxes boxes(display);
        int ran = 0;
        boxes.whenNoneOpen([&ran] { ++ran; });
        QCOMPARE(ran, 1);

        boxes.showError("A");
        boxes.showError("B");
        boxes.whenNoneOpen([&ran] { ++ran; });
        display.dismiss(0);
        QCOMPARE(ran, 1);
        display.dismiss(0);
        QCOMPARE(ran, 2);

        boxes.showError("C");
        boxes.whenNoneOpen([&ran] { ++ran; });
        boxes.closeOpen();
        QCOMPARE(ran, 3);
        QVERIFY(boxes.openTexts().isEmpty());
        QVERIFY(display.openTexts().isEmpty());
    }

    // A box that could not be shown is not held open: the same error can come again.
    void boxClosedAtOnce() {
        ClosingAtOnceDisplay display;
        ErrorBoxes boxes(display);
        boxes.showError("A");
        boxes.showError("A");
        QCOMPARE(display.opened, (QStringList{"A", "A"}));
        QVERIFY(boxes.openTexts().isEmpty());
    }

    // A box may outlive the program's boxes (it is dismissed during the end).
    void boxDismissedAfterTheBoxesAreGone() {
        FakeErrorBoxDisplay display;
        auto boxes = std::make_unique<ErrorBoxes>(display);
        boxes->showError("A");
        boxes.reset();
        display.dismiss(0);
        QVERIFY(display.openTexts().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestErrorBoxes)
#include "test_errorboxes.moc"
