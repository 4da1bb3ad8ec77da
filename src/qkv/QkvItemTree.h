#pragma once

#include <vector>

#include <QModelIndexList>
#include <QStringList>
#include <QTreeView>

#include "qkv/QkvItemTreeState.h"
#include "utils/UniqueId.h"

class QStandardItem;
class QkvItemTreeItem;
class QkvItemTreeModel;

// The tree view through which editors show hierarchies of model objects.
// Each row stands for one object, named by a data pointer and a UniqueId;
// the owner fills the tree in one pass (beginRebuild / setItem... /
// endRebuild, parents before children) and afterwards talks to it only
// through these pairs. Every signal reports the pair of the row concerned.
//
// Nothing is emitted while a rebuild runs, and owner calls with emitSignal
// false change selection or expansion without a report, so the owner's
// model and the tree never echo changes back and forth.
class QkvItemTree : public QTreeView
{
    Q_OBJECT

public:
    // Whether a dropped clip may be taken: the project store answers (the
    // application installs its query at start-up); without a query no clip
    // drop is accepted. The widget set sits below the project, hence the hook.
    using ClipFreeQuery = bool (*)(const UniqueId& clipId);
    static void setClipFreeQuery(ClipFreeQuery query);

    QkvItemTree(QWidget* parent, const QStringList& headerLabels, bool keyboardEnabled);
    ~QkvItemTree() override;

    QSize sizeHint() const override;

    void beginRebuild();
    // Sets item as parent's child at (row, column), or as a top-level cell
    // when parent is null; the model takes ownership. Outside a rebuild this
    // is reported as a failed check, and the item is still set.
    void setItem(QStandardItem* parent, int row, int column, QStandardItem* item);
    void endRebuild();
    // Removes every row; the header stays.
    void clear();

    // Depth-first, pre-order search of the column-0 items below parent (the
    // whole tree for null) for the pair; null when there is none.
    QStandardItem* findItem(QStandardItem* parent, void* data, const UniqueId& id) const;

    void setSelectedItems(const std::vector<QkvItemTreeState>& states, bool emitSignal);
    void setSelectedItem(void* data, const UniqueId& id, bool selected, bool emitSignal);
    // Deselects every top-level row.
    void deselectAll(bool emitSignal);
    // Every row in depth-first pre-order with its selection.
    void getItemStates(std::vector<QkvItemTreeState>& states);
    // The same for the descendants of the row of the pair; empty when the
    // pair has no row.
    void getChildStates(void* data, const UniqueId& id, std::vector<QkvItemTreeState>& states);
    // The selected rows in depth-first pre-order.
    void getSelectedItems(std::vector<QkvItemTreeState>& states);

    // Expanding a row also expands all its ancestors.
    void setItemExpanded(void* data, const UniqueId& id, bool expand, bool emitSignal);
    void ensureItemVisible(void* data, const UniqueId& id);

    // Sorts and remembers the sort for later rebuilds.
    void sortByColumn(int column, Qt::SortOrder order);
    void applySort();

    // Lets an owner route a key press it received: Up and Down move the
    // current row, every other key is ignored.
    void forwardNavigationKey(QKeyEvent* event);

    // A press outside every row clears the selection.
    bool clearOnEmptyClick_ = false;
    // In single-selection mode a click on the selected row deselects it.
    bool toggleOnClick_ = false;

    // The marked row is drawn with an outline (0), a line along its top (1)
    // or its bottom (2): owners use it as a drop or insertion marker.
    void* markData_ = nullptr;
    UniqueId markId_;
    int markStyle_ = 0;

signals:
    void itemClicked(void* data, UniqueId id, int column);
    void itemDoubleClicked(void* data, UniqueId id, int column);
    void itemEdited(void* data, UniqueId id, int column, QString text);
    void itemChecked(void* data, UniqueId id, int column, Qt::CheckState state);
    // Deselected rows first, then selected ones; one entry per row.
    void selectionChanged(std::vector<QkvItemTreeState>& states);
    void itemExpanded(void* data, UniqueId id, bool expanded);
    void itemContextMenu(void* data, UniqueId id, int column);
    // A single free clip dropped from the media browser.
    void clipDropped(UniqueId clipId);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected slots:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private slots:
    void slotItemChanged(QStandardItem* item);
    void slotItemClicked(const QModelIndex& index);
    void slotItemDoubleClicked(const QModelIndex& index);
    void slotItemCollapsed(const QModelIndex& index);
    void slotItemExpanded(const QModelIndex& index);
    void slotSortIndicatorChanged(int column, Qt::SortOrder order);

private:
    QkvItemTreeItem* treeItem(const QModelIndex& index) const;
    void appendStates(QStandardItem* parent, std::vector<QkvItemTreeState>& states, bool selectedOnly);
    // Whether the drag carries exactly one clip that no one holds; the clip's
    // id goes to clipId.
    bool acceptableDrop(const QDropEvent* event, UniqueId& clipId) const;

    QkvItemTreeModel* model_ = nullptr;
    bool building_ = false;
    bool quiet_ = false;
    bool keyboardEnabled_;
    QModelIndexList pressedSelection_;
    int topRow_ = 0;
    int sortColumn_ = -1;
    int sortOrder_ = -1;
    // A left press outside every row; its release over empty space counts as
    // a click on no row.
    bool emptyPress_ = false;
};
