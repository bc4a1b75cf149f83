// SPDX-License-Identifier: MIT
#pragma once

#include "core/MailList.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

class BusyCursor;
class UserMessages;
class MailListModel;

// Paints marked (selected) rows in the highlight colours and every other row
// in the window colours, whichever row is current, and never draws a focus frame.
class MailListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class MailListView;

// The column headings: a press away from a column border may sort, a press on
// a border drags the column width.
class MailListHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit MailListHeader(MailListView* view);
    // True when x (header coordinates) lies on the grip of a column border.
    bool onColumnBorder(int x) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    MailListView* m_view;
};

// The list of new messages over a MailListModel. The marked rows are the
// selection model's selected rows, so assistive technology reads them as
// selected; the gestures that mark them are this view's own (a press marks,
// a drag extends, Ctrl flips a row, keys mark the current row on release),
// and the current row is kept apart from the marks. Rows are the model's.
// A header click sorts through the model; the marks stay with the row
// positions and the current row follows its message.
class MailListView : public QTableView {
    Q_OBJECT
public:
    explicit MailListView(QWidget* parent = nullptr);
    ~MailListView() override;

    // Takes a MailListModel; the view's selection model is made for it.
    void setModel(QAbstractItemModel* model) override;
    MailListModel* listModel() const { return m_model; }
    MailListHeader* header() const { return m_header; }
    // The designed settings: lines, whole-row marking, resizable columns, 18 px
    // rows, vertical scroll bar only, no focus highlight.
    void applyOptions();
    // The hourglass shown while a header click sorts; none when null.
    void setBusyCursor(BusyCursor* cursor) { m_cursor = cursor; }
    // Where an error of a mouse or key handler is shown.
    void setMessages(UserMessages* messages) { m_messages = messages; }

    // The marked rows, top first, and their messages.
    QList<int> markedRows() const;
    QList<MailMessage> markedMessages() const;
    // Marks the first row as well (nothing with an empty list).
    void markFirstRow();
    // Leaves the first row the only marked row and the current row.
    void markOnlyFirstRow();
    // The row range marking starts from with Shift; -1 for none.
    int anchorRow() const { return m_anchor; }

    // The row under a point given in global coordinates: -1 on or above the
    // headings, the last row below the last row.
    int rowAtGlobal(const QPoint& global) const;
    // The column under a global point when it lies on the headings, else -1.
    int headerColumnAtGlobal(const QPoint& global) const;
    // The rectangle of a row in viewport coordinates.
    QRect rowRect(int row) const;

Q_SIGNALS:
    // A header click sorted the list by this column.
    void sortedByColumn(int column);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    // Qt's own gestures never change the selection; this view's do.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    friend class MailListHeader;
    enum class Press { None, Range, Border, HeaderSort };

    // The handlers of the view's and its header's events, run guarded.
    void pressed(QMouseEvent* event);
    void moved(QMouseEvent* event);
    void keyReleased(QKeyEvent* event);
    void headerPressed(QMouseEvent* event, bool onBorder);
    void released(QMouseEvent* event);
    void sortBy(int column, Qt::SortOrder order);
    // Clears every mark and marks the rows first..last (either order); rows
    // before the first row (the headings) are never marked.
    void markRange(int first, int last);
    void setMarked(int row, bool marked);
    bool isMarked(int row) const;
    void selectRows(const QList<int>& rows);
    int currentRow() const;
    void setCurrentRow(int row);
    int lastRow() const;

    MailListModel* m_model = nullptr;
    MailListHeader* m_header = nullptr;
    BusyCursor* m_cursor = nullptr;
    UserMessages* m_messages = nullptr;
    Press m_press = Press::None;
    int m_pressRow = -1;
    int m_anchor = 0;
};
