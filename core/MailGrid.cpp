// SPDX-License-Identifier: MIT
#include "core/MailGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Holds the message rows and a parallel list of marks, grown, cut and shifted together so that one
// index fits both. Filling goes through the last row, which waits empty: a caller writes it, and
// addRow or RowBatch puts a new one after it. Sorting works out an order of row indices first and
// moves whole rows only at the end. Cell and mark access out of range does nothing or gives an
// empty value, and signals tell the view what to read again.
const QStringList& MailGrid::headerTexts() {
    static const QStringList texts{QStringLiteral("Profile"), QStringLiteral("Subject"),
                                   QStringLiteral("Sender"),  QStringLiteral("Size(K)"),
                                   QStringLiteral("Date"),    QStringLiteral("Link"),
                                   QStringLiteral("Msg")};
    return texts;
}

MailGrid::MailGrid(QObject* parent) : QObject(parent), m_rows(2), m_marks(2, false) {}

void MailGrid::setRowCount(int rows) {
    rows = std::max(rows, 1);
    const bool shrinks = rows < rowCount();
    m_rows.resize(rows);
    m_marks.resize(rows, false);
    if (shrinks)
        m_marks.fill(false);
    // The current row must stay inside the list: with row 4 current, a cut to 3 rows makes it row
    // 2.
    if (m_currentRow >= rows)
        m_currentRow = rows - 1;
    Q_EMIT rowsChanged();
    if (shrinks)
        Q_EMIT marksChanged();
}

QString MailGrid::cell(int column, int row) const {
    if (column < 0 || column >= ColumnCount || !validRow(row))
        return {};
    return m_rows.at(row)[static_cast<std::size_t>(column)];
}

void MailGrid::setCell(int column, int row, const QString& text) {
    if (column < 0 || column >= ColumnCount || !validRow(row))
        return;
    m_rows[row][static_cast<std::size_t>(column)] = text;
    Q_EMIT cellChanged(column, row);
}

void MailGrid::prepareEmptyList() {
    setRowCount(2);
    if (cell(0, 0).isEmpty()) {
        for (int c = 0; c < ColumnCount; ++c)
            setCell(c, 0, headerTexts().at(c));
    }
    setCurrentRow(1);
    setRowSelected(1, true);
    setAnchor(1);
}

void MailGrid::reset() {
    setRowCount(2);
    m_rows[1] = RowCells{};
    for (int c = 0; c < ColumnCount; ++c)
        m_rows[0][static_cast<std::size_t>(c)] = headerTexts().at(c);
    Q_EMIT rowsChanged();
}

void MailGrid::addRow() {
    setRowCount(rowCount() + 1);
}

MailGrid::RowCells& MailGrid::RowBatch::add() {
    m_added = true;
    m_grid.m_rows.emplaceBack();
    m_grid.m_marks.append(false);
    // The new row is now the last, so the former waiting row is second to last: with 2 rows before
    // and 3 now, index 1 is returned. A later add may move the storage, which ends this reference.
    return m_grid.m_rows[m_grid.rowCount() - 2];
}

MailGrid::RowBatch::~RowBatch() {
    if (m_added)
        Q_EMIT m_grid.rowsChanged();
}

void MailGrid::removeLastRow() {
    setRowCount(rowCount() - 1);
}

void MailGrid::removeRow(int row) {
    if (row < 1 || !validRow(row))
        return;
    m_rows.removeAt(row);
    // Removing and appending keeps the count: of rows 0..3, taking off 1 moves 2 and 3 to 1 and 2
    // and leaves 3 empty.
    m_rows.emplaceBack();
    m_marks.removeAt(row);
    m_marks.append(false);
    Q_EMIT rowsChanged();
    Q_EMIT marksChanged();
}

bool MailGrid::rowSelected(int row) const {
    return row >= 1 && validRow(row) && m_marks.at(row);
}

void MailGrid::setRowSelected(int row, bool marked) {
    if (row < 1 || !validRow(row))
        return;
    m_marks[row] = marked;
    Q_EMIT marksChanged();
}

void MailGrid::clearMarks() {
    m_marks.fill(false);
    Q_EMIT marksChanged();
}

