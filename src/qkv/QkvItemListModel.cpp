#include "qkv/QkvItemListModel.h"

QkvItemListModel::QkvItemListModel(const QStringList& headerLabels, QObject* parent)
    : QStandardItemModel(parent)
{
    setHorizontalHeaderLabels(headerLabels);
}
