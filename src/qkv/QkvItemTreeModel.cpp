#include "qkv/QkvItemTreeModel.h"

QkvItemTreeModel::QkvItemTreeModel(const QStringList& headerLabels, QObject* parent)
    : QStandardItemModel(parent)
{
    setHorizontalHeaderLabels(headerLabels);
}
