// SPDX-License-Identifier: MIT
#include "MailGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Keeps a table of message rows as two vectors of equal length, the cell texts in m_rows and the
// marks in m_marks, indexed by the same row number. Reset puts the header texts in row 0 and
// leaves one blank row under it; RowBatch fills that blank row and appends a new one, so the last
// row stays spare. Row 0 can't be marked, removed or sorted. Views learn of changes through the
// signals, which go out after the data is in place.
const QStringList& MailGrid::HeaderTexts() {
    static const QStringList texts{QStringLiteral("Profile"), QStringLiteral("Subject"),
                                   QStringLiteral("Sender"),  QStringLiteral("Size(K)"),
                                   QStringLiteral("Date"),    QStringLiteral("Link"),
                                   QStringLiteral("Msg")};
    return texts;
}

MailGrid::MailGrid(QObject* parent) : QObject(parent), m_rows(2), m_marks(2, false) {}

void MailGrid::SetRowCount(int rows) {
    // At least one row remains, so m_rows[0] exists for SortByColumn, and RemoveLastRow on a
    // one-row grid changes nothing in its size.
    rows = std::max(rows, 1);
    const bool shrinks = rows < RowCount();
    m_rows.resize(static_cast<std::size_t>(rows));
    m_marks.resize(static_cast<std::size_t>(rows), false);
    // Growing keeps the marks and adds unmarked rows; shrinking drops every mark, also those on
    // rows that remain.
    if (shrinks)
        std::fill(m_marks.begin(), m_marks.end(), false);
    if (m_currentRow >= rows)
        m_currentRow = rows - 1;
    Q_EMIT RowsChanged();
    if (shrinks)
        Q_EMIT MarksChanged();
}

void MailGrid::SetFixedRows(int rows) {
    // A count beyond the grid is cut to its size: 5 on a grid of 3 rows is stored as 3.
    m_fixedRows = std::clamp(rows, 0, RowCount());
}

