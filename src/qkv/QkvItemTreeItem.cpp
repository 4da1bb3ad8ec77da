#include "qkv/QkvItemTreeItem.h"

#include <algorithm>

QkvItemTreeItem::QkvItemTreeItem(void* data, const UniqueId& id, const QString& text, Qt::ItemFlags flags)
    : QStandardItem(text), data_(data), id_(id)
{
    setFlags(flags);
    // Rows stay at least 16 pixels high so that check boxes and icons fit.
    const QSize hint = sizeHint();
    setSizeHint(QSize(hint.width(), std::max(hint.height(), 16)));
}

QkvItemTreeItem::~QkvItemTreeItem() = default;

int QkvItemTreeItem::type() const
{
    return 178543;
}
