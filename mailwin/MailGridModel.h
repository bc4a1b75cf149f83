// SPDX-License-Identifier: MIT
#pragma once

#include "core/MailGrid.h"

#include <QAbstractTableModel>

// Shows a MailGrid in a table view: row 0 of the grid is the horizontal header,
// grid row r (r >= 1) is model row r - 1. The marks are offered as MarkedRole.
class MailGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int MarkedRole = Qt::UserRole + 1;

    explicit MailGridModel(MailGrid& grid, QObject* parent = nullptr);

    MailGrid& grid() const { return m_grid; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void rowsChanged();
    void cellChanged(int column, int row);
    void marksChanged();

    MailGrid& m_grid;
};
