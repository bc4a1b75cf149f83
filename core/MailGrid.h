// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <utility>
#include <vector>

// The seven-column list of new messages: row 0 is the header, every other row
// one message. Besides the cells it keeps the row marks (rowSelected), the
// anchor of range marking, the current row and the header-click sort. The
// window shows it; the check and the delete change it.
class MailGrid : public QObject {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 7;
    enum Column {
        ProfileColumn = 0,
        SubjectColumn,
        SenderColumn,
        SizeColumn,
        DateColumn,
        LinkColumn,
        MsgColumn
    };
    static const QStringList& headerTexts();
    // The empty list as the program starts with it: the header row and one
    // empty row, that one current and marked.
    void prepareEmptyList();
    // The cells of one row, by column.
    using RowCells = std::array<QString, ColumnCount>;

    explicit MailGrid(QObject* parent = nullptr);

    int rowCount() const { return static_cast<int>(m_rows.size()); }
    // New rows are empty and unmarked; shrinking clears all marks. At least one row stays.
    void setRowCount(int rows);
    int fixedRows() const { return m_fixedRows; }
    void setFixedRows(int rows);
    int dataRowCount() const { return rowCount() - 1; }

    QString cell(int column, int row) const;
    void setCell(int column, int row, const QString& text);

    // Two rows (header and one empty waiting row), one fixed row, the header texts.
    void reset();
    void addRow();
    // Adds many rows with one rowsChanged at the end instead of a signal per
    // cell and row. Each Add fills the waiting last row and adds a new waiting
    // row after it, like setCell on that row followed by addRow.
    class RowBatch {
    public:
        explicit RowBatch(MailGrid& grid) : m_grid(grid) {}
        ~RowBatch();
        RowBatch(const RowBatch&) = delete;
        RowBatch& operator=(const RowBatch&) = delete;
        // The row to fill; valid until the next Add.
        RowCells& add();
        // The same without a string per cell: beginRow takes the waiting row
        // as Add does, then each beginCell starts one column's text (in any
        // order) and Append adds pieces to it. A column not begun keeps what
        // the waiting row held; one begun gets the appended text only.
        void beginRow();
        void beginCell(Column column);
        void append(QStringView text);
        void append(QLatin1String text);

    private:
        MailGrid& m_grid;
        bool m_added = false;
    };
    void removeLastRow();
    // Takes a data row off: the rows below move up one place with all their cells
    // and marks, and the last row becomes empty. The row count stays.
    void removeRow(int row);

    bool rowSelected(int row) const;
    void setRowSelected(int row, bool marked);
    void clearMarks();
    // Clears every mark and marks the rows first..last (either order), header excluded.
    void markRange(int first, int last);
    int anchor() const { return m_anchor; }
    void setAnchor(int row) { m_anchor = row; }
    int currentRow() const { return m_currentRow; }
    void setCurrentRow(int row);

    // Sorting is refused while this is set (a delete works on the rows).
    void setSortLocked(bool locked) { m_sortLocked = locked; }
    bool sortLocked() const { return m_sortLocked; }
    // Reorders the data rows as whole rows by one column: column 3 numerically,
    // the others byte by byte on their UTF-8 text; stable in both directions.
    // Does nothing (and returns false) with fewer than two data rows or while locked.
    // On a sort the current row follows its data, marks stay with the positions,
    // and endSort is emitted.
    bool sortByColumn(int column, bool ascending);

    // Comparison used by the sort: <0, 0 or >0, before reversing for descending order.
    static int compareCells(int column, const QString& a, const QString& b);

Q_SIGNALS:
    void rowsChanged(); // the rows or their order changed
    void cellChanged(int column, int row);
    void marksChanged();
    void currentRowChanged(int row);
    void sortStarted();
    void sortFinished();
    void endSort(int column);

private:
    // A row's cells are pieces of one shared text store, each at an offset from
    // the row's base, so a row costs no allocation of its own. A cell changed
    // or a row taken off leaves its old text behind as waste, which is dropped
    // once it outweighs the live text.
    struct Row {
        qsizetype base = 0;
        qsizetype length = 0; // the row's span in the store
        std::array<quint32, ColumnCount> from{};
        std::array<quint32, ColumnCount> size{};
    };
    bool validRow(int row) const { return row >= 0 && row < rowCount(); }
    QStringView cellView(int column, int row) const;
    // Ends a row being built and stores a row handed out by RowBatch::Add.
    void settle();
    void endCell();
    void appendRow();
    char16_t* grow(qsizetype size);
    void storeRow(Row& row, const std::array<QStringView, ColumnCount>& cells);
    void dropText(const Row& row);
    void compact();

    std::vector<Row> m_rows;
    // Grows like a vector but leaves new room uninitialised.
    class TextStore {
    public:
        std::size_t size() const { return m_size; }
        std::size_t capacity() const { return m_capacity; }
        char16_t* data() { return m_data.get(); }
        const char16_t* data() const { return m_data.get(); }
        void reserve(std::size_t capacity);
        void resize(std::size_t size) {
            reserve(size);
            m_size = size;
        }
        void clear() { m_size = 0; }
        void swap(TextStore& other) noexcept {
            std::swap(m_data, other.m_data);
            std::swap(m_size, other.m_size);
            std::swap(m_capacity, other.m_capacity);
        }

    private:
        std::unique_ptr<char16_t[]> m_data;
        std::size_t m_size = 0;
        std::size_t m_capacity = 0;
    };
    TextStore m_text;
    qsizetype m_waste = 0;
    // The row handed out by RowBatch::Add, stored at the next change.
    RowCells m_staged;
    int m_stagedRow = -1;
    // The row and column being built through RowBatch::BeginRow.
    int m_buildRow = -1;
    int m_buildColumn = -1;
    std::vector<bool> m_marks;
    int m_fixedRows = 1;
    int m_anchor = 1;
    int m_currentRow = 1;
    bool m_sortLocked = false;
};
