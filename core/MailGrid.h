// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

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
    int dataRowCount() const { return rowCount() - 1; }

    QString cell(int column, int row) const;
    void setCell(int column, int row, const QString& text);

    // Two rows (header and one empty waiting row), one fixed row, the header texts.
    void reset();
    void addRow();
    // Adds many rows with one rowsChanged at the end instead of a signal per
    // cell and row. Each add fills the waiting last row and adds a new waiting
    // row after it, like setCell on that row followed by addRow.
    class RowBatch {
    public:
        explicit RowBatch(MailGrid& grid) : m_grid(grid) {}
        ~RowBatch();
        RowBatch(const RowBatch&) = delete;
        RowBatch& operator=(const RowBatch&) = delete;
        // The row to fill, holding what the waiting row held; valid until the next add.
        RowCells& add();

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
    void endSort(int column);

private:
    bool validRow(int row) const { return row >= 0 && row < rowCount(); }

    QList<RowCells> m_rows;
    QList<bool> m_marks;
    int m_anchor = 1;
    int m_currentRow = 1;
    bool m_sortLocked = false;
};
