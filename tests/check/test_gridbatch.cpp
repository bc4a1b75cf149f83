// SPDX-License-Identifier: MIT
// Rows added in a batch make the same grid as cells set one by one, with one
// rowsChanged for the whole batch.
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

    // Rows built piece by piece: columns in any order, ASCII and wider pieces,
    // a column not begun keeps what the waiting row held, and the text so far
    // can be read while the row is built.
    void builtRowsMatchCellByCell() {
        MailGrid single;
        MailGrid built;
        for (MailGrid* grid : {&single, &built}) {
            grid->reset();
            grid->setCell(MailGrid::SizeColumn, 1, "kept");
        }
        const QList<QStringList> rows{
            {"P", "Gr\u00fc\u00dfe \u20ac", "a", "kept", "d1", "http://h/l1", "m1=checked"},
            {"P", "", "b", "", "d2", "http://h/l2", "m2=checked"}};
        for (const QStringList& cells : rows) {
            const int r = single.rowCount() - 1;
            for (int c = 0; c < MailGrid::ColumnCount; ++c)
                single.setCell(c, r, cells.at(c));
            single.addRow();
        }
        QSignalSpy rowsChanged(&built, &MailGrid::rowsChanged);
        {
            MailGrid::RowBatch batch(built);
            for (int i = 0; i < rows.size(); ++i) {
                const QStringList& cells = rows.at(i);
                batch.beginRow();
                batch.beginCell(MailGrid::MsgColumn);
                batch.append(QLatin1String(cells.at(6).toLatin1().left(2)));
                batch.append(QLatin1String("=checked"));
                QCOMPARE(built.cell(MailGrid::MsgColumn, i + 1), cells.at(6));
                batch.beginCell(MailGrid::LinkColumn);
                batch.append(QStringView(u"http://h/"));
                batch.append(QLatin1String(cells.at(5).toLatin1().mid(9)));
                for (int c : {0, 1, 2, 4}) {
                    batch.beginCell(static_cast<MailGrid::Column>(c));
                    batch.append(QStringView(cells.at(c)));
                }
                if (i == 1) { // the new waiting row had nothing to keep
                    batch.beginCell(MailGrid::SizeColumn);
                    batch.append(QStringView());
                }
            }
            QCOMPARE(rowsChanged.count(), 0);
        }
        QCOMPARE(rowsChanged.count(), 1);
        QCOMPARE(built.rowCount(), single.rowCount());
        for (int r = 0; r < single.rowCount(); ++r)
            for (int c = 0; c < MailGrid::ColumnCount; ++c)
                QCOMPARE(built.cell(c, r), single.cell(c, r));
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
