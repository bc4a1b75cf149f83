// SPDX-License-Identifier: MIT
#include "core/MailList.h"
#include "core/MailListModel.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

// Checks the sorting, removal and change signals of MailList, and that MailListModel passes them
// on correctly. The helpers build messages with the tested cell in one column and a running number
// in msg, then read a column back through MailList::text. Comparing the msg column after a sort
// shows which message went where, even when the sorted cells are equal. The model tests change the
// list directly or sort through the model, and look at rows, signals and a persistent index. Rows
// count from 0 here.
class TestMailList : public QObject {
    Q_OBJECT

    static QString MailMessage::*field(int column) {
        // The order must match the column numbers of MailList, because cells are written through
        // this table and read back by column number. There is no range check: column must be 0 to
        // 6.
        static constexpr QString MailMessage::*fields[] = {
            &MailMessage::profile, &MailMessage::subject, &MailMessage::sender, &MailMessage::size,
            &MailMessage::date,    &MailMessage::link,    &MailMessage::msg};
        return fields[column];
    }
    // One message per cell, the cell in the given column; msg numbers them m1, m2, ...
    static QList<MailMessage> messages(int column, const QStringList& cells) {
        QList<MailMessage> out;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            MailMessage m;
            m.profile = QStringLiteral("P");
            m.msg = QStringLiteral("m%1").arg(i + 1);
            // Written last, so that a cell meant for the profile or msg column replaces the value
            // set above.
            m.*field(column) = cells.at(i);
            out.append(m);
        }
        return out;
    }
    static QStringList column(const MailList& list, int c) {
        QStringList out;
        for (const MailMessage& m : list.messages())
            out << MailList::text(m, c);
        return out;
    }

