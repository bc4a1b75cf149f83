// SPDX-License-Identifier: MIT
#include "core/MailListModel.h"

MailListModel::MailListModel(MailList& list, QObject* parent) : QAbstractTableModel(parent), m_list(list) {
    connect(&m_list, &MailList::aboutToBeCleared, this, &MailListModel::beginResetModel);
    connect(&m_list, &MailList::cleared, this, &MailListModel::endResetModel);
    connect(&m_list, &MailList::aboutToAppend, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(&m_list, &MailList::appended, this, &MailListModel::endInsertRows);
    connect(&m_list, &MailList::aboutToRemove, this,
            [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
    connect(&m_list, &MailList::removed, this, &MailListModel::endRemoveRows);
    connect(&m_list, &MailList::aboutToBeSorted, this,
            [this] { Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint); });
    connect(&m_list, &MailList::sorted, this, &MailListModel::onSorted);
}

int MailListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_list.size();
}

int MailListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : MailList::ColumnCount;
}

QVariant MailListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return MailList::text(m_list.at(index.row()), index.column());
    default:
        return {};
    }
}

QVariant MailListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= MailList::ColumnCount)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return MailList::headerTexts().at(section);
    return {};
}

Qt::ItemFlags MailListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void MailListModel::sort(int column, Qt::SortOrder order) {
    m_list.sortByColumn(column, order);
}

void MailListModel::onSorted(const QList<int>& newRowOf) {
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.append(this->index(newRowOf.value(index.row(), index.row()), index.column()));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
