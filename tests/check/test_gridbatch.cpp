// SPDX-License-Identifier: MIT
// Rows added in a batch make the same grid as cells set one by one, with one
// rowsChanged for the whole batch.
#include "core/MailGrid.h"

#include <QSignalSpy>
#include <QTest>

class TestGridBatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void batchMatchesCellByCell() {
        MailGrid single;
        MailGrid batched;
        for (MailGrid* grid : {&single, &batched}) {
            grid->reset();
            grid->setCell(MailGrid::SubjectColumn, 1, "earlier");
            grid->addRow();
            grid->setRowSelected(2, true); // a mark on the waiting row stays with it
            grid->setCurrentRow(2);
        }
        const QList<QStringList> rows{{"P", "s1", "a", "1", "d1", "l1", "m1"},
                                      {"P", "s2", "b", "2", "d2", "l2", "m2"}};
        for (const QStringList& cells : rows) {
            const int r = single.rowCount() - 1;
            for (int c = 0; c < MailGrid::ColumnCount; ++c)
                single.setCell(c, r, cells.at(c));
            single.addRow();
        }
        QSignalSpy rowsChanged(&batched, &MailGrid::rowsChanged);
        QSignalSpy cellChanged(&batched, &MailGrid::cellChanged);
        {
            MailGrid::RowBatch batch(batched);
            for (const QStringList& cells : rows) {
                MailGrid::RowCells& row = batch.add();
                for (int c = 0; c < MailGrid::ColumnCount; ++c)
                    row[static_cast<std::size_t>(c)] = cells.at(c);
            }
            QCOMPARE(rowsChanged.count(), 0);
        }
        QCOMPARE(rowsChanged.count(), 1);
        QCOMPARE(cellChanged.count(), 0);
        QCOMPARE(batched.rowCount(), single.rowCount());
        for (int r = 0; r < single.rowCount(); ++r) {
            for (int c = 0; c < MailGrid::ColumnCount; ++c)
                QCOMPARE(batched.cell(c, r), single.cell(c, r));
            QCOMPARE(batched.rowSelected(r), single.rowSelected(r));
        }
        QCOMPARE(batched.currentRow(), single.currentRow());
    }

    void emptyBatchSaysNothing() {
        MailGrid grid;
        grid.reset();
        QSignalSpy rowsChanged(&grid, &MailGrid::rowsChanged);
        { MailGrid::RowBatch batch(grid); }
        QCOMPARE(rowsChanged.count(), 0);
        QCOMPARE(grid.rowCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestGridBatch)
#include "test_gridbatch.moc"