void MailGrid::markRange(int first, int last) {
    m_marks.fill(false);
    if (first > last)
        std::swap(first, last);
    // The bounds are cut to the data rows: markRange(4, 0) marks rows 1 to 4, and a last row past
    // the end stops at the list's end.
    for (int r = std::max(first, 1); r <= last && r < rowCount(); ++r)
        m_marks[r] = true;
    Q_EMIT marksChanged();
}

void MailGrid::setCurrentRow(int row) {
    if (!validRow(row) || row == m_currentRow)
        return;
    m_currentRow = row;
    Q_EMIT currentRowChanged(row);
}

int MailGrid::compareCells(int column, const QString& a, const QString& b) {
    if (column == SizeColumn) {
        bool okA = false;
        bool okB = false;
        const double x = a.toDouble(&okA);
        const double y = b.toDouble(&okB);
        // Only finite decimal numbers count; "nan" or "inf" is text like any other.
        if (!okA || !okB || !std::isfinite(x) || !std::isfinite(y) || x == y)
            return 0;
        return x < y ? -1 : 1;
    }
    // Bytes compare unsigned, so Z comes before a; when one text begins the other, as with ab and
    // abc, the shorter is first.
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    const int c =
        std::memcmp(x.constData(), y.constData(), static_cast<std::size_t>(std::min(x.size(), y.size())));
    if (c != 0)
        return c < 0 ? -1 : 1;
    if (x.size() == y.size())
        return 0;
    return x.size() < y.size() ? -1 : 1;
}

bool MailGrid::sortByColumn(int column, bool ascending) {
    if (m_sortLocked || dataRowCount() < 2 || column < 0 || column >= ColumnCount)
        return false;
    Q_EMIT sortStarted();
    // The sort column's texts, taken out once.
    std::vector<QString> keys(static_cast<std::size_t>(m_rows.size()));
    for (int r = 1; r < rowCount(); ++r)
        keys[static_cast<std::size_t>(r)] = cell(column, r);
    // A stable merge sort over row indices. It needs no strict weak ordering, so a
    // comparison in which a non-number equals every size stays well defined.
    std::vector<int> order;
    for (int r = 1; r < rowCount(); ++r)
        order.push_back(r);
    const auto before = [&](int left, int right) {
        int c =
            compareCells(column, keys[static_cast<std::size_t>(left)], keys[static_cast<std::size_t>(right)]);
        if (!ascending)
            c = -c;
        // A tie, c == 0, keeps the left row first, and negating 0 changes nothing, so equal rows
        // hold their order in descending sorts too.
        return c > 0 ? false : true; // left stays first unless it must come after
    };
    std::vector<int> buffer(order.size());
    // Runs of 1, 2, 4 and so on rows are merged in pairs. With 5 rows and width 2, the last run
    // starts at 4 and has no partner: mid and hi are both 5, and it is copied as it is.
    for (std::size_t width = 1; width < order.size(); width *= 2) {
        for (std::size_t lo = 0; lo < order.size(); lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, order.size());
            const std::size_t hi = std::min(lo + 2 * width, order.size());
            std::size_t i = lo;
            std::size_t j = mid;
            std::size_t k = lo;
            while (i < mid && j < hi)
                buffer[k++] = before(order[i], order[j]) ? order[i++] : order[j++];
            while (i < mid)
                buffer[k++] = order[i++];
            while (j < hi)
                buffer[k++] = order[j++];
        }
        order.swap(buffer);
    }
    QList<RowCells> sorted;
    sorted.reserve(m_rows.size());
    sorted.append(m_rows.at(0));
    int newCurrent = m_currentRow;
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted.append(m_rows.at(order[i]));
        // order has no entry for the header, hence the 1 added: with order 3, 1, 2 and current row
        // 1, the match is at i = 1 and the new current row is 2.
        if (order[i] == m_currentRow)
            newCurrent = static_cast<int>(i) + 1;
    }
    m_rows.swap(sorted);
    m_currentRow = newCurrent;
    Q_EMIT rowsChanged();
    Q_EMIT currentRowChanged(m_currentRow);
    Q_EMIT endSort(column);
    return true;
}
