// SPDX-License-Identifier: MIT
#include "core/MailListModel.h"
#include "mailwin/MailListView.h"
#include "tests/mailwin/MailRows.h"
#include "tests/support/Fakes.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

// The list of the new-mail window driven through real mouse and key events.
class TestMailListView : public QObject {
    Q_OBJECT

    struct Fixture {
        // The model is built on this list and the view is given the model, so the order of the
        // members matters: list first for construction, and last to go on destruction.
        MailList list;
        MailListModel model{list};
        MailListView view;
        // Keeps a log of the switches between busy and normal, which the sort tests compare as a
        // whole.
        FakeCursor cursor;

        // Creates one message per row, named from m1, while the rows of the view count from 0: row
        // 0 holds m1 and row 2 holds m3. The optional cells go into the given column from the top.
        explicit Fixture(int rows, int column = MailList::SubjectColumn, QStringList cells = {}) {
            QList<std::pair<QString, QString>> profileAndMsg;
            for (int i = 1; i <= rows; ++i)
                profileAndMsg.append({QStringLiteral("P"), QStringLiteral("m%1").arg(i)});
            fillList(list, profileAndMsg, column, cells);
            // The list is filled before the view gets its model, so there is a first row to mark
            // in the next call.
            view.setModel(&model);
            // As the window leaves it at creation: the first row marked, anchor and current.
            view.markOnlyFirstRow();
            view.setBusyCursor(&cursor);
            // This comes after setModel because the header has no sections to size until the model
            // supplies the columns. The width 80 is also the starting value for the resize test.
            for (int c = 0; c < MailList::ColumnCount; ++c)
                view.setColumnWidth(c, c >= MailList::LinkColumn ? 2 : 80);
            // Six rows must fit with some space to spare, both for the release below the last row
            // and for PageDown to reach the end in one step.
            view.resize(520, 300);
            view.show();
        }
        QWidget* viewport() { return view.viewport(); }
        QWidget* header() { return view.header()->viewport(); }
        // Row 0 is the first message. Only the height comes from the row; x 40 is fixed and falls
        // into the first column.
        QPoint rowPoint(int row) { return QPoint(40, view.rowRect(row).center().y()); }
        // Three pixels above the lower edge of the viewport, which is blank as long as the list is
        // short.
        QPoint belowLastRow() { return QPoint(40, view.viewport()->height() - 3); }
        // The middle of the heading, well away from both edges, so that a press is a click on the
        // section. With a width of 80 this is 40 pixels in.
        QPoint headerPoint(int column) {
            const int x = view.header()->sectionViewportPosition(column) + view.columnWidth(column) / 2;
            return QPoint(x, view.header()->height() / 2);
        }
        // One pixel inside the right edge, where the header starts a resize instead of a click.
        QPoint borderPoint(int column) {
            const int x = view.header()->sectionViewportPosition(column) + view.columnWidth(column) - 1;
            return QPoint(x, view.header()->height() / 2);
        }
    };

    // The table is built on the first call and then kept. Names it does not hold turn into
    // Key_unknown without any message.
    static Qt::Key keyNamed(const QString& name) {
        static const QHash<QString, Qt::Key> keys{
            {"Down", Qt::Key_Down},         {"Up", Qt::Key_Up},         {"Left", Qt::Key_Left},
            {"Right", Qt::Key_Right},       {"Home", Qt::Key_Home},     {"End", Qt::Key_End},
            {"PageDown", Qt::Key_PageDown}, {"PageUp", Qt::Key_PageUp}, {"Space", Qt::Key_Space}};
        return keys.value(name, Qt::Key_unknown);
    }

