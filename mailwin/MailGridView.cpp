// SPDX-License-Identifier: MIT
#include "mailwin/MailGridView.h"

#include "core/Facilities.h"
#include "mailwin/MailGridModel.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Turns mouse and key input on a table view and its header into row marks, a current row and sorts
// on a shared grid. The header hands its presses and releases to the view, which remembers in
// m_press and m_pressRow what the left button began and finishes it on release. Marks live in the
// grid and come back through the model for the delegate to paint. The current row is kept both in
// the grid and in the view, and each side passes its changes to the other. A grid must be set
// before input has an effect on marks.
constexpr int RowHeight = 18;

// Drops flags such as the keypad modifier, which would otherwise make a plain key or click fail
// the comparisons with Qt::NoModifier.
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

// The base class fills the option first, so the changes here are not overwritten. Selected and
// focus states are cleared because the style would otherwise paint them over the mark colours.
void MailGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    const QPalette& palette = option->palette;
    if (index.data(MailGridModel::MarkedRole).toBool()) {
        option->backgroundBrush = palette.brush(QPalette::Highlight);
        option->palette.setBrush(QPalette::Text, palette.brush(QPalette::HighlightedText));
    } else {
        option->backgroundBrush = palette.brush(QPalette::Base);
        option->palette.setBrush(QPalette::Text, palette.brush(QPalette::Text));
    }
}

MailGridHeader::MailGridHeader(MailGridView* view) : QHeaderView(Qt::Horizontal, view), m_view(view) {}

// For a section from 100 to 149 and a grip of 4, x from 147 counts as its right border. x from 100
// to 103 counts as the border of the column before it, provided a visible one exists.
bool MailGridHeader::onColumnBorder(int x) const {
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

void MailGridHeader::mousePressEvent(QMouseEvent* event) {
    const bool border = onColumnBorder(event->position().toPoint().x());
    // The view only records the press; the base class call that follows does the actual dragging
    // of the width.
    m_view->headerPressed(event, border);
    QHeaderView::mousePressEvent(event);
}

void MailGridHeader::mouseReleaseEvent(QMouseEvent* event) {
    QHeaderView::mouseReleaseEvent(event);
    m_view->released(event);
}

void MailGridHeader::mouseDoubleClickEvent(QMouseEvent* event) {
    // A second click counts as a press of its own; a double click on a border
    // does not fit the column to its contents.
    mousePressEvent(event);
}

// The header must exist before applyOptions runs, which sets it up through m_header.
MailGridView::MailGridView(QWidget* parent) : QTableView(parent) {
    m_header = new MailGridHeader(this);
    setHorizontalHeader(m_header);
    setItemDelegate(new MailGridDelegate(this));
    applyOptions();
}

MailGridView::~MailGridView() = default;

// The old model is deleted only after the view has let go of it. A model reset clears the view's
// current cell, so showCurrentRow is connected after setModel: it then runs behind the view's own
// reset handling and restores the row from the grid.
void MailGridView::setGrid(MailGrid& grid) {
    m_grid = &grid;
    auto* old = m_model;
    m_model = new MailGridModel(grid, this);
    setModel(m_model);
    delete old;
    connect(m_model, &QAbstractItemModel::modelReset, this, &MailGridView::showCurrentRow);
    connect(&grid, &MailGrid::currentRowChanged, this, &MailGridView::showCurrentRow);
    showCurrentRow();
}

void MailGridView::applyOptions() {
    setShowGrid(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    // Sorting is started by sortBy from the header's mouse events, so Qt's own click sorting stays
    // off here and on the header.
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
    // Qt raises a programmatic column width to the section minimum, so a larger minimum would
    // widen the 2 px columns set by NewMailWindow.
    m_header->setMinimumSectionSize(1);
    m_header->setStretchLastSection(false);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_header->setFixedHeight(RowHeight + 1);
}

// The grid's count includes the header row, so 6 rows give 5, and a header alone gives 0.
int MailGridView::lastRow() const {
    return m_grid ? m_grid->rowCount() - 1 : 0;
}

// Takes global coordinates because a drag can end outside the widget it began in. Only the height
// counts; a point left or right of the rows still finds its row.
int MailGridView::gridRowAtGlobal(const QPoint& global) const {
    const QPoint at = viewport()->mapFromGlobal(global);
    if (at.y() < 0)
        return 0;
    const int row = rowAt(at.y());
    return row < 0 ? lastRow() : row + 1;
}

int MailGridView::headerColumnAtGlobal(const QPoint& global) const {
    const QPoint at = m_header->mapFromGlobal(global);
    if (!m_header->rect().contains(at))
        return -1;
    // Also -1 to the right of the last column, where the header has no section.
    return m_header->logicalIndexAt(at.x());
}

QRect MailGridView::gridRowRect(int row) const {
    if (!m_model || row < 1)
        return {};
    const QModelIndex first = m_model->index(row - 1, 0);
    const QRect rect = visualRect(first);
    return QRect(0, rect.y(), viewport()->width(), rect.height());
}

// Row 0 is refused, so a drag up onto the header can extend the marks while the current row stays
// on a data row.
void MailGridView::setCurrentGridRow(int row) {
    if (!m_grid || row < 1)
        return;
    m_grid->setCurrentRow(row);
}

// Carries the grid's current row into the view. Setting the index calls currentChanged, which
// writes the row back to the grid; the return when both already agree keeps that from going round
// in circles. The current column is kept, and NoUpdate leaves the selection model's selection
// alone.
void MailGridView::showCurrentRow() {
    if (!m_grid || !m_model)
        return;
    const int row = m_grid->currentRow();
    if (row < 1 || row > m_model->rowCount())
        return;
    const QModelIndex current = currentIndex();
    const int column = current.isValid() ? current.column() : 0;
    if (current.isValid() && current.row() == row - 1)
        return;
    selectionModel()->setCurrentIndex(m_model->index(row - 1, column), QItemSelectionModel::NoUpdate);
}

void MailGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        setCurrentGridRow(current.row() + 1);
}

// The base class is not called, so its own selection and current cell handling stay out and the
// row is set at the end. Plain click marks the row and starts a drag, Shift marks from the anchor,
// Ctrl toggles. A Ctrl click that removes a mark leaves the anchor where it was; other modifier
// combinations change nothing.
void MailGridView::mousePressEvent(QMouseEvent* event) {
    m_press = Press::None;
    setFocus(Qt::MouseFocusReason);
    if (!m_grid || event->button() != Qt::LeftButton)
        return;
    const int index = rowAt(event->position().toPoint().y());
    if (index < 0)
        return;
    const int row = index + 1;
    const Qt::KeyboardModifiers mods = relevant(event->modifiers());
    if (mods == Qt::NoModifier) {
        m_press = Press::Range;
        m_pressRow = row;
        m_grid->markRange(row, row);
    } else if (mods == Qt::ShiftModifier) {
        m_grid->markRange(m_grid->anchor(), row);
    } else if (mods == Qt::ControlModifier) {
        const bool marked = !m_grid->rowSelected(row);
        m_grid->setRowSelected(row, marked);
        if (marked)
            m_grid->setAnchor(row);
    } else {
        return;
    }
    setCurrentGridRow(row);
}

// Qt sends this in place of the second press; without it, two quick Ctrl clicks would toggle a row
// only once.
void MailGridView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

// The range is always taken from the row first pressed, not from the last position, so a drag may
// reverse direction.
void MailGridView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_grid || m_press != Press::Range)
        return;
    const int row = gridRowAtGlobal(event->globalPosition().toPoint());
    m_grid->markRange(m_pressRow, row);
    setCurrentGridRow(row);
}

