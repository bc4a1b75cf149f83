// SPDX-License-Identifier: MIT
#pragma once

// Filling and reading the list of new messages and its marks, for the tests
// of the new-mail window, its list view and the delete.
#include "core/MailList.h"

#include <QItemSelectionModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// Messages as the check leaves them: one per (profile, msg), in that order. The
// given column holds the cells in turn, "s<n>" past their end (n from 1).
inline void fillList(MailList& list, const QList<std::pair<QString, QString>>& rows,
                     int column = MailList::SubjectColumn, const QStringList& cells = {}) {
    static constexpr QString MailMessage::*fields[] = {
        &MailMessage::profile, &MailMessage::subject, &MailMessage::sender, &MailMessage::size,
        &MailMessage::date,    &MailMessage::link,    &MailMessage::msg};
    QList<MailMessage> messages;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        MailMessage m;
        m.profile = rows.at(i).first;
        m.msg = rows.at(i).second;
        m.*fields[column] = i < cells.size() ? cells.at(i) : QStringLiteral("s%1").arg(i + 1);
        messages.append(m);
    }
    list.clear();
    list.append(messages);
}

// The messages at these rows, in the order given.
inline QList<MailMessage> messagesAt(const MailList& list, const QList<int>& rows) {
    QList<MailMessage> out;
    for (int r : rows)
        out.append(list.at(r));
    return out;
}

// Exactly these rows marked (selected).
inline void markRows(QItemSelectionModel& marks, const QList<int>& rows) {
    marks.clearSelection();
    for (int r : rows)
        marks.select(marks.model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// One column's cells, top row first.
inline QStringList columnCells(const MailList& list, int column) {
    QStringList out;
    for (const MailMessage& m : list.messages())
        out << MailList::text(m, column);
    return out;
}
