#pragma once

#include <QStandardItem>
#include <QString>

// One cell of a QkvItemList. Every cell carries the untyped pointer of the
// object its row stands for; the list only ever consults the first cell's.
// The list never owns or dereferences that object.
class QkvItemListItem : public QStandardItem
{
public:
    QkvItemListItem(void* data, const QString& text, Qt::ItemFlags flags);

    int type() const override;
    // Among two user-checkable cells with the same text the checked one comes
    // first; otherwise the standard ordering of the sort-role data.
    bool operator<(const QStandardItem& other) const override;

    // The panel's object; not owned.
    void* data_;
    // False greys the row's text; the row stays selectable and enabled.
    bool active_ = true;
};
