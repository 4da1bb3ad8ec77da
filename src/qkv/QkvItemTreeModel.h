#pragma once

#include <QStandardItemModel>
#include <QStringList>

// The standard item model behind a QkvItemTree; only the header labels are
// its own.
class QkvItemTreeModel : public QStandardItemModel
{
    Q_OBJECT

public:
    QkvItemTreeModel(const QStringList& headerLabels, QObject* parent);
};
