// SPDX-License-Identifier: MIT
#pragma once

#include "core/MailGrid.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

class BusyCursor;
class MailGridModel;

// Paints marked rows in the highlight colours and every other row in the
// window colours, whichever row is current, and never draws a focus frame.
class MailGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class MailGridView;

// The header row of the grid: a press away from a column border may sort, a
// press on a border drags the column width.
class MailGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit MailGridHeader(MailGridView* view);
    // True when x (header coordinates) lies on the grip of a column border.
    bool onColumnBorder(int x) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    MailGridView* m_view;
};

// The sortable string grid with row marks over a MailGrid. Grid rows count as
// the model does: row 0 is the header, data rows from 1. The marks are the
// grid's own (rowSelected), kept apart from the view's current row; the view's
// selection model is not used.
class MailGridView : public QTableView {
    Q_OBJECT
public:
    explicit MailGridView(QWidget* parent = nullptr);
    ~MailGridView() override;

    void setGrid(MailGrid& grid);
    MailGrid* grid() const { return m_grid; }
    MailGridHeader* header() const { return m_header; }
    // The designed settings: lines, whole-row marking, resizable columns, 18 px
    // rows, vertical scroll bar only, no focus highlight.
    void applyOptions();
    // The hourglass shown while a header click sorts; none when null.
    void setBusyCursor(BusyCursor* cursor) { m_cursor = cursor; }

    // The grid row under a point given in global coordinates: 0 on or above the
    // header, the last row below the last row.
    int gridRowAtGlobal(const QPoint& global) const;
    // The column under a global point when it lies on the header row, else -1.
    int headerColumnAtGlobal(const QPoint& global) const;
    // The rectangle of a data row in viewport coordinates.
    QRect gridRowRect(int row) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class MailGridHeader;
    enum class Press { None, Range, Border, HeaderSort };

    void headerPressed(QMouseEvent* event, bool onBorder);
    void released(QMouseEvent* event);
    void sortBy(int column, bool ascending);
    void showCurrentRow();
    void setCurrentGridRow(int row);
    int lastRow() const;

    MailGrid* m_grid = nullptr;
    MailGridModel* m_model = nullptr;
    MailGridHeader* m_header = nullptr;
    BusyCursor* m_cursor = nullptr;
    Press m_press = Press::None;
    int m_pressRow = 0;
};
