// SPDX-License-Identifier: MIT
#include "mailwin/MailGridModel.h"
#include "mailwin/MailGridView.h"
#include "tests/mailwin/GridRows.h"
#include "tests/support/Fakes.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

// The grid of the new-mail window driven through real mouse and key events.
class TestMailGridView : public QObject {
    Q_OBJECT

    struct Fixture {
        // Declared ahead of view, so the view is destroyed first and the grid it was given is
        // still there at that point.
        MailGrid grid;
        MailGridView view;
        // Collects the cursor switches as strings in calls, so a test can compare their order and
        // not just the end state.
        FakeCursor cursor;

        // Builds messages m1, m2 and so on, one per data row, with cells filling the given column.
        // Data rows of the grid count from 1: Fixture(3, MailGrid::SizeColumn, {"10", "9", "100"})
        // puts size 9 into row 2, beside m2.
        explicit Fixture(int rows, int column = MailGrid::SubjectColumn, QStringList cells = {}) {
            QList<std::pair<QString, QString>> profileAndMsg;
            for (int i = 1; i <= rows; ++i)
                profileAndMsg.append({QStringLiteral("P"), QStringLiteral("m%1").arg(i)});
            fillRows(grid, profileAndMsg, column, cells);
            // As the window leaves it at creation: row 1 marked, anchor and current.
            grid.setRowSelected(1, true);
            grid.setAnchor(1);
            grid.setCurrentRow(1);
            view.setGrid(grid);
            view.setBusyCursor(&cursor);
            // Fixed widths make the mouse points predictable: x 40 is the middle of an 80 wide
            // first column, and the resize test starts from 80. The columns from LinkColumn on
            // shrink to 2 to leave the others room in the window.
            for (int c = 0; c < MailGrid::ColumnCount; ++c)
                view.setColumnWidth(c, c >= MailGrid::LinkColumn ? 2 : 80);
            // The height has to show six rows and still leave blank space under them, because the
            // step "below" releases the button there.
            view.resize(520, 300);
            view.show();
        }
        QWidget* viewport() { return view.viewport(); }
        QWidget* header() { return view.header()->viewport(); }
        // Takes a grid row, so 1 is the first data row. The point is in viewport coordinates and
        // must be sent to viewport(), not to the view.
        QPoint rowPoint(int row) { return QPoint(40, view.gridRowRect(row).center().y()); }
        // Lies under the last row only while the rows do not fill the viewport, so scripts that
        // use it need few rows.
        QPoint belowLastRow() { return QPoint(40, view.viewport()->height() - 3); }
        QPoint headerPoint(int column) {
            const int x = view.header()->sectionViewportPosition(column) + view.columnWidth(column) / 2;
            return QPoint(x, view.header()->height() / 2);
        }
        // The last pixel of the section, offset 79 for a width of 80. QHeaderView takes a press
        // this close to the edge as a grip for resizing, not as a click on the heading.
        QPoint borderPoint(int column) {
            const int x = view.header()->sectionViewportPosition(column) + view.columnWidth(column) - 1;
            return QPoint(x, view.header()->height() / 2);
        }
    };

    // A name that is not in the table gives Key_unknown and no failure, so a script that uses a
    // new key name needs an entry here first.
    static Qt::Key keyNamed(const QString& name) {
        static const QHash<QString, Qt::Key> keys{
            {"Down", Qt::Key_Down},         {"Up", Qt::Key_Up},         {"Left", Qt::Key_Left},
            {"Right", Qt::Key_Right},       {"Home", Qt::Key_Home},     {"End", Qt::Key_End},
            {"PageDown", Qt::Key_PageDown}, {"PageUp", Qt::Key_PageUp}, {"Space", Qt::Key_Space}};
        return keys.value(name, Qt::Key_unknown);
    }

