#include "qkv/QkvItemTree.h"

#include <algorithm>
#include <atomic>

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "qkv/QkvItemTreeItem.h"
#include "qkv/QkvItemTreeModel.h"
#include "qkv/KvTextDrag.h"
#include "utils/KvAssert.h"

QkvItemTree::QkvItemTree(QWidget* parent, const QStringList& headerLabels, bool keyboardEnabled)
    : QTreeView(parent), keyboardEnabled_(keyboardEnabled)
{
    setCursor(Qt::PointingHandCursor);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setUniformRowHeights(true);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAcceptDrops(false);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(true);
    header()->setCascadingSectionResizes(true);

    model_ = new QkvItemTreeModel(headerLabels, this);
    setModel(model_);

    connect(header(), &QHeaderView::sortIndicatorChanged, this, &QkvItemTree::slotSortIndicatorChanged);
    connect(model_, &QStandardItemModel::itemChanged, this, &QkvItemTree::slotItemChanged);
    connect(this, &QTreeView::expanded, this, &QkvItemTree::slotItemExpanded);
    connect(this, &QTreeView::collapsed, this, &QkvItemTree::slotItemCollapsed);
    connect(this, &QAbstractItemView::clicked, this, &QkvItemTree::slotItemClicked);
    connect(this, &QAbstractItemView::doubleClicked, this, &QkvItemTree::slotItemDoubleClicked);
}

QkvItemTree::~QkvItemTree() = default;

QSize QkvItemTree::sizeHint() const
{
    return QSize(150, QAbstractScrollArea::sizeHint().height());
}

QkvItemTreeItem* QkvItemTree::treeItem(const QModelIndex& index) const
{
    return dynamic_cast<QkvItemTreeItem*>(model_->itemFromIndex(index));
}

// ---- rebuild

void QkvItemTree::beginRebuild()
{
    building_ = true;
    topRow_ = indexAt(QPoint(0, 0)).row();
    clear();
}

void QkvItemTree::clear()
{
    model_->removeRows(0, model_->rowCount());
}

void QkvItemTree::setItem(QStandardItem* parent, int row, int column, QStandardItem* item)
{
    KV_ASSERT(building_);
    if (parent)
        parent->setChild(row, column, item);
    else
        model_->setItem(row, column, item);
}

void QkvItemTree::endRebuild()
{
    building_ = false;
    applySort();
    if (QStandardItem* top = model_->item(topRow_, 0))
        scrollTo(top->index(), QAbstractItemView::PositionAtTop);
}

// ---- lookup

QStandardItem* QkvItemTree::findItem(QStandardItem* parent, void* data, const UniqueId& id) const
{
    const int rows = parent ? parent->rowCount() : model_->rowCount();
    for (int row = 0; row < rows; ++row) {
        QStandardItem* item = parent ? parent->child(row, 0) : model_->item(row, 0);
        if (!item)
            continue;
        const QkvItemTreeItem* cell = dynamic_cast<const QkvItemTreeItem*>(item);
        if (cell && cell->getData() == data && cell->getId() == id)
            return item;
        if (item->hasChildren()) {
            if (QStandardItem* found = findItem(item, data, id))
                return found;
        }
    }
    return nullptr;
}

// ---- selection from the owner

void QkvItemTree::setSelectedItems(const std::vector<QkvItemTreeState>& states, bool emitSignal)
{
    QItemSelection toSelect;
    QItemSelection toDeselect;
    const int columns = model_->columnCount();
    for (const QkvItemTreeState& state : states) {
        QStandardItem* item = findItem(nullptr, state.data, state.id);
        if (!item)
            continue;
        const QModelIndex parent = item->index().parent();
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model_->index(item->row(), column, parent);
            if (!index.isValid())
                continue;
            (state.selected ? toSelect : toDeselect).append(QItemSelectionRange(index));
        }
    }
    quiet_ = !emitSignal;
    if (!toSelect.isEmpty())
        selectionModel()->select(toSelect, QItemSelectionModel::Select);
    if (!toDeselect.isEmpty())
        selectionModel()->select(toDeselect, QItemSelectionModel::Deselect);
    quiet_ = false;
}

void QkvItemTree::setSelectedItem(void* data, const UniqueId& id, bool selected, bool emitSignal)
{
    QkvItemTreeState state;
    state.data = data;
    state.id = id;
    state.selected = selected;
    setSelectedItems(std::vector<QkvItemTreeState>(1, state), emitSignal);
}

void QkvItemTree::deselectAll(bool emitSignal)
{
    QItemSelection rows;
    const int lastColumn = model_->columnCount() - 1;
    for (int row = 0; row < model_->rowCount(); ++row)
        rows.append(QItemSelectionRange(model_->index(row, 0), model_->index(row, lastColumn)));
    quiet_ = !emitSignal;
    if (!rows.isEmpty())
        selectionModel()->select(rows, QItemSelectionModel::Deselect);
    quiet_ = false;
}

// ---- selection to the owner

