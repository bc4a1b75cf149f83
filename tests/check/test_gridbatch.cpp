// SPDX-License-Identifier: MIT
// Rows added in a batch make the same grid as cells set one by one, with one
// RowsChanged for the whole batch.
#include "MailGrid.h"

#include <QSignalSpy>
#include <QTest>

class TestGridBatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void batchMatchesCellByCell() {
        MailGrid single;
        MailGrid batched;
        for (MailGrid* grid : {&single, &batched}) {
            grid->Reset();
            grid->SetCell(MailGrid::SubjectColumn, 1, "earlier");
            grid->AddRow();
            grid->SetRowSelected(2, true); // a mark on the waiting row stays with it
            grid->SetCurrentRow(2);
        }
        const QList<QStringList> rows{{"P", "s1", "a", "1", "d1", "l1", "m1"},
                                      {"P", "s2", "b", "2", "d2", "l2", "m2"}};
        for (const QStringList& cells : rows) {
            const int r = single.RowCount() - 1;
            for (int c = 0; c < MailGrid::ColumnCount; ++c)
                single.SetCell(c, r, cells.at(c));
            single.AddRow();
        }
        QSignalSpy rowsChanged(&batched, &MailGrid::RowsChanged);
        QSignalSpy cellChanged(&batched, &MailGrid::CellChanged);
        {
            MailGrid::RowBatch batch(batched);
            for (const QStringList& cells : rows) {
                MailGrid::RowCells& row = batch.Add();
                for (int c = 0; c < MailGrid::ColumnCount; ++c)
                    row[static_cast<std::size_t>(c)] = cells.at(c);
            }
            QCOMPARE(rowsChanged.count(), 0);
        }
        QCOMPARE(rowsChanged.count(), 1);
        QCOMPARE(cellChanged.count(), 0);
        QCOMPARE(batched.RowCount(), single.RowCount());
        for (int r = 0; r < single.RowCount(); ++r) {
            for (int c = 0; c < MailGrid::ColumnCount; ++c)
                QCOMPARE(batched.Cell(c, r), single.Cell(c, r));
            QCOMPARE(batched.RowSelected(r), single.RowSelected(r));
        }
        QCOMPARE(batched.CurrentRow(), single.CurrentRow());
    }

    // Rows built piece by piece: columns in any order, ASCII and wider pieces,
    // a column not begun keeps what the waiting row held, and the text so far
    // can be read while the row is built.
    void builtRowsMatchCellByCell() {
        MailGrid single;
        MailGrid built;
        for (MailGrid* grid : {&single, &built}) {
            grid->Reset();
            grid->SetCell(MailGrid::SizeColumn, 1, "kept");
        }
        const QList<QStringList> rows{
            {"P", "Gr\u00fc\u00dfe \u20ac", "a", "kept", "d1", "http://h/l1", "m1=checked"},
            {"P", "", "b", "", "d2", "http://h/l2", "m2=checked"}};
        for (const QStringList& cells : rows) {
            const int r = single.RowCount() - 1;
            for (int c = 0; c < MailGrid::ColumnCount; ++c)
                single.SetCell(c, r, cells.at(c));
            single.AddRow();
        }
        QSignalSpy rowsChanged(&built, &MailGrid::RowsChanged);
        {
            MailGrid::RowBatch batch(built);
            for (int i = 0; i < rows.size(); ++i) {
                const QStringList& cells = rows.at(i);
                batch.BeginRow();
                batch.BeginCell(MailGrid::MsgColumn);
                batch.Append(QLatin1String(cells.at(6).toLatin1().left(2)));
                batch.Append(QLatin1String("=checked"));
                QCOMPARE(built.Cell(MailGrid::MsgColumn, i + 1), cells.at(6));
                batch.BeginCell(MailGrid::LinkColumn);
                batch.Append(QStringView(u"http://h/"));
                batch.Append(QLatin1String(cells.at(5).toLatin1().mid(9)));
                for (int c : {0, 1, 2, 4}) {
                    batch.BeginCell(static_cast<MailGrid::Column>(c));
                    batch.Append(QStringView(cells.at(c)));
                }
                if (i == 1) { // the new waiting row had nothing to keep
                    batch.BeginCell(MailGrid::SizeColumn);
                    batch.Append(QStringView());
                }
            }
            QCOMPARE(rowsChanged.count(), 0);
        }
        QCOMPARE(rowsChanged.count(), 1);
        QCOMPARE(built.RowCount(), single.RowCount());
        for (int r = 0; r < single.RowCount(); ++r)
            for (int c = 0; c < MailGrid::ColumnCount; ++c)
                QCOMPARE(built.Cell(c, r), single.Cell(c, r));
    }

    void emptyBatchSaysNothing() {
        MailGrid grid;
        grid.Reset();
        QSignalSpy rowsChanged(&grid, &MailGrid::RowsChanged);
        { MailGrid::RowBatch batch(grid); }
        QCOMPARE(rowsChanged.count(), 0);
        QCOMPARE(grid.RowCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestGridBatch)
#include "test_gridbatch.moc"
