#include "qkv/QkvItemListStringItem.h"

QkvItemListStringItem::QkvItemListStringItem(void* data, const QString& text, Qt::ItemFlags flags)
    : QkvItemListItem(data, text, flags)
{
}

int QkvItemListStringItem::type() const
{
    return 188544;
}