void MailGridView::mouseReleaseEvent(QMouseEvent* event) {
    released(event);
}

// Row 0 becomes the start of the range that released marks after a border press: letting go over
// row 3 gives the range 0 to 3.
void MailGridView::headerPressed(QMouseEvent* event, bool onBorder) {
    m_press = Press::None;
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton || relevant(event->modifiers()) != Qt::NoModifier)
        return;
    m_press = onBorder ? Press::Border : Press::HeaderSort;
    m_pressRow = 0;
}

// Ends presses begun on the rows as well as on the header. Only a left release clears m_press, so
// a right click in the middle of a drag does not end it. A left sort needs a recorded header press
// and uses the column under the pointer at release; a right release sorts descending without any
// recorded press.
void MailGridView::released(QMouseEvent* event) {
    const Press press = m_press;
    if (event->button() == Qt::LeftButton)
        m_press = Press::None;
    if (m_grid) {
        const QPoint global = event->globalPosition().toPoint();
        const bool plain = relevant(event->modifiers()) == Qt::NoModifier;
        if (event->button() == Qt::LeftButton && (press == Press::Range || press == Press::Border)) {
            const int row = gridRowAtGlobal(global);
            m_grid->markRange(m_pressRow, row);
            if (row == m_pressRow)
                m_grid->setAnchor(row);
            setCurrentGridRow(row);
        } else if (event->button() == Qt::LeftButton && press == Press::HeaderSort && plain) {
            const int column = headerColumnAtGlobal(global);
            if (column >= 0)
                sortBy(column, true);
        } else if (event->button() == Qt::RightButton && plain) {
            const int column = headerColumnAtGlobal(global);
            if (column >= 0)
                sortBy(column, false);
        }
    }
}

// Nothing happens while the grid's sort is locked, as it is during a delete, or when fewer than
// two rows leave nothing to order.
void MailGridView::sortBy(int column, bool ascending) {
    if (!m_grid || m_grid->sortLocked() || m_grid->dataRowCount() < 2)
        return;
    if (m_cursor)
        m_cursor->setBusy();
    m_grid->sortByColumn(column, ascending);
    if (m_cursor)
        m_cursor->setNormal();
}

QModelIndex MailGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Whole rows are marked, so Home and End go to the first and the last row.
    if (m_model && m_model->rowCount() > 0 && (action == MoveHome || action == MoveEnd)) {
        const QModelIndex current = currentIndex();
        const int column = current.isValid() ? current.column() : 0;
        return m_model->index(action == MoveHome ? 0 : m_model->rowCount() - 1, column);
    }
    return QTableView::moveCursor(action, modifiers);
}

// The key press has already moved the current row through moveCursor and currentChanged; the marks
// follow on release. The modifiers are those held at that moment, so letting go of Shift before
// the arrow key counts as a plain move.
void MailGridView::keyReleaseEvent(QKeyEvent* event) {
    QTableView::keyReleaseEvent(event);
    if (!m_grid || !isNavigationKey(event->key()))
        return;
    const Qt::KeyboardModifiers mods = relevant(event->modifiers());
    const int current = m_grid->currentRow();
    if (current < 1)
        return;
    if (mods == Qt::NoModifier) {
        m_grid->markRange(current, current);
        m_grid->setAnchor(current);
    } else if (mods == Qt::ShiftModifier) {
        // Adds marks and removes none. With the anchor at 2 and the current row at 5, rows 2 to 5
        // are marked and the anchor moves to 5. An anchor of 0 starts at row 1, which keeps the
        // header unmarked.
        const int from = std::min(m_grid->anchor(), current);
        const int to = std::max(m_grid->anchor(), current);
        for (int row = std::max(from, 1); row <= to; ++row)
            m_grid->setRowSelected(row, true);
        m_grid->setAnchor(current);
    }
}