    // One gesture of a script, e.g. "click 3", "drag 2 5", "shift 4", "key Down".
    static void perform(Fixture& f, const QString& step) {
        // The first word picks the gesture and the rest are its arguments: "drag 2 5" gives what =
        // "drag", row(1) = 2 and row(2) = 5.
        const QStringList w = step.split(' ');
        const QString what = w.at(0);
        const auto row = [&](int i) { return w.at(i).toInt(); };
        if (what == "click" || what == "ctrl" || what == "shift" || what == "ctrlshift" || what == "alt") {
            Qt::KeyboardModifiers mods;
            // Matching by part of the word lets "ctrlshift" pass both this test and the next one,
            // so it holds both modifiers.
            if (what.contains("ctrl"))
                mods |= Qt::ControlModifier;
            if (what.contains("shift"))
                mods |= Qt::ShiftModifier;
            if (what == "alt")
                mods = Qt::AltModifier;
            QTest::mouseClick(f.viewport(), Qt::LeftButton, mods, f.rowPoint(row(1)));
        } else if (what == "right" || what == "middle") {
            QTest::mouseClick(f.viewport(), what == "right" ? Qt::RightButton : Qt::MiddleButton, {},
                              f.rowPoint(row(1)));
        } else if (what == "drag") {
            // Press, move and release are sent one by one, since a drag is told from a click by
            // the move between them. The release is at the point of the last move.
            QTest::mousePress(f.viewport(), Qt::LeftButton, {}, f.rowPoint(row(1)));
            QTest::mouseMove(f.viewport(), f.rowPoint(row(2)));
            QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, f.rowPoint(row(2)));
        } else if (what == "below") {
            QTest::mousePress(f.viewport(), Qt::LeftButton, {}, f.rowPoint(row(1)));
            QTest::mouseMove(f.viewport(), f.belowLastRow());
            QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, f.belowLastRow());
        } else if (what == "border") {
            // Pulls the right edge of the subject column 30 pixels to the right at the same
            // height, so the release is still over the header.
            const QPoint from = f.borderPoint(MailGrid::SubjectColumn);
            QTest::mousePress(f.header(), Qt::LeftButton, {}, from);
            QTest::mouseMove(f.header(), from + QPoint(30, 0));
            QTest::mouseRelease(f.header(), Qt::LeftButton, {}, from + QPoint(30, 0));
        } else if (what == "borderto" || what == "headerto") {
            // The two steps differ only in where the press lands, on the column edge or in the
            // middle of the heading. The edge starts a resize, the middle a possible click.
            const QPoint from = what == "borderto" ? f.borderPoint(MailGrid::SubjectColumn)
                                                   : f.headerPoint(MailGrid::SubjectColumn);
            QTest::mousePress(f.header(), Qt::LeftButton, {}, from);
            // The header holds the mouse; the release point is over the rows.
            const QPoint to = f.header()->mapFromGlobal(f.viewport()->mapToGlobal(f.rowPoint(row(1))));
            // Still sent to the header although the point is outside it: the widget that took the
            // press also receives the move and the release.
            QTest::mouseMove(f.header(), to);
            QTest::mouseRelease(f.header(), Qt::LeftButton, {}, to);
        } else if (what == "key" || what == "shiftkey") {
            // Keys go to the view itself, unlike the mouse events, which go to its viewport.
            QTest::keyClick(&f.view, keyNamed(w.at(1)),
                            what == "shiftkey" ? Qt::ShiftModifier : Qt::NoModifier);
        } else {
            // QFAIL returns from perform, not from the test function that called it; the failure
            // is recorded and the caller carries on with its next statement.
            QFAIL(qPrintable("unknown step " + step));
        }
    }

