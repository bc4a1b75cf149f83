// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// One new message as the check found it: the seven texts the list shows. The
// delete needs profile (whose session sends the request) and msg (the
// message's share of the inbox form, ready to be appended to the request).
struct MailMessage {
    QString profile;
    QString subject;
    QString sender;
    QString size; // in K, as the page gives it
    QString date;
    QString link;
    QString msg;

    friend bool operator==(const MailMessage&, const MailMessage&) = default;
};

// The list of new messages, in the order shown. The check fills it, the
// window shows it through MailListModel, the delete takes messages off. Each
// change is announced before and after, so a model over it can keep its
// persistent indexes (the view's selection and current row) in step.
class MailList : public QObject {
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
    // The column headings, by column.
    static const QStringList& headerTexts();
    // One field of a message by column; empty for a column out of range.
    static const QString& text(const MailMessage& message, int column);

    explicit MailList(QObject* parent = nullptr);

    const QList<MailMessage>& messages() const { return m_messages; }
    int size() const { return static_cast<int>(m_messages.size()); }
    bool isEmpty() const { return m_messages.isEmpty(); }
    const MailMessage& at(int row) const { return m_messages.at(row); }

    void clear();
    // Adds the messages after the last one, in one change.
    void append(QList<MailMessage> messages);
    // Takes off the first message equal to `message`; false when there is none.
    bool remove(const MailMessage& message);

    // Sorting is refused while this is set (a delete works through the list).
    void setSortLocked(bool locked) { m_sortLocked = locked; }
    bool sortLocked() const { return m_sortLocked; }
    // Reorders the messages by one column: "Size(K)" by its number, the others
    // byte by byte on their UTF-8 text (a prefix first). A size that is no
    // finite number equals every other size. Descending reverses every result
    // but "equal"; equal messages keep their order in both directions. Each
    // key is converted once per sort. Does nothing (and returns false) with
    // fewer than two messages, a column out of range or while locked.
    bool sortByColumn(int column, Qt::SortOrder order);

Q_SIGNALS:
    void aboutToBeCleared();
    void cleared();
    void aboutToAppend(int first, int last);
    void appended();
    void aboutToRemove(int row);
    void removed();
    void aboutToBeSorted();
    // newRowOf[r] is where the message at row r before the sort now stands.
    void sorted(const QList<int>& newRowOf);

private:
    QList<MailMessage> m_messages;
    bool m_sortLocked = false;
};