    // One gesture of a script, e.g. "click 3", "drag 2 5", "shift 4", "key Down".
    static void perform(Fixture& f, const QString& step) {
        const QStringList w = step.split(' ');
        const QString what = w.at(0);
        // The argument is the position of the word in the step, not a row: in "drag 1 4", row(2)
        // reads the 4.
        const auto row = [&](int i) { return w.at(i).toInt(); };
        if (what == "click" || what == "ctrl" || what == "shift" || what == "ctrlshift" || what == "alt") {
            Qt::KeyboardModifiers mods;
            if (what.contains("ctrl"))
                mods |= Qt::ControlModifier;
            if (what.contains("shift"))
                mods |= Qt::ShiftModifier;
            // Alt is a gesture of its own and is not combined with the other two modifiers, hence
            // the plain assignment.
            if (what == "alt")
                mods = Qt::AltModifier;
            QTest::mouseClick(f.viewport(), Qt::LeftButton, mods, f.rowPoint(row(1)));
        } else if (what == "right" || what == "middle") {
            QTest::mouseClick(f.viewport(), what == "right" ? Qt::RightButton : Qt::MiddleButton, {},
                              f.rowPoint(row(1)));
        } else if (what == "drag") {
            // The range depends on where the button goes down and where it comes up, so the three
            // events are sent separately, with the move already at the final row.
            QTest::mousePress(f.viewport(), Qt::LeftButton, {}, f.rowPoint(row(1)));
            QTest::mouseMove(f.viewport(), f.rowPoint(row(2)));
            QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, f.rowPoint(row(2)));
        } else if (what == "below") {
            QTest::mousePress(f.viewport(), Qt::LeftButton, {}, f.rowPoint(row(1)));
            QTest::mouseMove(f.viewport(), f.belowLastRow());
            QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, f.belowLastRow());
        } else if (what == "border") {
            // The press has to hit the edge of the column; the 30 pixels then become extra width
            // for it.
            const QPoint from = f.borderPoint(MailList::SubjectColumn);
            QTest::mousePress(f.header(), Qt::LeftButton, {}, from);
            QTest::mouseMove(f.header(), from + QPoint(30, 0));
            QTest::mouseRelease(f.header(), Qt::LeftButton, {}, from + QPoint(30, 0));
        } else if (what == "borderto" || what == "headerto") {
            // A common path for both steps, so that the cases compare nothing but the kind of
            // press: on the edge or in the middle of the heading.
            const QPoint from = what == "borderto" ? f.borderPoint(MailList::SubjectColumn)
                                                   : f.headerPoint(MailList::SubjectColumn);
            QTest::mousePress(f.header(), Qt::LeftButton, {}, from);
            // The header holds the mouse; the release point is over the rows.
            const QPoint to = f.header()->mapFromGlobal(f.viewport()->mapToGlobal(f.rowPoint(row(1))));
            // The point was mapped from the rows through global coordinates into those of the
            // header, so its y is below the header's own area.
            QTest::mouseMove(f.header(), to);
            QTest::mouseRelease(f.header(), Qt::LeftButton, {}, to);
        } else if (what == "key" || what == "shiftkey") {
            QTest::keyClick(&f.view, keyNamed(w.at(1)),
                            what == "shiftkey" ? Qt::ShiftModifier : Qt::NoModifier);
        } else if (what == "selectall") {
            // Sends whatever keys the platform binds to select-all, so the script does not have to
            // name them.
            QTest::keySequence(&f.view, QKeySequence::SelectAll);
        } else {
            // Leaves perform only. The loop over the steps in gestures still runs on, with the
            // test already marked as failed.
            QFAIL(qPrintable("unknown step " + step));
        }
    }

