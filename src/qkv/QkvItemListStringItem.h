#pragma once

#include "qkv/QkvItemListItem.h"

// A text cell of a QkvItemList.
class QkvItemListStringItem : public QkvItemListItem
{
public:
    QkvItemListStringItem(void* data, const QString& text, Qt::ItemFlags flags);

    int type() const override;
};
