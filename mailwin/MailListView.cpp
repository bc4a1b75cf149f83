// SPDX-License-Identifier: MIT
#include "mailwin/MailListView.h"

#include "core/Facilities.h"
#include "core/MailListModel.h"
#include "gui/HandlerGuard.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace {

constexpr int RowHeight = 18;

Qt::KeyboardModifiers relevant(Qt::KeyboardModifiers modifiers) {
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

bool isNavigationKey(int key) {
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

} // namespace

void MailListDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const bool marked = option->state & QStyle::State_Selected;
    option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    const QPalette& palette = option->palette;
    if (marked) {
        option->backgroundBrush = palette.brush(QPalette::Highlight);
        option->palette.setBrush(QPalette::Text, palette.brush(QPalette::HighlightedText));
    } else {
        option->backgroundBrush = palette.brush(QPalette::Base);
        option->palette.setBrush(QPalette::Text, palette.brush(QPalette::Text));
    }
}

MailListHeader::MailListHeader(MailListView* view) : QHeaderView(Qt::Horizontal, view), m_view(view) {}

bool MailListHeader::onColumnBorder(int x) const {
    // The same grip as the header's own resize handling: the last few pixels of
    // a section, or the first few of any section but the first.
    const int visual = visualIndexAt(x);
    if (visual < 0)
        return false;
    const int logical = logicalIndex(visual);
    const int start = sectionViewportPosition(logical);
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    if (x < start + grip) {
        for (int v = visual - 1; v >= 0; --v) {
            if (!isSectionHidden(logicalIndex(v)))
                return true;
        }
        return false;
    }
    return start + sectionSize(logical) - grip < x;
}

void MailListHeader::mousePressEvent(QMouseEvent* event) {
    const bool border = onColumnBorder(event->position().toPoint().x());
    runGuarded([&] { m_view->headerPressed(event, border); }, m_view->m_messages);
    QHeaderView::mousePressEvent(event);
}

void MailListHeader::mouseReleaseEvent(QMouseEvent* event) {
    QHeaderView::mouseReleaseEvent(event);
    runGuarded([&] { m_view->released(event); }, m_view->m_messages);
}

void MailListHeader::mouseDoubleClickEvent(QMouseEvent* event) {
    // A second click counts as a press of its own; a double click on a border
    // does not fit the column to its contents.
    mousePressEvent(event);
}

MailListView::MailListView(QWidget* parent) : QTableView(parent) {
    m_header = new MailListHeader(this);
    setHorizontalHeader(m_header);
    setItemDelegate(new MailListDelegate(this));
    applyOptions();
}

MailListView::~MailListView() = default;

void MailListView::setModel(QAbstractItemModel* model) {
    m_model = qobject_cast<MailListModel*>(model);
    QTableView::setModel(model);
}

