#pragma once

#include <QStandardItemModel>
#include <QStringList>

// The standard item model behind a QkvItemList; only the header labels are
// its own.
class QkvItemListModel : public QStandardItemModel
{
    Q_OBJECT

public:
    QkvItemListModel(const QStringList& headerLabels, QObject* parent);
};
