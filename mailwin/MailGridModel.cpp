// SPDX-License-Identifier: MIT
#include "mailwin/MailGridModel.h"

// Serves the cells and marks of a shared string grid to a table view. Values are read from the
// grid at each call, so no second copy has to be kept in step. The grid's change signals are
// turned into the model's own, which is how an attached view learns of changes made elsewhere. The
// grid is held by reference and must outlive the model.
MailGridModel::MailGridModel(MailGrid& grid, QObject* parent) : QAbstractTableModel(parent), m_grid(grid) {
    connect(&m_grid, &MailGrid::rowsChanged, this, &MailGridModel::rowsChanged);
    connect(&m_grid, &MailGrid::cellChanged, this, &MailGridModel::cellChanged);
    connect(&m_grid, &MailGrid::marksChanged, this, &MailGridModel::marksChanged);
}

int MailGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_grid.dataRowCount();
}

int MailGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : MailGrid::ColumnCount;
}

QVariant MailGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const int row = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return m_grid.cell(index.column(), row);
    case MarkedRole:
        return m_grid.rowSelected(row);
    default:
        return {};
    }
}

QVariant MailGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_grid.cell(section, 0);
    return {};
}

Qt::ItemFlags MailGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void MailGridModel::rowsChanged() {
    // Rows come, go and change order as a whole; the view is told to start over.
    beginResetModel();
    endResetModel();
}

// The header needs a signal of its own; a change in grid row 5 is reported as model row 4.
void MailGridModel::cellChanged(int column, int row) {
    if (row == 0) {
        Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
        return;
    }
    const QModelIndex at = index(row - 1, column);
    Q_EMIT dataChanged(at, at, {Qt::DisplayRole});
}

// The signal names no rows, so the whole table is reported. An empty list has no corner cells to
// name and is passed over.
void MailGridModel::marksChanged() {
    if (rowCount() == 0)
        return;
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {MarkedRole});
}
