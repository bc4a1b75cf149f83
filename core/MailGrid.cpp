// SPDX-License-Identifier: MIT
#include "MailGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

const QStringList& MailGrid::headerTexts() {
    static const QStringList texts{QStringLiteral("Profile"), QStringLiteral("Subject"),
                                   QStringLiteral("Sender"),  QStringLiteral("Size(K)"),
                                   QStringLiteral("Date"),    QStringLiteral("Link"),
                                   QStringLiteral("Msg")};
    return texts;
}

MailGrid::MailGrid(QObject* parent) : QObject(parent), m_rows(2), m_marks(2, false) {}

void MailGrid::TextStore::reserve(std::size_t capacity) {
    if (capacity <= m_capacity)
        return;
    auto data = std::make_unique_for_overwrite<char16_t[]>(capacity);
    if (m_size > 0)
        std::memcpy(data.get(), m_data.get(), m_size * sizeof(char16_t));
    m_data = std::move(data);
    m_capacity = capacity;
}

char16_t* MailGrid::grow(qsizetype size) {
    const std::size_t at = m_text.size();
    const std::size_t need = at + static_cast<std::size_t>(size);
    if (need > m_text.capacity())
        m_text.reserve(std::max(need, 2 * m_text.capacity()));
    m_text.resize(need);
    return m_text.data() + at;
}

void MailGrid::storeRow(Row& row, const std::array<QStringView, ColumnCount>& cells) {
    // Cells may lie in the store themselves; they are found again by offset
    // once the store has room for the new row.
    const char16_t* const first = m_text.data();
    const char16_t* const last = first + m_text.size();
    const std::less<const char16_t*> below;
    qsizetype length = 0;
    std::array<qsizetype, ColumnCount> inStore{};
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const char16_t* at = cells[c].utf16();
        const bool inside = !cells[c].isEmpty() && !below(at, first) && below(at, last);
        inStore[c] = inside ? at - first : -1;
        length += cells[c].size();
    }
    const std::size_t need = m_text.size() + static_cast<std::size_t>(length);
    if (need > m_text.capacity())
        m_text.reserve(std::max(need, 2 * m_text.capacity()));
    dropText(row);
    const auto base = static_cast<qsizetype>(m_text.size());
    char16_t* const to = grow(length);
    qsizetype from = 0;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const qsizetype size = cells[c].size();
        const char16_t* source = inStore[c] >= 0 ? m_text.data() + inStore[c] : cells[c].utf16();
        if (size > 0)
            std::memcpy(to + from, source, static_cast<std::size_t>(size) * sizeof(char16_t));
        row.from[c] = static_cast<quint32>(from);
        row.size[c] = static_cast<quint32>(size);
        from += size;
    }
    row.base = base;
    row.length = length;
}

void MailGrid::dropText(const Row& row) {
    m_waste += row.length;
}

void MailGrid::compact() {
    const auto live = static_cast<qsizetype>(m_text.size()) - m_waste;
    if (m_waste < 4096 || m_waste < live)
        return;
    TextStore text;
    text.reserve(static_cast<std::size_t>(live));
    for (Row& row : m_rows) {
        const std::size_t base = text.size();
        text.resize(base + static_cast<std::size_t>(row.length));
        if (row.length > 0)
            std::memcpy(text.data() + base, m_text.data() + row.base,
                        static_cast<std::size_t>(row.length) * sizeof(char16_t));
        row.base = static_cast<qsizetype>(base);
    }
    m_text.swap(text);
    m_waste = 0;
}

void MailGrid::endCell() {
    if (m_buildRow < 0 || m_buildColumn < 0)
        return;
    Row& row = m_rows[static_cast<std::size_t>(m_buildRow)];
    const auto c = static_cast<std::size_t>(m_buildColumn);
    row.size[c] = static_cast<quint32>(static_cast<qsizetype>(m_text.size()) - row.base - row.from[c]);
    row.length = static_cast<qsizetype>(m_text.size()) - row.base;
    m_buildColumn = -1;
}