void QkvItemTree::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    if (building_ || quiet_)
        return;

    std::vector<QkvItemTreeState> states;
    const auto collect = [&](const QItemSelection& selection, bool flag) {
        const QModelIndexList indexes = selection.indexes();
        for (const QModelIndex& index : indexes) {
            if (index.column() != 0)
                continue;
            QkvItemTreeItem* it = treeItem(index);
            KV_ASSERT(it);
            if (!it)
                continue;
            QkvItemTreeState state;
            state.data = it->getData();
            state.id = it->getId();
            state.selected = flag;
            states.push_back(state);
        }
    };
    collect(deselected, false);
    collect(selected, true);
    emit selectionChanged(states);
}

// ---- reading states

void QkvItemTree::appendStates(QStandardItem* parent, std::vector<QkvItemTreeState>& states, bool selectedOnly)
{
    const QModelIndex parentIndex = parent ? parent->index() : QModelIndex();
    const int rows = parent ? parent->rowCount() : model_->rowCount();
    for (int row = 0; row < rows; ++row) {
        QStandardItem* item = parent ? parent->child(row, 0) : model_->item(row, 0);
        if (!item)
            continue;
        if (const QkvItemTreeItem* cell = dynamic_cast<const QkvItemTreeItem*>(item)) {
            const bool selected = selectionModel()->isRowSelected(row, parentIndex);
            if (!selectedOnly || selected) {
                QkvItemTreeState state;
                state.data = cell->getData();
                state.id = cell->getId();
                state.selected = selected;
                states.push_back(state);
            }
        }
        if (item->hasChildren())
            appendStates(item, states, selectedOnly);
    }
}

void QkvItemTree::getItemStates(std::vector<QkvItemTreeState>& states)
{
    states.clear();
    appendStates(nullptr, states, false);
}

void QkvItemTree::getChildStates(void* data, const UniqueId& id, std::vector<QkvItemTreeState>& states)
{
    states.clear();
    if (QStandardItem* item = findItem(nullptr, data, id))
        appendStates(item, states, false);
}

void QkvItemTree::getSelectedItems(std::vector<QkvItemTreeState>& states)
{
    states.clear();
    appendStates(nullptr, states, true);
}

// ---- expansion and scrolling

void QkvItemTree::setItemExpanded(void* data, const UniqueId& id, bool expand, bool emitSignal)
{
    QStandardItem* item = findItem(nullptr, data, id);
    if (!item)
        return;
    quiet_ = !emitSignal;
    const QModelIndex index = item->index();
    setExpanded(index, expand);
    if (expand) {
        for (QModelIndex ancestor = index.parent(); ancestor.isValid(); ancestor = ancestor.parent())
            setExpanded(ancestor, true);
    }
    quiet_ = false;
}

void QkvItemTree::ensureItemVisible(void* data, const UniqueId& id)
{
    QStandardItem* item = findItem(nullptr, data, id);
    if (!item)
        return;
    const QModelIndex index = item->index();
    scrollTo(index, QAbstractItemView::EnsureVisible);
    QScrollBar* bar = horizontalScrollBar();
    if (bar && bar->isVisible()) {
        // The visual rectangle is in viewport coordinates: add the current
        // offset to bring the row's left edge (with its expand control, when
        // it has one) to the left of the view.
        int left = visualRect(index).left();
        if (item->hasChildren())
            left -= indentation();
        bar->setValue(std::max(0, bar->value() + left));
    }
}

// ---- sorting

void QkvItemTree::sortByColumn(int column, Qt::SortOrder order)
{
    sortColumn_ = column;
    sortOrder_ = order;
    QTreeView::sortByColumn(column, order);
}

void QkvItemTree::applySort()
{
    if (sortColumn_ >= 0 && sortOrder_ != -1)
        QTreeView::sortByColumn(sortColumn_, Qt::SortOrder(sortOrder_));
}

void QkvItemTree::slotSortIndicatorChanged(int column, Qt::SortOrder order)
{
    sortColumn_ = column;
    sortOrder_ = order;
}

// ---- edits, checks, expansion reports

void QkvItemTree::slotItemChanged(QStandardItem* item)
{
    if (building_)
        return;
    QkvItemTreeItem* cell = dynamic_cast<QkvItemTreeItem*>(item);
    if (!cell)
        return;
    if (cell->flags() & Qt::ItemIsEditable) {
        emit itemEdited(cell->getData(), cell->getId(), cell->column(), cell->text());
        return;
    }
    if (!(cell->flags() & Qt::ItemIsUserCheckable))
        return;
    const Qt::CheckState state = cell->checkState();
    emit itemChecked(cell->getData(), cell->getId(), cell->column(), state);
    // The whole branch takes the new state, each item reporting its own
    // change. A child that already has the state changes no data, so it is
    // passed on by hand: its own descendants may still differ.
    for (int row = 0; row < cell->rowCount(); ++row) {
        QStandardItem* child = cell->child(row, 0);
        if (!child)
            continue;
        if (child->checkState() != state || !child->data(Qt::CheckStateRole).isValid())
            child->setData(int(state), Qt::CheckStateRole);
        else
            slotItemChanged(child);
    }
}

