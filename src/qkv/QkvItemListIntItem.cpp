#include "qkv/QkvItemListIntItem.h"

QkvItemListIntItem::QkvItemListIntItem(void* data, int value, Qt::ItemFlags flags)
    : QkvItemListItem(data, QStringLiteral("%1").arg(value), flags)
{
}

int QkvItemListIntItem::type() const
{
    return 188545;
}

bool QkvItemListIntItem::operator<(const QStandardItem& other) const
{
    bool otherOk = false;
    const int otherValue = other.text().toInt(&otherOk, 10);
    if (!otherOk)
        return false;
    bool ok = false;
    const int value = text().toInt(&ok, 10);
    if (!ok)
        return true;
    return value < otherValue;
}