void MailListView::applyOptions() {
    setShowGrid(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setSortingEnabled(false);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    m_header->setSectionsClickable(false);
    m_header->setSectionsMovable(false);
    m_header->setHighlightSections(false);
    m_header->setSortIndicatorShown(false);
    m_header->setMinimumSectionSize(1);
    m_header->setStretchLastSection(false);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_header->setFixedHeight(RowHeight + 1);
}

int MailListView::lastRow() const {
    return m_model ? m_model->rowCount() - 1 : -1;
}

QList<int> MailListView::markedRows() const {
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<MailMessage> MailListView::markedMessages() const {
    QList<MailMessage> messages;
    if (!m_model)
        return messages;
    for (int row : markedRows())
        messages.append(m_model->list().at(row));
    return messages;
}

void MailListView::markFirstRow() {
    setMarked(0, true);
}

void MailListView::markOnlyFirstRow() {
    markRange(0, 0);
    setCurrentRow(0);
}

int MailListView::rowAtGlobal(const QPoint& global) const {
    const QPoint at = viewport()->mapFromGlobal(global);
    if (at.y() < 0)
        return -1;
    const int row = rowAt(at.y());
    return row < 0 ? lastRow() : row;
}

int MailListView::headerColumnAtGlobal(const QPoint& global) const {
    const QPoint at = m_header->mapFromGlobal(global);
    if (!m_header->rect().contains(at))
        return -1;
    return m_header->logicalIndexAt(at.x());
}

QRect MailListView::rowRect(int row) const {
    if (!m_model || row < 0)
        return {};
    const QRect rect = visualRect(m_model->index(row, 0));
    return QRect(0, rect.y(), viewport()->width(), rect.height());
}

void MailListView::markRange(int first, int last) {
    if (!m_model || !selectionModel())
        return;
    if (first > last)
        std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, lastRow());
    if (first > last) {
        selectionModel()->clearSelection();
        return;
    }
    const QItemSelection rows(m_model->index(first, 0), m_model->index(last, MailList::ColumnCount - 1));
    selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
}

void MailListView::setMarked(int row, bool marked) {
    if (!m_model || !selectionModel() || row < 0 || row > lastRow())
        return;
    selectionModel()->select(m_model->index(row, 0),
                             (marked ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                 QItemSelectionModel::Rows);
}

bool MailListView::isMarked(int row) const {
    return selectionModel() && selectionModel()->isRowSelected(row, QModelIndex());
}

void MailListView::selectRows(const QList<int>& rows) {
    QItemSelection selection;
    for (int row : rows)
        selection.select(m_model->index(row, 0), m_model->index(row, MailList::ColumnCount - 1));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

int MailListView::currentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void MailListView::setCurrentRow(int row) {
    if (!m_model || row < 0 || row > lastRow())
        return;
    const QModelIndex current = currentIndex();
    const int column = current.isValid() ? current.column() : 0;
    selectionModel()->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::NoUpdate);
}

QItemSelectionModel::SelectionFlags MailListView::selectionCommand(const QModelIndex&, const QEvent*) const {
    return QItemSelectionModel::NoUpdate;
}

void MailListView::mousePressEvent(QMouseEvent* event) {
    runGuarded([&] { pressed(event); }, m_messages);
}

void MailListView::pressed(QMouseEvent* event) {
    m_press = Press::None;
    setFocus(Qt::MouseFocusReason);
    if (!m_model || event->button() != Qt::LeftButton)
        return;
    const int row = rowAt(event->position().toPoint().y());
    if (row < 0)
        return;
    const Qt::KeyboardModifiers mods = relevant(event->modifiers());
    if (mods == Qt::NoModifier) {
        m_press = Press::Range;
        m_pressRow = row;
        markRange(row, row);
    } else if (mods == Qt::ShiftModifier) {
        markRange(m_anchor, row);
    } else if (mods == Qt::ControlModifier) {
        const bool marked = !isMarked(row);
        setMarked(row, marked);
        if (marked)
            m_anchor = row;
    } else {
        return;
    }
    setCurrentRow(row);
}

void MailListView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void MailListView::mouseMoveEvent(QMouseEvent* event) {
    runGuarded([&] { moved(event); }, m_messages);
}

void MailListView::moved(QMouseEvent* event) {
    if (!m_model || m_press != Press::Range)
        return;
    const int row = rowAtGlobal(event->globalPosition().toPoint());
    markRange(m_pressRow, row);
    setCurrentRow(row);
}

void MailListView::mouseReleaseEvent(QMouseEvent* event) {
    runGuarded([&] { released(event); }, m_messages);
}

void MailListView::headerPressed(QMouseEvent* event, bool onBorder) {
    m_press = Press::None;
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton || relevant(event->modifiers()) != Qt::NoModifier)
        return;
    m_press = onBorder ? Press::Border : Press::HeaderSort;
    m_pressRow = -1;
}

void MailListView::released(QMouseEvent* event) {
    const Press press = m_press;
    if (event->button() == Qt::LeftButton)
        m_press = Press::None;
    if (!m_model)
        return;
    const QPoint global = event->globalPosition().toPoint();
    const bool plain = relevant(event->modifiers()) == Qt::NoModifier;
    if (event->button() == Qt::LeftButton && (press == Press::Range || press == Press::Border)) {
        const int row = rowAtGlobal(global);
        markRange(m_pressRow, row);
        if (row == m_pressRow)
            m_anchor = row;
        setCurrentRow(row);
    } else if (event->button() == Qt::LeftButton && press == Press::HeaderSort && plain) {
        const int column = headerColumnAtGlobal(global);
        if (column >= 0)
            sortBy(column, Qt::AscendingOrder);
    } else if (event->button() == Qt::RightButton && plain) {
        const int column = headerColumnAtGlobal(global);
        if (column >= 0)
            sortBy(column, Qt::DescendingOrder);
    }
}

void MailListView::sortBy(int column, Qt::SortOrder order) {
    if (!m_model || !m_model->canSort())
        return;
    if (m_cursor)
        m_cursor->setBusy();
    // The selection would follow the messages; the marks stay with the positions.
    const QList<int> marked = markedRows();
    m_model->sort(column, order);
    selectRows(marked);
    if (m_cursor)
        m_cursor->setNormal();
    Q_EMIT sortedByColumn(column);
}

QModelIndex MailListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Whole rows are marked, so Home and End go to the first and the last row.
    if (m_model && m_model->rowCount() > 0 && (action == MoveHome || action == MoveEnd)) {
        const QModelIndex current = currentIndex();
        const int column = current.isValid() ? current.column() : 0;
        return m_model->index(action == MoveHome ? 0 : m_model->rowCount() - 1, column);
    }
    return QTableView::moveCursor(action, modifiers);
}

void MailListView::keyPressEvent(QKeyEvent* event) {
    // Select-all is no marking gesture of this list.
    if (event->matches(QKeySequence::SelectAll)) {
        event->ignore();
        return;
    }
    QTableView::keyPressEvent(event);
}

void MailListView::keyReleaseEvent(QKeyEvent* event) {
    QTableView::keyReleaseEvent(event);
    runGuarded([&] { keyReleased(event); }, m_messages);
}

void MailListView::keyReleased(QKeyEvent* event) {
    if (!m_model || !isNavigationKey(event->key()))
        return;
    const Qt::KeyboardModifiers mods = relevant(event->modifiers());
    const int current = currentRow();
    if (current < 0)
        return;
    if (mods == Qt::NoModifier) {
        markRange(current, current);
        m_anchor = current;
    } else if (mods == Qt::ShiftModifier) {
        const int from = std::min(m_anchor, current);
        const int to = std::max(m_anchor, current);
        for (int row = std::max(from, 0); row <= to; ++row)
            setMarked(row, true);
        m_anchor = current;
    }
}
