#pragma once

#include "qkv/QkvItemListItem.h"

// A float cell of a QkvItemList: shown with six significant digits ('g'),
// sorted by value; non-numeric texts sort before all numbers in ascending
// order.
class QkvItemListFloatItem : public QkvItemListItem
{
public:
    QkvItemListFloatItem(void* data, float value, Qt::ItemFlags flags);

    int type() const override;
    bool operator<(const QStandardItem& other) const override;
};
