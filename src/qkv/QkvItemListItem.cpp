#include "qkv/QkvItemListItem.h"

QkvItemListItem::QkvItemListItem(void* data, const QString& text, Qt::ItemFlags flags)
    : QStandardItem(text), data_(data)
{
    setFlags(flags);
}

int QkvItemListItem::type() const
{
    return 188543;
}

bool QkvItemListItem::operator<(const QStandardItem& other) const
{
    if ((flags() & Qt::ItemIsUserCheckable) && (other.flags() & Qt::ItemIsUserCheckable) &&
        text() == other.text())
        return checkState() == Qt::Checked && other.checkState() != Qt::Checked;
    return QStandardItem::operator<(other);
}