private Q_SLOTS:
    // Each case begins with row 0 marked and with anchor and current row at 0, as markOnlyFirstRow
    // leaves them. Where a script does not move one of these, the expected value is still 0.
    void gestures_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("marks");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("current");
        using L = QList<int>;
        // Rows count from 0; an anchor of -1 is the headings' row (none).
        QTest::newRow("click marks one row") << QStringList{"click 2"} << L{2} << 2 << 2;
        // Rows 1 to 4 are marked and row 0 loses its mark, yet the anchor stays at 0: dragging
        // moves the current row, not the anchor.
        QTest::newRow("drag marks a range") << QStringList{"drag 1 4"} << L{1, 2, 3, 4} << 0 << 4;
        // The marks are the same as for the downward drag; just the current row differs, as it is
        // where the button came up.
        QTest::newRow("drag upwards") << QStringList{"drag 4 1"} << L{1, 2, 3, 4} << 0 << 1;
        // The space under the rows stands for the last one, so the range is 3 to 5.
        QTest::newRow("release below last row") << QStringList{"below 3"} << L{3, 4, 5} << 0 << 5;
        QTest::newRow("shift from anchor") << QStringList{"click 1", "shift 4"} << L{1, 2, 3, 4} << 1 << 4;
        // The range may run upwards from the anchor: 3 stays the anchor and 1 becomes current.
        QTest::newRow("shift above anchor") << QStringList{"click 3", "shift 1"} << L{1, 2, 3} << 3 << 1;
        // After "ctrl 5" rows 0 and 5 are marked with the anchor at 5. The shift click puts 3 to 5
        // in their place.
        QTest::newRow("shift clears other marks")
            << QStringList{"click 0", "ctrl 5", "shift 3"} << L{3, 4, 5} << 5 << 3;
        // Taking away the only mark is allowed and leaves none, with anchor and current row still
        // at 0.
        QTest::newRow("ctrl on the only marked row") << QStringList{"ctrl 0"} << L{} << 0 << 0;
        QTest::newRow("ctrl marks two more")
            << QStringList{"ctrl 0", "ctrl 2", "ctrl 4"} << L{2, 4} << 4 << 4;
        // The second Ctrl+click on row 3 removes its mark again, but anchor and current row remain
        // there although it is no longer marked.
        QTest::newRow("ctrl unmark keeps anchor")
            << QStringList{"click 1", "ctrl 3", "ctrl 3"} << L{1} << 3 << 3;
        QTest::newRow("right and middle change nothing")
            << QStringList{"click 1", "right 3", "middle 4"} << L{1} << 1 << 1;
        QTest::newRow("alt and ctrl+shift change nothing")
            << QStringList{"click 1", "alt 3", "ctrlshift 4"} << L{1} << 1 << 1;
        QTest::newRow("arrow key") << QStringList{"click 1", "key Down"} << L{2} << 2 << 2;
        // Each shifted arrow marks one more row and moves the anchor to it, so the anchor ends at
        // 3 and not at 1, as it would after a shift click.
        QTest::newRow("shift arrow extends from anchor")
            << QStringList{"click 1", "shiftkey Down", "shiftkey Down"} << L{1, 2, 3} << 3 << 3;
        // Row 1 keeps its mark although it is not next to the others: the shifted arrow adds row 4
        // - 1 = 3 and clears nothing.
        QTest::newRow("shift arrow keeps other marks")
            << QStringList{"click 1", "ctrl 4", "shiftkey Up"} << L{1, 3, 4} << 3 << 3;
        QTest::newRow("end and home") << QStringList{"click 2", "key End"} << L{5} << 5 << 5;
        QTest::newRow("home") << QStringList{"click 2", "key Home"} << L{0} << 0 << 0;
        QTest::newRow("page down") << QStringList{"click 1", "key PageDown"} << L{5} << 5 << 5;
        // Left has no column to move to here. It collapses the marks 1 to 3 to the current row 3,
        // and the anchor follows from 0.
        QTest::newRow("left arrow marks the current row")
            << QStringList{"drag 1 3", "key Left"} << L{3} << 3 << 3;
        QTest::newRow("other keys change nothing")
            << QStringList{"drag 1 3", "key Space"} << L{1, 2, 3} << 0 << 3;
        // Select-all is a standard shortcut of Qt item views, so this case makes sure that it
        // leaves the marks of this list alone.
        QTest::newRow("select-all changes nothing") << QStringList{"click 1", "selectall"} << L{1} << 1 << 1;
        // All three values part ways here: no marks, no anchor, but row 0 is still current.
        QTest::newRow("border drag along the header clears all marks")
            << QStringList{"border"} << L{} << -1 << 0;
        // A press on the edge that ends over row 2 marks 0 to 2 and makes 2 current. From the
        // middle of the heading, as in the next case, the rows stay as they were.
        QTest::newRow("border press released on a row") << QStringList{"borderto 2"} << L{0, 1, 2} << 0 << 2;
        QTest::newRow("header press released on a row")
            << QStringList{"click 1", "headerto 3"} << L{1} << 1 << 1;
    }
    // The expected values are compared with the view directly, since marks and anchor are kept
    // there and not in the list. The message column at the end shows that the rows are still in
    // their first order.
    void gestures() {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, marks);
        QFETCH(int, anchor);
        QFETCH(int, current);
        Fixture f(6);
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        // Set up before the first step, so that a sort set off by any step of the script is
        // counted.
        QSignalSpy sorts(&f.view, &MailListView::sortedByColumn);
        for (const QString& step : steps)
            perform(f, step);
        QCOMPARE(f.view.markedRows(), marks);
        QCOMPARE(f.view.anchorRow(), anchor);
        QCOMPARE(f.view.currentIndex().row(), current);
        QCOMPARE(sorts.count(), 0);
        QCOMPARE(columnCells(f.list, MailList::MsgColumn), (QStringList{"m1", "m2", "m3", "m4", "m5", "m6"}));
    }

    // Starts at 80 and is pulled by 30. If the fixture's widths change, this number has to change
    // with them.
    void borderDragResizesColumn() {
        Fixture f(3);
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        perform(f, "border");
        QCOMPARE(f.view.columnWidth(MailList::SubjectColumn), 110);
    }

    // col 3 is compared as numbers and col 1 as text. In each case cells is the column before the
    // click, expected the column after it, and msgs the messages in their new order.
    void headerClickSorts_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("left");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("msgs");
        const QStringList sizes{"10", "9", "100"};
        QTest::newRow("size left") << 3 << true << sizes << QStringList{"9", "10", "100"}
                                   << QStringList{"m2", "m1", "m3"};
        // Descending by value: 100, 10, 9. As text, 9 would come out on top.
        QTest::newRow("size right") << 3 << false << sizes << QStringList{"100", "10", "9"}
                                    << QStringList{"m3", "m1", "m2"};
        // The order goes by character and not by alphabet: the capital B stands before the small
        // a.
        QTest::newRow("subject left") << 1 << true << QStringList{"b", "B", "a"} << QStringList{"B", "a", "b"}
                                      << QStringList{"m2", "m3", "m1"};
        QTest::newRow("subject right") << 1 << false << QStringList{"b", "B", "a"}
                                       << QStringList{"b", "a", "B"} << QStringList{"m1", "m3", "m2"};
        // "x" leads in the ascending order and again in the descending one below, while the
        // numbers 3 and 5 change places.
        QTest::newRow("not a number, left") << 3 << true << QStringList{"x", "5", "3"}
                                            << QStringList{"x", "3", "5"} << QStringList{"m1", "m3", "m2"};
        QTest::newRow("not a number, right") << 3 << false << QStringList{"x", "5", "3"}
                                             << QStringList{"x", "5", "3"} << QStringList{"m1", "m2", "m3"};
        // The two rows with "a" must stay in the order m1, m3 behind m2, so equal rows are not
        // swapped when the direction is reversed.
        QTest::newRow("equal cells keep order, right")
            << 1 << false << QStringList{"a", "b", "a"} << QStringList{"b", "a", "a"}
            << QStringList{"m2", "m1", "m3"};
    }
    void headerClickSorts() {
        QFETCH(int, col);
        QFETCH(bool, left);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, msgs);
        // The number of cells sets the number of rows, so a new case just needs lists of equal
        // length.
        Fixture f(static_cast<int>(cells.size()), col, cells);
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QSignalSpy sorts(&f.view, &MailListView::sortedByColumn);
        QStringList cursorAtSort;
        // The model sends layoutAboutToBeChanged before it moves its rows. The copy taken at that
        // moment must hold "Busy" alone, while the full log after the click must also hold
        // "Normal".
        connect(&f.model, &QAbstractItemModel::layoutAboutToBeChanged, this,
                [&] { cursorAtSort = f.cursor.calls; });
        // Without this the view might have the focus already, and the check at the end would prove
        // nothing about the click.
        f.view.clearFocus();
        QVERIFY(!f.view.focusWidget());
        QTest::mouseClick(f.header(), left ? Qt::LeftButton : Qt::RightButton, {}, f.headerPoint(col));
        QCOMPARE(columnCells(f.list, col), expected);
        QCOMPARE(columnCells(f.list, MailList::MsgColumn), msgs);
        // One click gives one signal, with the sorted column as its first argument.
        QCOMPARE(sorts.count(), 1);
        QCOMPARE(sorts.at(0).at(0).toInt(), col);
        QCOMPARE(cursorAtSort, QStringList{"Busy"});
        QCOMPARE(f.cursor.calls, (QStringList{"Busy", "Normal"}));
        QCOMPARE(f.view.focusWidget(), &f.view);
    }

    // Sorting again in the same direction sorts again; the current row follows
    // its data, the marks stay with the row positions.
    void currentRowFollowsItsData() {
        // Row 1 starts as current and marked and holds size 9. The first sort moves 9 to row 0,
        // and the current row goes with it; the mark stays on row 1, which now shows 10.
        Fixture f(3, MailList::SizeColumn, {"10", "9", "100"});
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        perform(f, "click 1");
        QTest::mouseClick(f.header(), Qt::LeftButton, {}, f.headerPoint(MailList::SizeColumn));
        QCOMPARE(columnCells(f.list, MailList::SizeColumn), (QStringList{"9", "10", "100"}));
        QCOMPARE(f.view.currentIndex().row(), 0);
        QCOMPARE(f.view.markedRows(), QList<int>{1});
        // The same click again leaves 9, 10, 100 as it is, and the current row with it.
        QTest::mouseClick(f.header(), Qt::LeftButton, {}, f.headerPoint(MailList::SizeColumn));
        QCOMPARE(f.view.currentIndex().row(), 0);
        // In the descending order size 9 is last, so the current row goes to 2, while row 1 is
        // still the marked one.
        QTest::mouseClick(f.header(), Qt::RightButton, {}, f.headerPoint(MailList::SizeColumn));
        QCOMPARE(columnCells(f.list, MailList::SizeColumn), (QStringList{"100", "10", "9"}));
        QCOMPARE(f.view.currentIndex().row(), 2);
        QCOMPARE(f.view.markedRows(), QList<int>{1});
    }

    void noSort_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("modifier");
        QTest::newRow("one data row") << 1 << false << false;
        QTest::newRow("while a delete runs") << 3 << true << false;
        QTest::newRow("with ctrl held") << 3 << false << true;
    }
    // Tries both buttons against each obstacle. A left sort would turn c, b, a into a, b, c and
    // show in the cells; a right sort would leave the cells alike, so the signal count covers
    // that.
    void noSort() {
        QFETCH(int, rows);
        QFETCH(bool, locked);
        QFETCH(bool, modifier);
        Fixture f(rows, MailList::SubjectColumn, {"c", "b", "a"});
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        // The lock is set on the list, not on the view, so the view has to consult the list before
        // it sorts.
        f.list.setSortLocked(locked);
        QSignalSpy sorts(&f.view, &MailListView::sortedByColumn);
        const QStringList before = columnCells(f.list, MailList::SubjectColumn);
        const Qt::KeyboardModifiers mods = modifier ? Qt::ControlModifier : Qt::NoModifier;
        QTest::mouseClick(f.header(), Qt::LeftButton, mods, f.headerPoint(MailList::SubjectColumn));
        QTest::mouseClick(f.header(), Qt::RightButton, mods, f.headerPoint(MailList::SubjectColumn));
        QCOMPARE(columnCells(f.list, MailList::SubjectColumn), before);
        QCOMPARE(sorts.count(), 0);
        QCOMPARE(f.view.markedRows(), QList<int>{0});
        QVERIFY(f.cursor.calls.isEmpty());
    }

    void rightReleaseOnHeaderAfterPressOnRow() {
        Fixture f(3, MailList::SubjectColumn, {"c", "b", "a"});
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QTest::mousePress(f.viewport(), Qt::RightButton, {}, f.rowPoint(1));
        // Translates the middle of the heading into the viewport's coordinates, because the
        // release goes to the widget where the button went down.
        const QPoint to =
            f.viewport()->mapFromGlobal(f.header()->mapToGlobal(f.headerPoint(MailList::SubjectColumn)));
        QTest::mouseRelease(f.viewport(), Qt::RightButton, {}, to);
        QCOMPARE(columnCells(f.list, MailList::SubjectColumn), (QStringList{"c", "b", "a"}));
        // An ordinary right click after the stray release, after which the mark must still be on
        // row 0.
        QTest::mousePress(f.viewport(), Qt::RightButton, {}, f.rowPoint(1));
        QTest::mouseRelease(f.viewport(), Qt::RightButton, {}, f.rowPoint(1));
        QCOMPARE(f.view.markedRows(), QList<int>{0});
    }

    // Marked rows in the highlight colours, the current row like any other.
    void paintsMarksNotTheCurrentRow() {
        Fixture f(3);
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        // Separates the two notions: row 0 ends up current but unmarked, row 2 marked but not
        // current, and row 1 neither.
        for (const char* step : {"click 0", "ctrl 2", "ctrl 0"})
            perform(f, step);
        QCOMPARE(f.view.markedRows(), QList<int>{2});
        QCOMPARE(f.view.currentIndex().row(), 0);
        const QImage image = f.view.viewport()->grab().toImage();
        const QPalette palette = f.view.palette();
        // The grabbed image starts at the viewport's corner, so rowPoint can be used in it
        // directly; the added 30 moves the probe to x 70.
        const auto colourOf = [&](int row) { return image.pixelColor(f.rowPoint(row) + QPoint(30, 0)); };
        QCOMPARE(colourOf(0), palette.color(QPalette::Base));
        QCOMPARE(colourOf(1), palette.color(QPalette::Base));
        QCOMPARE(colourOf(2), palette.color(QPalette::Highlight));
    }

    // A table to assistive technology, its marked rows the selected ones.
    void exposedAsTable() {
        // Three rows, so that an unmarked one is left between two marked ones and a list of
        // selected rows can be told from a range.
        Fixture f(3);
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&f.view);
        QVERIFY(table);
        QCOMPARE(table->role(), QAccessible::Table);
        QAccessibleTableInterface* cells = table->tableInterface();
        QVERIFY(cells);
        QCOMPARE(cells->rowCount(), 3);
        QCOMPARE(cells->columnDescription(MailList::SizeColumn), QString("Size(K)"));
        // Counts from 0 like the view: row 1 is the second message, with the subject "s2".
        QCOMPARE(cells->cellAt(1, MailList::SubjectColumn)->text(QAccessible::Name), QString("s2"));
        perform(f, "click 0");
        perform(f, "ctrl 2");
        QCOMPARE(cells->selectedRows(), (QList<int>{0, 2}));
        QVERIFY(!cells->isRowSelected(1));
        // Asked of the sender cell, although the clicks fell into the first column: a mark covers
        // the whole row, so its cells report themselves as selected.
        QVERIFY(cells->cellAt(2, MailList::SenderColumn)->state().selected);
    }
};

// Supplies main with the application object that widgets need; the include below brings in the moc
// code for the class above.
QTEST_MAIN(TestMailListView)
#include "test_maillistview.moc"
