#pragma once

#include <QStandardItem>
#include <QString>

#include "utils/UniqueId.h"

// A cell of a QkvItemTree. Every cell carries the pair that names its row's
// object: an untyped data pointer (never dereferenced by the tree) and a
// UniqueId, both fixed at construction.
class QkvItemTreeItem : public QStandardItem
{
public:
    QkvItemTreeItem(void* data, const UniqueId& id, const QString& text, Qt::ItemFlags flags);
    ~QkvItemTreeItem() override;

    int type() const override;

    void* getData() const { return data_; }
    const UniqueId& getId() const { return id_; }

    // False greys the row's text.
    bool active_ = true;

private:
    void* data_;
    UniqueId id_;
};
