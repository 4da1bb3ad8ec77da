#include "prefs/editors/KvKeyTable.h"

KvKeyTable::KvKeyTable(uint modulePosition, QWidget* parent) : QTableWidget(parent), modulePosition_(modulePosition)
{
    connect(this, &QTableWidget::cellChanged, this, &KvKeyTable::keyValueChanged);
}

KvKeyTable::~KvKeyTable() = default;

void KvKeyTable::keyValueChanged(int row, int column)
{
    emit moduleValueChanged(modulePosition_, row, column);
}
