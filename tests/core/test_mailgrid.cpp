// SPDX-License-Identifier: MIT
#include "core/MailGrid.h"

#include <QSignalSpy>
#include <QTest>

// Fills a MailGrid, sorts it or changes its rows, and compares the cells with what is expected.
// Row 0 is left out of the data: the helpers write and read from row 1, so row numbers in the
// tests count from 1. The helper that fills the grid also tags each row m1, m2 and so on in the
// Msg column, which lets a test see whether whole rows moved. The last test keeps a plain list of
// rows beside the grid and applies the same changes to both.
class TestMailGrid : public QObject {
    Q_OBJECT

    static void fill(MailGrid& grid, int column, const QStringList& cells) {
        grid.reset();
        for (const QString& text : cells) {
            // Writes into the last row, which is blank at this point, and then adds another for
            // the next cell. The first cell lands in row 1, so its tag is m1.
            const int r = grid.rowCount() - 1;
            grid.setCell(column, r, text);
            grid.setCell(MailGrid::MsgColumn, r, QStringLiteral("m%1").arg(r));
            grid.addRow();
        }
        // The loop leaves one blank row too many. Three cells fill rows 1 to 3, and after this
        // call rowCount() is 4.
        grid.removeLastRow();
    }
    static QStringList column(const MailGrid& grid, int c) {
        QStringList out;
        for (int r = 1; r < grid.rowCount(); ++r)
            out << grid.cell(c, r);
        return out;
    }

private Q_SLOTS:
    void sort_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QStringList>("expected");
        // As text these would sort 10, 100, 9; the expected 9, 10, 100 holds only if column 3 is
        // compared by number.
        const QStringList sizes{QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("100")};
        QTest::newRow("sizes ascending") << 3 << true << sizes << QStringList{"9", "10", "100"};
        QTest::newRow("sizes descending") << 3 << false << sizes << QStringList{"100", "10", "9"};
        QTest::newRow("subjects byte order")
            << 1 << true << QStringList{"b", "B", "a"} << QStringList{"B", "a", "b"};
        QTest::newRow("prefix first")
            << 1 << true << QStringList{"Mail 2", "Mail"} << QStringList{"Mail", "Mail 2"};
        QTest::newRow("nan is no number") << 3 << true << QStringList{"nan", "3"} << QStringList{"nan", "3"};
        // Read as a number, inf would sort after 3, and as text "3" would also come first. Staying
        // in front shows that it is treated as equal.
        QTest::newRow("inf is no number") << 3 << true << QStringList{"inf", "3"} << QStringList{"inf", "3"};
        QTest::newRow("subjects descending stable")
            << 1 << false << QStringList{"x", "a", "x"} << QStringList{"x", "x", "a"};
    }
    void sort() {
        QFETCH(int, col);
        QFETCH(bool, ascending);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, expected);
        MailGrid grid;
        fill(grid, col, cells);
        QVERIFY(grid.sortByColumn(col, ascending));
        QCOMPARE(column(grid, col), expected);
    }

    // A size that is not a number equals every size and keeps its place, in
    // both directions; the numbers around it still sort, and rows travel whole.
    void nonNumberKeepsOrder_data() {
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("msgs");
        QTest::newRow("ascending") << true << QStringList{"?", "3", "5"} << QStringList{"m1", "m3", "m2"};
        QTest::newRow("descending") << false << QStringList{"?", "5", "3"} << QStringList{"m1", "m2", "m3"};
    }
    void nonNumberKeepsOrder() {
        QFETCH(bool, ascending);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, msgs);
        MailGrid grid;
        fill(grid, 3, {QStringLiteral("?"), QStringLiteral("5"), QStringLiteral("3")});
        QVERIFY(grid.sortByColumn(3, ascending));
        QCOMPARE(column(grid, 3), expected);
        QCOMPARE(column(grid, MailGrid::MsgColumn), msgs);
    }

    void oneRowDoesNothing() {
        MailGrid grid;
        fill(grid, 1, {QStringLiteral("only")});
        // A refused sort must also be silent: no endSort is emitted, besides the false return.
        QSignalSpy ends(&grid, &MailGrid::endSort);
        QVERIFY(!grid.sortByColumn(1, true));
        QCOMPARE(ends.count(), 0);
    }

    void lockedRefusesSort() {
        MailGrid grid;
        fill(grid, 1, {QStringLiteral("b"), QStringLiteral("a")});
        grid.setSortLocked(true);
        QVERIFY(!grid.sortByColumn(1, true));
        QCOMPARE(column(grid, 1), (QStringList{"b", "a"}));
    }

    void currentRowFollowsDataMarksStay() {
        MailGrid grid;
        fill(grid, 1, {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")});
        // Row 1 holds "c", which sorting moves to row 3. The current row goes with it, while the
        // selection mark stays on row number 1, which then holds "a".
        grid.setCurrentRow(1);
        grid.setRowSelected(1, true);
        QVERIFY(grid.sortByColumn(1, true));
        QCOMPARE(grid.currentRow(), 3);
        QVERIFY(grid.rowSelected(1));
        QVERIFY(!grid.rowSelected(3));
    }

    void shrinkingClearsMarksRemoveRowMovesUp() {
        MailGrid grid;
        fill(grid, 1, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        grid.setRowSelected(3, true);
        // Removing a row keeps the row count: the rows below move up with their marks and a blank
        // row fills the end. The mark on "c" therefore goes from row 3 to row 2.
        grid.removeRow(1);
        QCOMPARE(grid.rowCount(), 4);
        QCOMPARE(column(grid, 1), (QStringList{"b", "c", ""}));
        QVERIFY(grid.rowSelected(2));
        // Row 2 still exists after this, yet its mark is gone: taking a row off the end clears the
        // marks of the remaining rows too.
        grid.removeLastRow();
        QVERIFY(!grid.rowSelected(2));
    }

    // Rows share one text store; cells rewritten many times, rows taken off and
    // the count changed must all keep every other cell as it was.
    void cellsSurviveRewritesAndRowChanges() {
        MailGrid grid;
        grid.reset();
        grid.setRowCount(21);
        QList<QStringList> model(21, QStringList(MailGrid::ColumnCount));
        // The heading row is copied from the grid instead of being spelled out, so the final
        // comparison shows that row 0 was left alone.
        for (int c = 0; c < MailGrid::ColumnCount; ++c)
            model[0][c] = grid.cell(c, 0);
        for (int round = 0; round < 40; ++round) {
            for (int r = 1; r < 21; ++r) {
                // The column shifts by one each round, so a row's writes spread over its cells and
                // later rounds overwrite earlier text.
                const int c = (r + round) % MailGrid::ColumnCount;
                const QString text = QStringLiteral("r%1c%2 round %3 \u00fc\u20ac").arg(r).arg(c).arg(round);
                grid.setCell(c, r, text);
                model[r][c] = text;
            }
            if (round % 10 == 9) {
                // Rounds 9, 19, 29 and 39 remove rows 3, 6, 2 and 5; the leading 1 keeps row 0 out
                // of reach.
                const int gone = 1 + round % 7;
                grid.removeRow(gone);
                model.removeAt(gone);
                // Matches the blank row that removeRow leaves at the end, keeping both at 21 rows.
                model.append(QStringList(MailGrid::ColumnCount));
            }
        }
        grid.setCell(MailGrid::SubjectColumn, 20, QString()); // emptied, not left over
        model[20][MailGrid::SubjectColumn] = QString();
        // Rows 15 to 20 are cut off and then added again; they must come back empty, not with
        // their old text.
        grid.setRowCount(15);
        grid.setRowCount(21);
        for (int r = 15; r < 21; ++r)
            model[r] = QStringList(MailGrid::ColumnCount);
        for (int r = 0; r < 21; ++r)
            for (int c = 0; c < MailGrid::ColumnCount; ++c)
                QCOMPARE(grid.cell(c, r), model[r][c]);
        // One past the last column and one past the last row both read as an empty string.
        QCOMPARE(grid.cell(MailGrid::ColumnCount, 1), QString());
        QCOMPARE(grid.cell(0, 21), QString());
    }
};

QTEST_GUILESS_MAIN(TestMailGrid)
#include "test_mailgrid.moc"
