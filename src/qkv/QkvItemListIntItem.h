#pragma once

#include "qkv/QkvItemListItem.h"

// An integer cell of a QkvItemList: shown in decimal, sorted by value.
// Cells whose text is not a number (a panel may set "n/a") sort before all
// numbers in ascending order.
class QkvItemListIntItem : public QkvItemListItem
{
public:
    QkvItemListIntItem(void* data, int value, Qt::ItemFlags flags);

    int type() const override;
    bool operator<(const QStandardItem& other) const override;
};
