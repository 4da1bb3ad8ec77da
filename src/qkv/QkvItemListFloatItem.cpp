#include "qkv/QkvItemListFloatItem.h"

QkvItemListFloatItem::QkvItemListFloatItem(void* data, float value, Qt::ItemFlags flags)
    : QkvItemListItem(data, QStringLiteral("%1").arg(double(value), 0, 'g', -1), flags)
{
}

int QkvItemListFloatItem::type() const
{
    return 188546;
}

bool QkvItemListFloatItem::operator<(const QStandardItem& other) const
{
    bool otherOk = false;
    const float otherValue = other.text().toFloat(&otherOk);
    if (!otherOk)
        return false;
    bool ok = false;
    const float value = text().toFloat(&ok);
    if (!ok)
        return true;
    return value < otherValue;
}
