#include "qkv/QkvItemList.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMouseEvent>

#include "qkv/QkvItemListItem.h"
#include "qkv/QkvItemListModel.h"
#include "utils/KvAssert.h"

QkvItemList::QkvItemList(QWidget* parent, const QStringList& headerLabels, bool keyboardEnabled)
    : QTreeView(parent), keyboardEnabled_(keyboardEnabled)
{
    setCursor(Qt::PointingHandCursor);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAnimated(false);
    setAllColumnsShowFocus(true);
    setSortingEnabled(true);
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);

    sortByColumn(0, Qt::AscendingOrder);

    model_ = new QkvItemListModel(headerLabels, this);
    setModel(model_);

    header()->setSectionsMovable(false);
    header()->setStretchLastSection(true);
    header()->setCascadingSectionResizes(true);

    connect(model_, &QStandardItemModel::itemChanged, this, &QkvItemList::slotItemChanged);
    connect(this, &QAbstractItemView::clicked, this, &QkvItemList::slotItemClicked);
    connect(this, &QAbstractItemView::doubleClicked, this, &QkvItemList::slotItemDoubleClicked);
    connect(header(), &QHeaderView::sortIndicatorChanged, this, &QkvItemList::slotSortIndicatorChanged);
}

QSize QkvItemList::sizeHint() const
{
    return QSize(150, QAbstractScrollArea::sizeHint().height());
}

QkvItemListItem* QkvItemList::firstCell(int row) const
{
    return dynamic_cast<QkvItemListItem*>(model_->item(row, 0));
}

void QkvItemList::beginRebuild(int rows, int columns)
{
    building_ = true;
    topRow_ = indexAt(QPoint(0, 0)).row();
    selectionModel()->reset();
    model_->removeRows(0, model_->rowCount());
    if (rows > 0 && columns > 0) {
        model_->setRowCount(rows);
        model_->setColumnCount(columns);
    }
}

void QkvItemList::setItem(int row, int column, QkvItemListItem* item)
{
    KV_ASSERT(building_);
    model_->setItem(row, column, item);
}

void QkvItemList::endRebuild()
{
    building_ = false;
    applySort();
    // The remembered row is a position, not an object: after a re-sort another
    // object may land there, which keeps the view from jumping.
    if (QStandardItem* top = model_->item(topRow_, 0))
        scrollTo(top->index(), QAbstractItemView::PositionAtTop);
}

int QkvItemList::findRow(const void* data) const
{
    if (!data)
        return -1;
    const int rows = model_->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QkvItemListItem* cell = firstCell(row);
        if (cell && cell->data_ == data)
            return row;
    }
    return -1;
}

void QkvItemList::ensureItemVisible(const void* data)
{
    const int row = findRow(data);
    if (row >= 0)
        scrollTo(model_->index(row, 0), QAbstractItemView::EnsureVisible);
}

void QkvItemList::setItemsEnabled(std::vector<QkvItemListState>& states)
{
    changingFlags_ = true;
    const int columns = model_->columnCount();
    for (const QkvItemListState& state : states) {
        const int row = findRow(state.first);
        if (row < 0)
            continue;
        for (int column = 0; column < columns; ++column) {
            if (QStandardItem* cell = model_->item(row, column))
                cell->setEnabled(state.second);
        }
    }
    changingFlags_ = false;
}

void QkvItemList::setSelectedItems(std::vector<QkvItemListState>& states, bool emitSignal, bool clearFirst)
{
    quiet_ = !emitSignal;
    QItemSelection toSelect;
    QItemSelection toDeselect;
    const int lastColumn = model_->columnCount() - 1;
    for (const QkvItemListState& state : states) {
        const int row = findRow(state.first);
        if (row < 0)
            continue;
        const QItemSelectionRange range(model_->index(row, 0), model_->index(row, lastColumn));
        if (state.second)
            toSelect.append(range);
        else
            toDeselect.append(range);
    }
    if (clearFirst)
        selectionModel()->clearSelection();
    if (!toSelect.isEmpty())
        selectionModel()->select(toSelect, QItemSelectionModel::Select);
    if (!toDeselect.isEmpty())
        selectionModel()->select(toDeselect, QItemSelectionModel::Deselect);
    quiet_ = false;
}

void QkvItemList::setItemSelected(void* data, bool selected, bool emitSignal, bool clearFirst)
{
    std::vector<QkvItemListState> states(1, QkvItemListState(data, selected));
    setSelectedItems(states, emitSignal, clearFirst);
}

void QkvItemList::setAllSelected(bool select, bool emitSignal)
{
    quiet_ = !emitSignal;
    if (select) {
        const int rows = model_->rowCount();
        if (rows > 0) {
            const QItemSelection all(model_->index(0, 0), model_->index(rows - 1, model_->columnCount() - 1));
            selectionModel()->select(all, QItemSelectionModel::Select);
        }
    } else {
        selectionModel()->clearSelection();
    }
    quiet_ = false;
}

void QkvItemList::getSelectedItems(std::vector<QkvItemListState>& out)
{
    out.clear();
    const int rows = model_->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QkvItemListItem* cell = firstCell(row);
        if (cell && selectionModel()->isSelected(model_->index(row, 0)))
            out.emplace_back(cell->data_, true);
    }
}