QString MailGrid::Cell(int column, int row) const {
    if (column < 0 || column >= ColumnCount || !validRow(row))
        return {};
    return m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void MailGrid::SetCell(int column, int row, const QString& text) {
    if (column < 0 || column >= ColumnCount || !validRow(row))
        return;
    m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
    Q_EMIT CellChanged(column, row);
}

void MailGrid::Reset() {
    SetRowCount(2);
    m_rows[0] = Row{};
    m_rows[1] = Row{};
    for (int c = 0; c < ColumnCount; ++c)
        m_rows[0][static_cast<std::size_t>(c)] = HeaderTexts().at(c);
    m_fixedRows = 1;
    // SetRowCount has already sent this signal, but before the header texts were written, so views
    // need it again.
    Q_EMIT RowsChanged();
}

void MailGrid::AddRow() {
    SetRowCount(RowCount() + 1);
}

// Hands out the former last row for filling and appends a blank one behind it: with 2 rows, the
// grid grows to 3 and row 1 is returned. Fill the row before the next Add, as growing the vector
// can move the rows and leave the reference dangling.
MailGrid::RowCells& MailGrid::RowBatch::Add() {
    m_added = true;
    m_grid.m_rows.emplace_back();
    m_grid.m_marks.push_back(false);
    return m_grid.m_rows[m_grid.m_rows.size() - 2];
}

// One signal for the whole batch, so adding thousands of rows doesn't make the views refresh for
// each; a batch without an Add sends none.
MailGrid::RowBatch::~RowBatch() {
    if (m_added)
        Q_EMIT m_grid.RowsChanged();
}

void MailGrid::RemoveLastRow() {
    SetRowCount(RowCount() - 1);
}

void MailGrid::RemoveRow(int row) {
    if (row < 1 || !validRow(row))
        return;
    const auto at = static_cast<std::ptrdiff_t>(row);
    m_rows.erase(m_rows.begin() + at);
    // A blank row at the end makes up for the erased one, so the row count stays. Removing row 2
    // of 5 turns row 3 into row 2, with its mark, and row 4 becomes blank.
    m_rows.emplace_back();
    m_marks.erase(m_marks.begin() + at);
    m_marks.push_back(false);
    Q_EMIT RowsChanged();
    Q_EMIT MarksChanged();
}

bool MailGrid::RowSelected(int row) const {
    return row >= 1 && validRow(row) && m_marks[static_cast<std::size_t>(row)];
}

void MailGrid::SetRowSelected(int row, bool marked) {
    if (row < 1 || !validRow(row))
        return;
    m_marks[static_cast<std::size_t>(row)] = marked;
    Q_EMIT MarksChanged();
}

void MailGrid::ClearMarks() {
    std::fill(m_marks.begin(), m_marks.end(), false);
    Q_EMIT MarksChanged();
}

void MailGrid::MarkRange(int first, int last) {
    std::fill(m_marks.begin(), m_marks.end(), false);
    if (first > last)
        std::swap(first, last);
    // The range replaces earlier marks, works in either direction and is cut to the grid: from 4
    // to 0 on a grid of 4 rows marks rows 1, 2 and 3.
    for (int r = std::max(first, 1); r <= last && r < RowCount(); ++r)
        m_marks[static_cast<std::size_t>(r)] = true;
    Q_EMIT MarksChanged();
}

void MailGrid::SetCurrentRow(int row) {
    // Setting the same row again sends no signal, so a receiver that sets it back can't start a
    // loop.
    if (!validRow(row) || row == m_currentRow)
        return;
    m_currentRow = row;
    Q_EMIT CurrentRowChanged(row);
}

int MailGrid::CompareCells(int column, const QString& a, const QString& b) {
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
    // Text is ordered by its UTF-8 bytes, apart from locale and with case counting: "B" comes
    // before "a".
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    const int c =
        std::memcmp(x.constData(), y.constData(), static_cast<std::size_t>(std::min(x.size(), y.size())));
    if (c != 0)
        return c < 0 ? -1 : 1;
    if (x.size() == y.size())
        return 0;
    // When one text begins the other, the shorter comes first: "ab" before "abc".
    return x.size() < y.size() ? -1 : 1;
}

bool MailGrid::SortByColumn(int column, bool ascending) {
    if (m_sortLocked || DataRowCount() < 2 || column < 0 || column >= ColumnCount)
        return false;
    Q_EMIT SortStarted();
    // A stable merge sort over row indices. It needs no strict weak ordering, so a
    // comparison in which a non-number equals every size stays well defined.
    std::vector<int> order;
    for (int r = 1; r < RowCount(); ++r)
        order.push_back(r);
    const auto before = [&](int left, int right) {
        int c = CompareCells(column, Cell(column, left), Cell(column, right));
        // Turning the sign leaves 0 as it is, so equal rows keep their order in a descending sort
        // too.
        if (!ascending)
            c = -c;
        return c > 0 ? false : true; // left stays first unless it must come after
    };
    std::vector<int> buffer(order.size());
    // Runs of 1, 2, 4 and so on are merged in pairs. With 5 rows and width 2, the fifth row has no
    // partner run, as mid and hi are both cut to 5, and is copied unchanged.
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
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    sorted.push_back(m_rows[0]);
    int newCurrent = m_currentRow;
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(m_rows[static_cast<std::size_t>(order[i])]);
        // The current row follows its message. With order 3, 1, 2 and current row 1, the match is
        // at i = 1, so the new number is 2; the 1 added stands for the header row.
        if (order[i] == m_currentRow)
            newCurrent = static_cast<int>(i) + 1;
    }
    m_rows.swap(sorted);
    m_currentRow = newCurrent;
    Q_EMIT RowsChanged();
    Q_EMIT CurrentRowChanged(m_currentRow);
    Q_EMIT SortFinished();
    Q_EMIT EndSort(column);
    return true;
}