void MailGrid::settle() {
    endCell();
    m_buildRow = -1;
    if (m_stagedRow >= 0 && validRow(m_stagedRow)) {
        std::array<QStringView, ColumnCount> cells;
        for (std::size_t c = 0; c < cells.size(); ++c)
            cells[c] = m_staged[c];
        storeRow(m_rows[static_cast<std::size_t>(m_stagedRow)], cells);
    }
    m_stagedRow = -1;
}

QStringView MailGrid::cellView(int column, int row) const {
    if (row == m_stagedRow)
        return m_staged[static_cast<std::size_t>(column)];
    const Row& cells = m_rows[static_cast<std::size_t>(row)];
    const auto c = static_cast<std::size_t>(column);
    qsizetype size = cells.size[c];
    if (row == m_buildRow && column == m_buildColumn)
        size = static_cast<qsizetype>(m_text.size()) - cells.base - cells.from[c];
    if (size == 0)
        return {};
    return QStringView(m_text.data() + cells.base + cells.from[c], size);
}

void MailGrid::setRowCount(int rows) {
    settle();
    rows = std::max(rows, 1);
    const bool shrinks = rows < rowCount();
    for (int r = rows; r < rowCount(); ++r)
        dropText(m_rows[static_cast<std::size_t>(r)]);
    m_rows.resize(static_cast<std::size_t>(rows));
    m_marks.resize(static_cast<std::size_t>(rows), false);
    if (shrinks)
        std::fill(m_marks.begin(), m_marks.end(), false);
    if (m_currentRow >= rows)
        m_currentRow = rows - 1;
    compact();
    Q_EMIT rowsChanged();
    if (shrinks)
        Q_EMIT marksChanged();
}

void MailGrid::setFixedRows(int rows) {
    m_fixedRows = std::clamp(rows, 0, rowCount());
}

QString MailGrid::cell(int column, int row) const {
    if (column < 0 || column >= ColumnCount || !validRow(row))
        return {};
    return cellView(column, row).toString();
}

void MailGrid::setCell(int column, int row, const QString& text) {
    if (column < 0 || column >= ColumnCount || !validRow(row))
        return;
    settle();
    std::array<QStringView, ColumnCount> cells;
    for (int c = 0; c < ColumnCount; ++c)
        cells[static_cast<std::size_t>(c)] = c == column ? QStringView(text) : cellView(c, row);
    storeRow(m_rows[static_cast<std::size_t>(row)], cells);
    compact();
    Q_EMIT cellChanged(column, row);
}

void MailGrid::prepareEmptyList() {
    setRowCount(2);
    setFixedRows(1);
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
    m_rows[0] = Row{};
    m_rows[1] = Row{};
    m_text.clear();
    m_waste = 0;
    std::array<QStringView, ColumnCount> header;
    for (int c = 0; c < ColumnCount; ++c)
        header[static_cast<std::size_t>(c)] = headerTexts().at(c);
    storeRow(m_rows[0], header);
    m_fixedRows = 1;
    Q_EMIT rowsChanged();
}

void MailGrid::addRow() {
    setRowCount(rowCount() + 1);
}

void MailGrid::appendRow() {
    settle();
    m_rows.emplace_back();
    m_marks.push_back(false);
}

MailGrid::RowCells& MailGrid::RowBatch::add() {
    m_added = true;
    m_grid.appendRow();
    const int row = m_grid.rowCount() - 2;
    // The waiting row keeps what it holds, as if its cells were set one by one.
    for (int c = 0; c < ColumnCount; ++c)
        m_grid.m_staged[static_cast<std::size_t>(c)] = m_grid.cellView(c, row).toString();
    m_grid.m_stagedRow = row;
    return m_grid.m_staged;
}