void QkvItemList::getItems(std::vector<QkvItemListState>& out, bool withSelection)
{
    out.clear();
    const int rows = model_->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QkvItemListItem* cell = firstCell(row);
        if (!cell)
            continue;
        const bool selected = withSelection && selectionModel()->isSelected(model_->index(row, 0));
        out.emplace_back(cell->data_, selected);
    }
}

int QkvItemList::numSelected() const
{
    int count = 0;
    const int rows = model_->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (selectionModel()->isSelected(model_->index(row, 0)))
            ++count;
    }
    return count;
}

int QkvItemList::numUnselected() const
{
    return model_->rowCount() - numSelected();
}

void QkvItemList::getSelectionCounts(int& selected, int& unselected) const
{
    selected = numSelected();
    unselected = model_->rowCount() - selected;
}

void QkvItemList::sortByColumn(int column, Qt::SortOrder order)
{
    sortColumn_ = column;
    sortOrder_ = order;
    QTreeView::sortByColumn(column, order);
}

void QkvItemList::applySort()
{
    if (sortColumn_ >= 0 && sortOrder_ != -1)
        QTreeView::sortByColumn(sortColumn_, Qt::SortOrder(sortOrder_));
}

void QkvItemList::setColumnWidth(int column, int width)
{
    header()->resizeSection(column, width);
}

void QkvItemList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    if (building_ || quiet_)
        return;

    std::vector<QkvItemListState> states;
    const auto collect = [&](const QItemSelection& selection, bool flag) {
        const QModelIndexList indexes = selection.indexes();
        for (const QModelIndex& index : indexes) {
            if (index.column() != 0)
                continue;
            QkvItemListItem* it = dynamic_cast<QkvItemListItem*>(model_->itemFromIndex(index));
            KV_ASSERT(it);
            if (!it)
                continue;
            states.emplace_back(it->data_, flag);
        }
    };
    collect(deselected, false);
    collect(selected, true);
    emit selectionChanged(states);
}

void QkvItemList::slotItemChanged(QStandardItem* item)
{
    if (building_ || changingFlags_)
        return;
    QkvItemListItem* cell = dynamic_cast<QkvItemListItem*>(item);
    if (!cell)
        return;
    if (cell->flags() & Qt::ItemIsUserCheckable)
        emit itemChecked(cell->data_, cell->column(), cell->text(),
                         Qt::CheckState(cell->data(Qt::CheckStateRole).toInt()));
    else if (cell->flags() & Qt::ItemIsEditable)
        emit itemEdited(cell->data_, cell->column(), cell->text());
}

void QkvItemList::slotItemClicked(const QModelIndex& index)
{
    if (!contextMenuShown_) {
        if (QkvItemListItem* cell = dynamic_cast<QkvItemListItem*>(model_->itemFromIndex(index)))
            emit itemClicked(cell->data_, cell->column());
        else
            emit itemClicked(nullptr, 0);
    }
    // The click that ends a context-menu request is not a click of its own.
    contextMenuShown_ = false;
}

void QkvItemList::slotItemDoubleClicked(const QModelIndex& index)
{
    if (QkvItemListItem* cell = dynamic_cast<QkvItemListItem*>(model_->itemFromIndex(index)))
        emit itemDoubleClicked(cell->data_, cell->column());
    else
        emit itemDoubleClicked(nullptr, 0);
}

void QkvItemList::slotSortIndicatorChanged(int column, Qt::SortOrder order)
{
    sortColumn_ = column;
    sortOrder_ = order;
}

void QkvItemList::mousePressEvent(QMouseEvent* event)
{
    // Only the left button ends in a click notification, so a left press
    // begins a click of its own: a context-menu request before it must not
    // swallow it.
    if (event->button() == Qt::LeftButton)
        contextMenuShown_ = false;
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && selectionMode() == QAbstractItemView::SingleSelection &&
        !model_->itemFromIndex(indexAt(event->position().toPoint())))
        setAllSelected(false, true);
}

void QkvItemList::keyPressEvent(QKeyEvent* event)
{
    if (!keyboardEnabled_) {
        event->ignore();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void QkvItemList::contextMenuEvent(QContextMenuEvent* event)
{
    contextMenuShown_ = true;
    if (QkvItemListItem* cell = dynamic_cast<QkvItemListItem*>(model_->itemFromIndex(indexAt(event->pos()))))
        emit itemContextMenu(cell->data_, cell->column());
    event->accept();
}

QModelIndex QkvItemList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    QModelIndex reference;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    for (const QModelIndex& index : selected) {
        if (index.column() == 0) {
            reference = index;
            break;
        }
    }
    if (!reference.isValid())
        return QModelIndex();
    if (cursorAction == MoveUp)
        return model_->index(reference.row() - 1, 0);
    if (cursorAction == MoveDown)
        return model_->index(reference.row() + 1, 0);
    return QModelIndex();
}

void QkvItemList::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QkvItemListItem* cell = dynamic_cast<QkvItemListItem*>(model_->itemFromIndex(index));
    if (!cell || cell->active_) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    QStyleOptionViewItem greyed(option);
    const QBrush text(option.palette.color(QPalette::Disabled, QPalette::Text));
    const QBrush highlightedText(option.palette.color(QPalette::Disabled, QPalette::Dark));
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        greyed.palette.setBrush(group, QPalette::Text, text);
        greyed.palette.setBrush(group, QPalette::HighlightedText, highlightedText);
    }
    QTreeView::drawRow(painter, greyed, index);
}
