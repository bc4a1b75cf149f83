// SPDX-License-Identifier: MIT
// The new-mail list as assistive technology sees it: the marked rows are the
// table's selected rows, cell by cell, whichever way they were marked; and
// rows selected or unselected through the accessibility interface are the
// rows the window marks (the ones a delete would take).
#include "tests/mailwin/MailWindowFixture.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QTest>

// Drives a shown mail window from two sides and compares what each reports. One test runs a table
// of marking steps, stored as functions in a data column, then checks the view's marked rows
// before reading the same rows through the accessible table. The other goes the opposite way,
// changing the selection through that table and reading the view and its messages. Each test and
// data row builds its own window, so no marks carry over.
Q_DECLARE_METATYPE(std::function<void(MailWindow&)>)

namespace {

using Marking = std::function<void(MailWindow&)>;

// Null when the view has no accessible interface, so callers verify the result before using it.
QAccessibleTableInterface* tableOf(MailWindow& w) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w.view());
    return accessible ? accessible->tableInterface() : nullptr;
}

// Item views take mouse input on their viewport, and the row's rectangle gives the point to hit,
// so the window must be shown first.
void clickRow(MailWindow& w, int row, Qt::KeyboardModifiers modifiers) {
    QTest::mouseClick(w.view()->viewport(), Qt::LeftButton, modifiers, w.view()->rowRect(row).center());
}

} // namespace

class TestMailAccessibility : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void marksAreTheSelectedRows_data();
    void marksAreTheSelectedRows();
    void selectingThroughAccessibilityMarks();
};

void TestMailAccessibility::marksAreTheSelectedRows_data() {
    QTest::addColumn<Marking>("mark");
    QTest::addColumn<QList<int>>("marked");
    QTest::newRow("as the window shows the list") << Marking([](MailWindow&) {}) << QList<int>{0};
    QTest::newRow("a click on a row")
        << Marking([](MailWindow& w) { clickRow(w, 2, Qt::NoModifier); }) << QList<int>{2};
    // The plain click on row 1 sets the anchor; the Shift click on row 3 extends from there,
    // giving 1, 2 and 3.
    QTest::newRow("a Shift click after it") << Marking([](MailWindow& w) {
        clickRow(w, 1, Qt::NoModifier);
        clickRow(w, 3, Qt::ShiftModifier);
    }) << QList<int>{1, 2, 3};
    QTest::newRow("after a sort by a header") << Marking([](MailWindow& w) {
        w.view()->sortByColumn(MailList::SubjectColumn, Qt::DescendingOrder);
        w.view()->markOnlyFirstRow();
    }) << QList<int>{0};
}

void TestMailAccessibility::marksAreTheSelectedRows() {
    QFETCH(Marking, mark);
    QFETCH(QList<int>, marked);
    MailWindow w;
    w.fill({{"Alpha", "1"}, {"Alpha", "2"}, {"Bravo", "3"}, {"Bravo", "4"}});
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    mark(w);
    QCOMPARE(w.view()->markedRows(), marked);

    QAccessibleTableInterface* table = tableOf(w);
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 4);
    // Sorted before comparing, because the expected list is ascending and the interface promises
    // no order.
    QList<int> selected = table->selectedRows();
    std::sort(selected.begin(), selected.end());
    QCOMPARE(selected, marked);
    QCOMPARE(table->selectedRowCount(), static_cast<int>(marked.size()));
    // Each cell tells it too, as a screen reader reads it row by row.
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column : {0, 1}) {
            QAccessibleInterface* cell = table->cellAt(row, column);
            QVERIFY(cell);
            QCOMPARE(cell->state().selectable, true);
            QVERIFY2(cell->state().selected == marked.contains(row),
                     qPrintable(QStringLiteral("row %1, column %2").arg(row).arg(column)));
        }
    }
}

void TestMailAccessibility::selectingThroughAccessibilityMarks() {
    MailWindow w;
    w.fill({{"Alpha", "1"}, {"Alpha", "2"}, {"Bravo", "3"}});
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QAccessibleTableInterface* table = tableOf(w);
    QVERIFY(table);
    QVERIFY(table->selectRow(2));
    // Row 0 is still marked from fill(), so selecting row 2 adds to it. The parentheses keep the
    // macro from splitting the list at its comma.
    QCOMPARE(w.view()->markedRows(), (QList<int>{0, 2}));
    QVERIFY(table->unselectRow(0));
    QCOMPARE(w.view()->markedRows(), QList<int>{2});
    // The delete takes exactly these.
    const QList<MailMessage> messages = w.view()->markedMessages();
    QCOMPARE(messages.size(), 1);
    // Rows count from 0, so row 2 holds the third message, "3".
    QCOMPARE(messages.constFirst().msg, QString("3"));
}

QTEST_MAIN(TestMailAccessibility)
#include "test_mailaccessibility.moc"