private Q_SLOTS:
    // Each script starts from the state the fixture leaves: row 1 marked, anchor 1, current 1.
    // Rows are grid rows counted from 1, and an expected value that a script does not touch is
    // still that starting value.
    void gestures_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("marks");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("current");
        using L = QList<int>;
        QTest::newRow("click marks one row") << QStringList{"click 3"} << L{3} << 3 << 3;
        // A drag marks from press to release and moves the current row to the release, but leaves
        // the anchor alone: it is still the fixture's 1, not 2.
        QTest::newRow("drag marks a range") << QStringList{"drag 2 5"} << L{2, 3, 4, 5} << 1 << 5;
        QTest::newRow("drag upwards") << QStringList{"drag 5 2"} << L{2, 3, 4, 5} << 1 << 2;
        // A release under the rows counts as one on the last row, so a press on 4 gives 4 to 6.
        QTest::newRow("release below last row") << QStringList{"below 4"} << L{4, 5, 6} << 1 << 6;
        // Shift+click extends from the anchor without moving it, so the anchor is still 2
        // afterwards.
        QTest::newRow("shift from anchor") << QStringList{"click 2", "shift 5"} << L{2, 3, 4, 5} << 2 << 5;
        QTest::newRow("shift above anchor") << QStringList{"click 4", "shift 2"} << L{2, 3, 4} << 4 << 2;
        // Ctrl+click on 6 adds a mark and moves the anchor there. Shift+click on 4 then replaces
        // the marks by the range 4 to 6, which drops row 1.
        QTest::newRow("shift clears other marks")
            << QStringList{"click 1", "ctrl 6", "shift 4"} << L{4, 5, 6} << 6 << 4;
        // An empty set of marks is a valid state; anchor and current row stay on the row that was
        // just unmarked.
        QTest::newRow("ctrl on the only marked row") << QStringList{"ctrl 1"} << L{} << 1 << 1;
        // The first step takes away the mark the fixture set on row 1, and the next two add 3 and
        // 5.
        QTest::newRow("ctrl marks two more")
            << QStringList{"ctrl 1", "ctrl 3", "ctrl 5"} << L{3, 5} << 5 << 5;
        QTest::newRow("ctrl unmark keeps anchor")
            << QStringList{"click 2", "ctrl 4", "ctrl 4"} << L{2} << 4 << 4;
        QTest::newRow("right and middle change nothing")
            << QStringList{"click 2", "right 4", "middle 5"} << L{2} << 2 << 2;
        QTest::newRow("alt and ctrl+shift change nothing")
            << QStringList{"click 2", "alt 4", "ctrlshift 5"} << L{2} << 2 << 2;
        QTest::newRow("arrow key") << QStringList{"click 2", "key Down"} << L{3} << 3 << 3;
        // Unlike Shift+click, a shifted arrow takes the anchor along: it goes 2, 3, 4 together
        // with the current row.
        QTest::newRow("shift arrow extends from anchor")
            << QStringList{"click 2", "shiftkey Down", "shiftkey Down"} << L{2, 3, 4} << 4 << 4;
        // The shifted arrow adds row 4 and keeps row 2, where Shift+click would have cleared it.
        QTest::newRow("shift arrow keeps other marks")
            << QStringList{"click 2", "ctrl 5", "shiftkey Up"} << L{2, 4, 5} << 4 << 4;
        QTest::newRow("end and home") << QStringList{"click 3", "key End"} << L{6} << 6 << 6;
        QTest::newRow("home") << QStringList{"click 3", "key Home"} << L{1} << 1 << 1;
        // The six rows fit on one page, so a page down from row 2 stops at the last row.
        QTest::newRow("page down") << QStringList{"click 2", "key PageDown"} << L{6} << 6 << 6;
        // The drag leaves rows 2 to 4 marked with 4 current. Left does not change the row but
        // reduces the marks to it and brings the anchor from 1 to 4.
        QTest::newRow("left arrow marks the current row")
            << QStringList{"drag 2 4", "key Left"} << L{4} << 4 << 4;
        QTest::newRow("other keys change nothing")
            << QStringList{"drag 2 4", "key Space"} << L{2, 3, 4} << 1 << 4;
        // The drag also resets the anchor to 0, which is no data row, while the current row stays
        // at 1.
        QTest::newRow("border drag along the header clears all marks")
            << QStringList{"border"} << L{} << 0 << 1;
        // Here the release on row 3 does act on the rows and marks 1 to 3. The same release after
        // a press in the middle of the heading, the next case, leaves marks, anchor and current
        // row alone.
        QTest::newRow("border press released on a row") << QStringList{"borderto 3"} << L{1, 2, 3} << 1 << 3;
        QTest::newRow("header press released on a row")
            << QStringList{"click 2", "headerto 4"} << L{2} << 2 << 2;
    }
    // Runs one script on a fresh grid of six rows and then compares the marks, the anchor and the
    // current row. It also requires that no script sorts, which matters for the steps that begin
    // on the header.
    void gestures() {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, marks);
        QFETCH(int, anchor);
        QFETCH(int, current);
        Fixture f(6);
        // The mouse points are computed from row rectangles and header positions, so the window
        // has to be up and laid out before the first step.
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QSignalSpy sorts(&f.grid, &MailGrid::endSort);
        for (const QString& step : steps)
            perform(f, step);
        QCOMPARE(markedRows(f.grid), marks);
        QCOMPARE(f.grid.anchor(), anchor);
        QCOMPARE(f.grid.currentRow(), current);
        // The view's index has no row for the headings and counts from 0: grid row 5 is index row
        // 4.
        QCOMPARE(f.view.currentIndex().row(), current - 1);
        QCOMPARE(sorts.count(), 0);
        QCOMPARE(columnCells(f.grid, MailGrid::MsgColumn), (QStringList{"m1", "m2", "m3", "m4", "m5", "m6"}));
    }

    // The fixture sets the column to 80 and the step pulls its edge by 30, hence 110. What the
    // same drag does to the marks is checked in gestures.
    void borderDragResizesColumn() {
        Fixture f(3);
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        perform(f, "border");
        QCOMPARE(f.view.columnWidth(MailGrid::SubjectColumn), 110);
    }

    // The left button sorts ascending and the right one descending. The msgs column tells which
    // message ended up in which row, so rows with equal cells can still be told apart.
    void headerClickSorts_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("left");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("msgs");
        const QStringList sizes{"10", "9", "100"};
        // Sizes compare as numbers; as text, 10 and 100 would both come before 9.
        QTest::newRow("size left") << 3 << true << sizes << QStringList{"9", "10", "100"}
                                   << QStringList{"m2", "m1", "m3"};
        QTest::newRow("size right") << 3 << false << sizes << QStringList{"100", "10", "9"}
                                    << QStringList{"m3", "m1", "m2"};
        // Text compares with case, and capitals come first: B, a, b.
        QTest::newRow("subject left") << 1 << true << QStringList{"b", "B", "a"} << QStringList{"B", "a", "b"}
                                      << QStringList{"m2", "m3", "m1"};
        QTest::newRow("subject right") << 1 << false << QStringList{"b", "B", "a"}
                                       << QStringList{"b", "a", "B"} << QStringList{"m1", "m3", "m2"};
        // A cell that is not a number comes first here, and in the next case it is first in the
        // descending order too.
        QTest::newRow("not a number, left") << 3 << true << QStringList{"x", "5", "3"}
                                            << QStringList{"x", "3", "5"} << QStringList{"m1", "m3", "m2"};
        QTest::newRow("not a number, right") << 3 << false << QStringList{"x", "5", "3"}
                                             << QStringList{"x", "5", "3"} << QStringList{"m1", "m2", "m3"};
        // m1 and m3 both hold "a" and keep their order behind "b". A descending sort is therefore
        // not an ascending one read backwards, which would put m3 before m1.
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
        Fixture f(static_cast<int>(cells.size()), col, cells);
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QSignalSpy sorts(&f.grid, &MailGrid::endSort);
        QStringList cursorAtSort;
        // Copies the calls made up to the start of the sort. Finding just "Busy" there shows that
        // the cursor changes before the sort and is not yet restored.
        connect(&f.grid, &MailGrid::sortStarted, this, [&] { cursorAtSort = f.cursor.calls; });
        // Focus is taken away first, so that the last check can credit the header click with
        // bringing it back to the view.
        f.view.clearFocus();
        QVERIFY(!f.view.focusWidget());
        QTest::mouseClick(f.header(), left ? Qt::LeftButton : Qt::RightButton, {}, f.headerPoint(col));
        QCOMPARE(columnCells(f.grid, col), expected);
        // The message names must move along with the sorted cells, which shows that whole rows
        // change places.
        QCOMPARE(columnCells(f.grid, MailGrid::MsgColumn), msgs);
        QCOMPARE(sorts.count(), 1);
        QCOMPARE(sorts.at(0).at(0).toInt(), col);
        QCOMPARE(cursorAtSort, QStringList{"Busy"});
        QCOMPARE(f.cursor.calls, (QStringList{"Busy", "Normal"}));
        QCOMPARE(f.view.focusWidget(), &f.view);
    }

    // Sorting again in the same direction sorts again; the current row follows its data.
    void currentRowFollowsItsData() {
        // Row 3 holds size 100. The left click orders the sizes 9, 10, 100 and leaves it in row 3;
        // the right click orders them 100, 10, 9 and takes it to row 1, index row 0 in the view.
        Fixture f(3, MailGrid::SizeColumn, {"10", "9", "100"});
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        perform(f, "click 3");
        QTest::mouseClick(f.header(), Qt::LeftButton, {}, f.headerPoint(MailGrid::SizeColumn));
        QCOMPARE(f.grid.currentRow(), 3);
        QTest::mouseClick(f.header(), Qt::RightButton, {}, f.headerPoint(MailGrid::SizeColumn));
        QCOMPARE(columnCells(f.grid, MailGrid::SizeColumn), (QStringList{"100", "10", "9"}));
        QCOMPARE(f.grid.currentRow(), 1);
        QCOMPARE(f.view.currentIndex().row(), 0);
    }

    // Three independent reasons for a header click to do nothing: nothing to order, a locked grid,
    // or a modifier held down.
    void noSort_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("modifier");
        QTest::newRow("one data row") << 1 << false << false;
        QTest::newRow("while a delete runs") << 3 << true << false;
        QTest::newRow("with ctrl held") << 3 << false << true;
    }
    // Clicks with both buttons in turn. The cells c, b, a are already in descending order, so for
    // the right button it is the count of endSort signals that shows whether a sort ran.
    void noSort() {
        QFETCH(int, rows);
        QFETCH(bool, locked);
        QFETCH(bool, modifier);
        Fixture f(rows, MailGrid::SubjectColumn, {"c", "b", "a"});
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        f.grid.setSortLocked(locked);
        QSignalSpy sorts(&f.grid, &MailGrid::endSort);
        const QStringList before = columnCells(f.grid, MailGrid::SubjectColumn);
        const Qt::KeyboardModifiers mods = modifier ? Qt::ControlModifier : Qt::NoModifier;
        QTest::mouseClick(f.header(), Qt::LeftButton, mods, f.headerPoint(MailGrid::SubjectColumn));
        QTest::mouseClick(f.header(), Qt::RightButton, mods, f.headerPoint(MailGrid::SubjectColumn));
        QCOMPARE(columnCells(f.grid, MailGrid::SubjectColumn), before);
        QCOMPARE(sorts.count(), 0);
        QCOMPARE(markedRows(f.grid), QList<int>{1});
        // A refused click must not touch the cursor either, so the refusal has to come before the
        // switch to busy.
        QVERIFY(f.cursor.calls.isEmpty());
    }

    void rightReleaseOnHeaderAfterPressOnRow() {
        Fixture f(3, MailGrid::SubjectColumn, {"c", "b", "a"});
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QTest::mousePress(f.viewport(), Qt::RightButton, {}, f.rowPoint(2));
        const QPoint to =
            f.viewport()->mapFromGlobal(f.header()->mapToGlobal(f.headerPoint(MailGrid::SubjectColumn)));
        // The viewport took the press, so it gets the release too, at a point translated through
        // global coordinates that lies up over the heading.
        QTest::mouseRelease(f.viewport(), Qt::RightButton, {}, to);
        QCOMPARE(columnCells(f.grid, MailGrid::SubjectColumn), (QStringList{"c", "b", "a"}));
        // A complete right click on a row follows, to check that the marks are still the fixture's
        // after both gestures.
        QTest::mousePress(f.viewport(), Qt::RightButton, {}, f.rowPoint(2));
        QTest::mouseRelease(f.viewport(), Qt::RightButton, {}, f.rowPoint(2));
        QCOMPARE(markedRows(f.grid), QList<int>{1});
    }

    // Marked rows in the highlight colours, the current row like any other.
    void paintsMarksNotTheCurrentRow() {
        Fixture f(3);
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        // Ctrl+click on 1 removes its mark but makes it the current row, which gives a current row
        // without a mark next to a marked row 3.
        for (const char* step : {"click 1", "ctrl 3", "ctrl 1"})
            perform(f, step);
        QCOMPARE(markedRows(f.grid), QList<int>{3});
        QCOMPARE(f.grid.currentRow(), 1);
        const QImage image = f.view.viewport()->grab().toImage();
        const QPalette palette = f.view.palette();
        // Reads one pixel at x 70, still inside the first column. It has to hit plain background,
        // since a pixel of text would not equal the palette colour.
        const auto colourOf = [&](int row) { return image.pixelColor(f.rowPoint(row) + QPoint(30, 0)); };
        QCOMPARE(colourOf(1), palette.color(QPalette::Base));
        QCOMPARE(colourOf(2), palette.color(QPalette::Base));
        QCOMPARE(colourOf(3), palette.color(QPalette::Highlight));
    }

    // The headings are not counted as a row, so two messages give a rowCount of 2. Cells count
    // from 0 here: cellAt(1, ...) is grid row 2, whose subject is "s2".
    void exposedAsTable() {
        Fixture f(2);
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&f.view);
        QVERIFY(table);
        QCOMPARE(table->role(), QAccessible::Table);
        QAccessibleTableInterface* cells = table->tableInterface();
        QVERIFY(cells);
        QCOMPARE(cells->rowCount(), 2);
        QCOMPARE(cells->columnDescription(MailGrid::SizeColumn), QString("Size(K)"));
        QCOMPARE(cells->cellAt(1, MailGrid::SubjectColumn)->text(QAccessible::Name), QString("s2"));
    }
};

// The Q_OBJECT class is defined in a source file and not in a header, so the code moc generates
// for it has to be included after the class.
QTEST_MAIN(TestMailGridView)
#include "test_mailgridview.moc"
