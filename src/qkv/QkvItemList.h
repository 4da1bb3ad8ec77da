#pragma once

#include <vector>

#include <QStringList>
#include <QTreeView>

#include "qkv/QkvItemListState.h"

class QStandardItem;
class QkvItemListItem;
class QkvItemListModel;

// The sortable multi-column list on which panels show their objects. Each
// row stands for one object of the panel's model, known to the list only by
// an untyped pointer carried in the row's cells; every report the list makes
// is in terms of those pointers.
//
// The panel fills the list in one pass, beginRebuild / setItem... /
// endRebuild, during which the list emits nothing, and pushes its own
// selection back with emitSignal false, so that list and model never echo
// changes back and forth. The sort last chosen (by the program or by a click
// on the header) is applied again after every rebuild.
class QkvItemList : public QTreeView
{
    Q_OBJECT

public:
    QkvItemList(QWidget* parent, const QStringList& headerLabels, bool keyboardEnabled);

    QSize sizeHint() const override;

    // Rebuild protocol. Rows and columns are only preset when both are > 0.
    void beginRebuild(int rows, int columns);
    // The model takes ownership of the cell. Outside a rebuild this is
    // reported as a failed check, and the cell is still placed.
    void setItem(int row, int column, QkvItemListItem* item);
    void endRebuild();

    // The first row whose first cell carries data; -1 for null or no row.
    int findRow(const void* data) const;
    void ensureItemVisible(const void* data);
    // The flag of each pair enables (true) or disables every cell of its row.
    void setItemsEnabled(std::vector<QkvItemListState>& states);
    void setSelectedItems(std::vector<QkvItemListState>& states, bool emitSignal, bool clearFirst);
    void setItemSelected(void* data, bool selected, bool emitSignal, bool clearFirst);
    void setAllSelected(bool select, bool emitSignal);
    // (data, true) for each selected row, in row order.
    void getSelectedItems(std::vector<QkvItemListState>& out);
    // One pair per row in row order; the flag is the row's selection when
    // withSelection is true, false otherwise.
    void getItems(std::vector<QkvItemListState>& out, bool withSelection);
    int numSelected() const;
    int numUnselected() const;
    void getSelectionCounts(int& selected, int& unselected) const;

    // Sorts and remembers the sort for later rebuilds.
    void sortByColumn(int column, Qt::SortOrder order);
    // Sorts again by the remembered column and order, if any.
    void applySort();
    void setColumnWidth(int column, int width);

signals:
    void itemClicked(void* data, int column);
    void itemDoubleClicked(void* data, int column);
    void itemChecked(void* data, int column, QString text, Qt::CheckState state);
    void itemEdited(void* data, int column, QString text);
    // The rows whose selection changed, deselected ones first.
    void selectionChanged(std::vector<QkvItemListState>& states);
    void itemContextMenu(void* data, int column);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected slots:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private slots:
    void slotItemChanged(QStandardItem* item);
    void slotItemClicked(const QModelIndex& index);
    void slotItemDoubleClicked(const QModelIndex& index);
    void slotSortIndicatorChanged(int column, Qt::SortOrder order);

private:
    QkvItemListItem* firstCell(int row) const;

    QkvItemListModel* model_ = nullptr;
    bool keyboardEnabled_;
    bool building_ = false;
    bool quiet_ = false;
    bool contextMenuShown_ = false;
    int topRow_ = 0;
    int sortColumn_ = -1;
    int sortOrder_ = -1;
    // Set while setItemsEnabled changes cell flags: those changes come from
    // the program, not from the user checking or editing a cell.
    bool changingFlags_ = false;
};
