// SPDX-License-Identifier: MIT
#pragma once

#include "core/MailList.h"

#include <QAbstractTableModel>

// The list of new messages as a table: one row per message, the seven
// columns of MailList, the headings as horizontal header data. sort() reorders
// the list itself (the order is the list's, which the delete follows) and
// keeps persistent indexes, so the current row and the selection follow their
// messages. QtCore only: usable without a display.
class MailListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit MailListModel(MailList& list, QObject* parent = nullptr);

    MailList& list() const { return m_list; }
    // False when a sort would do nothing: fewer than two rows, or locked.
    bool canSort() const { return !m_list.sortLocked() && m_list.size() >= 2; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void onSorted(const QList<int>& newRowOf);

    MailList& m_list;
};