private Q_SLOTS:
    void sort_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("msgs");
        // These become m1, m2 and m3, so ascending order by number, 9, 10, 100, gives m2, m1, m3.
        const QStringList sizes{"10", "9", "100"};
        QTest::newRow("sizes ascending")
            << 3 << true << sizes << QStringList{"9", "10", "100"} << QStringList{"m2", "m1", "m3"};
        QTest::newRow("sizes descending")
            << 3 << false << sizes << QStringList{"100", "10", "9"} << QStringList{"m3", "m1", "m2"};
        QTest::newRow("sizes with decimals")
            << 3 << true << QStringList{"2.5", "10", "2"} << QStringList{"2", "2.5", "10"}
            << QStringList{"m3", "m1", "m2"};
        QTest::newRow("subjects byte order") << 1 << true << QStringList{"b", "B", "a"}
                                             << QStringList{"B", "a", "b"} << QStringList{"m2", "m3", "m1"};
        // UTF-8 puts U+FF21 (first byte EF) before U+1F600 (first byte F0). Comparing QChars would
        // swap them, since U+1F600 starts with the surrogate D83D, which is less than FF21.
        QTest::newRow("subjects by UTF-8 bytes")
            << 1 << true << QStringList{"\U0001F600", "\uFF21", "z"}
            << QStringList{"z", "\uFF21", "\U0001F600"} << QStringList{"m3", "m2", "m1"};
        QTest::newRow("prefix first") << 1 << true << QStringList{"Mail 2", "Mail"}
                                      << QStringList{"Mail", "Mail 2"} << QStringList{"m2", "m1"};
        QTest::newRow("nan is no number")
            << 3 << true << QStringList{"nan", "3"} << QStringList{"nan", "3"} << QStringList{"m1", "m2"};
        QTest::newRow("inf is no number")
            << 3 << true << QStringList{"inf", "3"} << QStringList{"inf", "3"} << QStringList{"m1", "m2"};
        // A size that is not a number equals every size and keeps its place, in
        // both directions; the numbers around it still sort, and rows travel whole.
        QTest::newRow("not a number, ascending")
            << 3 << true << QStringList{"?", "5", "3"} << QStringList{"?", "3", "5"}
            << QStringList{"m1", "m3", "m2"};
        // The rows already stand in the expected order. Sorting ascending and then reversing would
        // give 5, 3, ? instead.
        QTest::newRow("not a number, descending")
            << 3 << false << QStringList{"?", "5", "3"} << QStringList{"?", "5", "3"}
            << QStringList{"m1", "m2", "m3"};
        // The two "x" rows must stay m1 before m3 in descending order as well; reversing an
        // ascending stable sort would swap them.
        QTest::newRow("subjects descending stable")
            << 1 << false << QStringList{"x", "a", "x"} << QStringList{"x", "x", "a"}
            << QStringList{"m1", "m3", "m2"};
        // Compared as text, "l10" comes before "l2" because '1' is less than '2'.
        QTest::newRow("hidden column sorts as text")
            << 5 << true << QStringList{"l2", "l10", "l1"} << QStringList{"l1", "l10", "l2"}
            << QStringList{"m3", "m2", "m1"};
    }
    void sort() {
        QFETCH(int, col);
        QFETCH(bool, ascending);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, msgs);
        MailList list;
        list.append(messages(col, cells));
        QVERIFY(list.sortByColumn(col, ascending ? Qt::AscendingOrder : Qt::DescendingOrder));
        QCOMPARE(column(list, col), expected);
        QCOMPARE(column(list, MailList::MsgColumn), msgs);
    }

    // Equal cells keep the order the sort before left them in.
    void tiesKeepThePreviousSort() {
        MailList list;
        QList<MailMessage> rows = messages(MailList::SubjectColumn, {"b", "a", "b", "a"});
        const QStringList sizes{"1", "2", "3", "4"};
        for (qsizetype i = 0; i < rows.size(); ++i)
            rows[i].size = sizes.at(i);
        list.append(rows);
        // Gives m4, m3, m2, m1 with the subjects a, b, a, b. The sort by subject then collects the
        // "a" rows as m4, m2 and the "b" rows as m3, m1, each pair in the order left by this sort.
        QVERIFY(list.sortByColumn(MailList::SizeColumn, Qt::DescendingOrder));
        QVERIFY(list.sortByColumn(MailList::SubjectColumn, Qt::AscendingOrder));
        QCOMPARE(column(list, MailList::MsgColumn), (QStringList{"m4", "m2", "m3", "m1"}));
    }

    void sortRefused_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("locked");
        QTest::newRow("one row") << 1 << 1 << false;
        QTest::newRow("no row") << 0 << 1 << false;
        QTest::newRow("locked") << 3 << 1 << true;
        // ColumnCount is one past the last valid column. Three rows are used so that the column
        // alone is the ground for refusal.
        QTest::newRow("column out of range") << 3 << MailList::ColumnCount << false;
    }
    void sortRefused() {
        QFETCH(int, rows);
        QFETCH(int, col);
        QFETCH(bool, locked);
        MailList list;
        // mid(0, rows) takes the first cells, so 0 rows appends an empty list and 1 row only "c".
        // The descending order of the cells would make a sort that ran by mistake visible.
        list.append(messages(MailList::SubjectColumn, QStringList{"c", "b", "a"}.mid(0, rows)));
        list.setSortLocked(locked);
        QSignalSpy sorts(&list, &MailList::sorted);
        QVERIFY(!list.sortByColumn(col, Qt::AscendingOrder));
        QCOMPARE(sorts.count(), 0);
        QCOMPARE(column(list, MailList::SubjectColumn), (QStringList{"c", "b", "a"}.mid(0, rows)));
    }

    void removeTakesTheFirstEqual() {
        MailList list;
        QList<MailMessage> rows = messages(MailList::SubjectColumn, {"a", "b", "a"});
        // Makes the first and third message equal in every field. Removing by value must then take
        // the first, leaving b, a and not a, b.
        rows[2].msg = rows[0].msg;
        list.append(rows);
        QVERIFY(list.remove(rows[0]));
        QCOMPARE(column(list, MailList::SubjectColumn), (QStringList{"b", "a"}));
        MailMessage other = rows[0];
        // Now differs from the remaining "a" message in the profile alone, which is enough for
        // remove to find nothing and return false.
        other.profile = QStringLiteral("Q");
        QVERIFY(!list.remove(other));
        QCOMPARE(list.size(), 2);
    }

    // Every change of the list, seen through the model by Qt's model tester:
    // rows come in batches, go one by one, change order and are cleared.
    void modelFollowsTheList() {
        MailList list;
        MailListModel model(list);
        // The tester listens to the model's signals and checks its consistency around each change;
        // in this mode a violation fails the test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        list.append(messages(MailList::SizeColumn, {"10", "9"}));
        // An empty batch must not announce rows: three appends, but only two rowsInserted signals.
        list.append({});
        list.append(messages(MailList::SizeColumn, {"100"}));
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(2, MailList::SizeColumn).data().toString(), QString("100"));
        QCOMPARE(model.index(0, MailList::MsgColumn).data(Qt::AccessibleTextRole).toString(), QString("m1"));

        // Points at the message of size 9, in a column other than the sorted one. It must follow
        // its row: from 1 to 0 when ascending, to 2 when descending, and to 1 once the row above
        // is removed.
        const QPersistentModelIndex nine = model.index(1, MailList::SubjectColumn);
        QVERIFY(model.canSort());
        model.sort(MailList::SizeColumn, Qt::AscendingOrder);
        QCOMPARE(nine.row(), 0);
        QCOMPARE(model.index(0, MailList::SizeColumn).data().toString(), QString("9"));
        model.sort(MailList::SizeColumn, Qt::DescendingOrder);
        QCOMPARE(nine.row(), 2);

        QVERIFY(list.remove(list.at(0)));
        QCOMPARE(nine.row(), 1);
        QCOMPARE(model.rowCount(), 2);
        list.clear();
        QCOMPARE(model.rowCount(), 0);
        // Clearing the list must invalidate persistent indexes, not leave them pointing at a row
        // that is gone.
        QVERIFY(!nine.isValid());
        QVERIFY(!model.canSort());
    }

    // The headings the user sees, whatever the list holds.
    void headings() {
        MailList list;
        MailListModel model(list);
        QStringList texts;
        for (int c = 0; c < model.columnCount(); ++c)
            texts << model.headerData(c, Qt::Horizontal).toString();
        QCOMPARE(texts, (QStringList{"Profile", "Subject", "Sender", "Size(K)", "Date", "Link", "Msg"}));
        QCOMPARE(model.headerData(MailList::SizeColumn, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
                 QString("Size(K)"));
        // Rows have no headings: the vertical header answers with an invalid QVariant.
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    }
};

QTEST_GUILESS_MAIN(TestMailList)
#include "test_maillist.moc"
