// SPDX-License-Identifier: MIT
// The new-mail window made only when first shown, with what it missed.
#include "../mailwin/MailWindowFixture.h"
#include "app/MailWindowOnDemand.h"

#include <QSignalSpy>
#include <QtTest>

class TestMailWindowOnDemand : public QObject {
    Q_OBJECT

    // The parts of a new-mail window; windows come from here, counted.
    struct Rig : MailWindowParts {
        int made = 0;
        MailWindowOnDemand holder{[this] {
            ++made;
            return makeWindow();
        }};
        QString heading() const { return holder.window()->findChild<QLabel*>("headingLabel")->text(); }
        bool deleteOffered() const {
            return holder.window()->findChild<QPushButton*>("deleteButton")->isEnabled();
        }
    };

private Q_SLOTS:
    void madeOnlyWhenShown() {
        Rig r;
        QSignalSpy shown(&r.holder, &MailWindowOnDemand::shown);
        r.holder.hide();
        QCOMPARE(r.made, 0);
        r.holder.showInFront();
        r.holder.showInFront();
        QCOMPARE(r.made, 1);
        QVERIFY(r.holder.window()->isVisible());
        // Told once for each time the window comes up, not for a raise of a shown one.
        QCOMPARE(shown.size(), 1);
        r.holder.hide();
        QVERIFY(!r.holder.window()->isVisible());
        r.holder.showInFront();
        QCOMPARE(shown.size(), 2);
    }

    // What was told while there was no window, and a check running, are what it shows once made.
    void missedCallsReachTheWindow() {
        Rig r;
        r.holder.setHeading("You have 3 new E-mail !!");
        r.holder.setHeading("You have 2 new E-mail !!");
        r.activity.setCheckRunning(true);
        r.holder.showInFront();
        QCOMPARE(r.heading(), QString("You have 2 new E-mail !!"));
        QVERIFY(!r.deleteOffered());
        r.activity.setCheckRunning(false);
        QVERIFY(r.deleteOffered());
        r.holder.setHeading("You have 1 new E-mail !!");
        QCOMPARE(r.heading(), QString("You have 1 new E-mail !!"));
    }

    // Each showing marks the first row as well, beside what the user marked.
    void showingMarksTheFirstRow() {
        Rig r;
        fillList(r.list, {{"A", "m1"}, {"A", "m2"}, {"A", "m3"}});
        r.holder.showInFront();
        MailListView* view = r.holder.window()->mailView();
        QCOMPARE(view->markedRows(), QList<int>{0});
        markRows(*view->selectionModel(), {2});
        r.holder.showInFront();
        QCOMPARE(view->markedRows(), (QList<int>{0, 2}));
    }

    void deleteEndPassedOn() {
        Rig r;
        QSignalSpy finished(&r.holder, &MailWindowOnDemand::deleteFinished);
        r.holder.showInFront();
        Q_EMIT r.holder.window()->deleteFinished();
        QCOMPARE(finished.size(), 1);
    }
};

QTEST_MAIN(TestMailWindowOnDemand)
#include "test_mailwindowondemand.moc"
