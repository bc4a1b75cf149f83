// SPDX-License-Identifier: MIT
#pragma once

// Filling and reading the rows of a mail grid, for the tests of the new-mail
// window, its grid view and the delete.
#include "core/MailGrid.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// Rows as the check leaves them: one per (profile, msg), in that order. The
// given column holds the cells in turn, "s<row>" past their end.
inline void fillRows(MailGrid& grid, const QList<std::pair<QString, QString>>& rows,
                     int column = MailGrid::SubjectColumn, const QStringList& cells = {}) {
    grid.reset();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int r = grid.rowCount() - 1;
        grid.setCell(MailGrid::ProfileColumn, r, rows.at(i).first);
        grid.setCell(MailGrid::MsgColumn, r, rows.at(i).second);
        grid.setCell(column, r, i < cells.size() ? cells.at(i) : QStringLiteral("s%1").arg(r));
        grid.addRow();
    }
    if (!rows.isEmpty())
        grid.removeLastRow();
}

// Exactly these rows marked.
inline void markRows(MailGrid& grid, const QList<int>& rows) {
    grid.clearMarks();
    for (int r : rows)
        grid.setRowSelected(r, true);
}

inline QList<int> markedRows(const MailGrid& grid) {
    QList<int> rows;
    for (int r = 1; r < grid.rowCount(); ++r)
        if (grid.rowSelected(r))
            rows << r;
    return rows;
}

// One column's cells, top row first.
inline QStringList columnCells(const MailGrid& grid, int column) {
    QStringList out;
    for (int r = 1; r < grid.rowCount(); ++r)
        out << grid.cell(column, r);
    return out;
}