void MailGrid::RowBatch::beginRow() {
    m_added = true;
    m_grid.appendRow();
    m_grid.m_buildRow = m_grid.rowCount() - 2;
    MailGrid::Row& row = m_grid.m_rows[static_cast<std::size_t>(m_grid.m_buildRow)];
    // The row's text goes to the end of the store, where its cells grow; what
    // the waiting row held moves there first and stays unless its column is begun.
    if (row.length > 0 && row.base + row.length != static_cast<qsizetype>(m_grid.m_text.size())) {
        std::array<QStringView, ColumnCount> cells;
        for (int c = 0; c < ColumnCount; ++c)
            cells[static_cast<std::size_t>(c)] = m_grid.cellView(c, m_grid.m_buildRow);
        m_grid.storeRow(row, cells);
    } else if (row.length == 0) {
        row.base = static_cast<qsizetype>(m_grid.m_text.size());
    }
}

void MailGrid::RowBatch::beginCell(Column column) {
    if (m_grid.m_buildRow < 0)
        return;
    m_grid.endCell();
    MailGrid::Row& row = m_grid.m_rows[static_cast<std::size_t>(m_grid.m_buildRow)];
    row.from[static_cast<std::size_t>(column)] =
        static_cast<quint32>(static_cast<qsizetype>(m_grid.m_text.size()) - row.base);
    m_grid.m_buildColumn = column;
}

void MailGrid::RowBatch::append(QStringView text) {
    if (m_grid.m_buildColumn < 0 || text.isEmpty())
        return;
    std::memcpy(m_grid.grow(text.size()), text.utf16(),
                static_cast<std::size_t>(text.size()) * sizeof(char16_t));
}

void MailGrid::RowBatch::append(QLatin1String text) {
    if (m_grid.m_buildColumn < 0 || text.isEmpty())
        return;
    char16_t* to = m_grid.grow(text.size());
    const char* from = text.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        to[i] = static_cast<unsigned char>(from[i]);
}

MailGrid::RowBatch::~RowBatch() {
    m_grid.settle();
    m_grid.compact();
    if (m_added)
        Q_EMIT m_grid.rowsChanged();
}

void MailGrid::removeLastRow() {
    setRowCount(rowCount() - 1);
}

void MailGrid::removeRow(int row) {
    if (row < 1 || !validRow(row))
        return;
    settle();
    const auto at = static_cast<std::ptrdiff_t>(row);
    dropText(m_rows[static_cast<std::size_t>(row)]);
    m_rows.erase(m_rows.begin() + at);
    m_rows.emplace_back();
    m_marks.erase(m_marks.begin() + at);
    m_marks.push_back(false);
    compact();
    Q_EMIT rowsChanged();
    Q_EMIT marksChanged();
}

bool MailGrid::rowSelected(int row) const {
    return row >= 1 && validRow(row) && m_marks[static_cast<std::size_t>(row)];
}

void MailGrid::setRowSelected(int row, bool marked) {
    if (row < 1 || !validRow(row))
        return;
    m_marks[static_cast<std::size_t>(row)] = marked;
    Q_EMIT marksChanged();
}

void MailGrid::clearMarks() {
    std::fill(m_marks.begin(), m_marks.end(), false);
    Q_EMIT marksChanged();
}

void MailGrid::markRange(int first, int last) {
    std::fill(m_marks.begin(), m_marks.end(), false);
    if (first > last)
        std::swap(first, last);
    for (int r = std::max(first, 1); r <= last && r < rowCount(); ++r)
        m_marks[static_cast<std::size_t>(r)] = true;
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
    settle();
    Q_EMIT sortStarted();
    // The sort column's texts, taken out once.
    std::vector<QString> keys(m_rows.size());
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
        return c > 0 ? false : true; // left stays first unless it must come after
    };
    std::vector<int> buffer(order.size());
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
        if (order[i] == m_currentRow)
            newCurrent = static_cast<int>(i) + 1;
    }
    m_rows.swap(sorted);
    m_currentRow = newCurrent;
    Q_EMIT rowsChanged();
    Q_EMIT currentRowChanged(m_currentRow);
    Q_EMIT sortFinished();
    Q_EMIT endSort(column);
    return true;
}