void QkvItemTree::slotItemExpanded(const QModelIndex& index)
{
    if (quiet_)
        return;
    if (QkvItemTreeItem* cell = treeItem(index))
        emit itemExpanded(cell->getData(), cell->getId(), true);
}

void QkvItemTree::slotItemCollapsed(const QModelIndex& index)
{
    if (quiet_)
        return;
    if (QkvItemTreeItem* cell = treeItem(index))
        emit itemExpanded(cell->getData(), cell->getId(), false);
}

// ---- clicks and keys

void QkvItemTree::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        pressedSelection_.clear();
        if (toggleOnClick_ && selectionMode() == QAbstractItemView::SingleSelection)
            pressedSelection_ = selectionModel()->selectedIndexes();
        emptyPress_ = !model_->itemFromIndex(index);
    }
    QTreeView::mousePressEvent(event);
    if (clearOnEmptyClick_ && !model_->itemFromIndex(index))
        selectionModel()->clear();
}

void QkvItemTree::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    // The view reports clicks on rows only; owners also want to hear of a
    // click on empty space (to drop their own selection, for instance).
    if (event->button() == Qt::LeftButton && emptyPress_ && !model_->itemFromIndex(indexAt(event->position().toPoint())))
        slotItemClicked(QModelIndex());
    emptyPress_ = false;
}

void QkvItemTree::slotItemClicked(const QModelIndex& index)
{
    QkvItemTreeItem* cell = treeItem(index);
    if (!cell) {
        emit itemClicked(nullptr, UniqueId(), 0);
        return;
    }
    if (toggleOnClick_ && selectionMode() == QAbstractItemView::SingleSelection &&
        pressedSelection_.contains(index)) {
        selectionModel()->clear();
        return;
    }
    emit itemClicked(cell->getData(), cell->getId(), cell->column());
}

void QkvItemTree::slotItemDoubleClicked(const QModelIndex& index)
{
    if (QkvItemTreeItem* cell = treeItem(index))
        emit itemDoubleClicked(cell->getData(), cell->getId(), cell->column());
    else
        emit itemDoubleClicked(nullptr, UniqueId(), 0);
}

void QkvItemTree::contextMenuEvent(QContextMenuEvent* event)
{
    if (QkvItemTreeItem* cell = treeItem(indexAt(event->pos())))
        emit itemContextMenu(cell->getData(), cell->getId(), cell->column());
    event->accept();
}

void QkvItemTree::keyPressEvent(QKeyEvent* event)
{
    if (keyboardEnabled_)
        QTreeView::keyPressEvent(event);
    else
        event->ignore();
}

void QkvItemTree::forwardNavigationKey(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        QTreeView::keyPressEvent(event);
    else
        event->ignore();
}

// ---- dropping a clip

namespace {

std::atomic<QkvItemTree::ClipFreeQuery>& clipFreeQuery()
{
    static std::atomic<QkvItemTree::ClipFreeQuery> query{nullptr};
    return query;
}

} // namespace

void QkvItemTree::setClipFreeQuery(ClipFreeQuery query)
{
    clipFreeQuery().store(query);
}

bool QkvItemTree::acceptableDrop(const QDropEvent* event, UniqueId& clipId) const
{
    const KvTextDrag drag(event);
    if (drag.count() != 1 || drag.infoType(0) != KvTextDrag::CLIP_)
        return false;
    const ClipFreeQuery query = clipFreeQuery().load();
    if (!query)
        return false;
    clipId = drag.clipRecord(0).id_;
    return query(clipId);
}

void QkvItemTree::dragEnterEvent(QDragEnterEvent* event)
{
    UniqueId clipId;
    if (acceptableDrop(event, clipId))
        event->acceptProposedAction();
    else
        event->ignore();
}

void QkvItemTree::dragMoveEvent(QDragMoveEvent*)
{
}

void QkvItemTree::dragLeaveEvent(QDragLeaveEvent*)
{
}

void QkvItemTree::dropEvent(QDropEvent* event)
{
    UniqueId clipId;
    if (!acceptableDrop(event, clipId)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit clipDropped(clipId);
}

// ---- drawing

void QkvItemTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QkvItemTreeItem* cell = treeItem(index);
    if (!cell || cell->active_) {
        QTreeView::drawRow(painter, option, index);
    } else {
        QStyleOptionViewItem greyed(option);
        const QBrush text = option.palette.brush(QPalette::Disabled, QPalette::Text);
        const QBrush highlightedText = option.palette.brush(QPalette::Disabled, QPalette::Dark);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            greyed.palette.setBrush(group, QPalette::Text, text);
            greyed.palette.setBrush(group, QPalette::HighlightedText, highlightedText);
        }
        QTreeView::drawRow(painter, greyed, index);
    }

    if (cell && cell->getData() == markData_ && cell->getId() == markId_) {
        painter->save();
        painter->setPen(option.palette.color(QPalette::Active, QPalette::HighlightedText));
        const QRect rect = option.rect;
        if (markStyle_ == 1)
            painter->drawLine(rect.topLeft(), rect.topRight());
        else if (markStyle_ == 2)
            painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        else
            painter->drawRect(rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
}
