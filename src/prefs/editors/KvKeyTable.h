#pragma once

#include <QTableWidget>

// The table of one keyboard-map module on the keyboard and mouse page. It
// reports its edited cells together with the position of its module.
class KvKeyTable : public QTableWidget
{
    Q_OBJECT

public:
    KvKeyTable(uint modulePosition, QWidget* parent);
    ~KvKeyTable() override;

    uint modulePosition() const { return modulePosition_; }

public slots:
    void keyValueChanged(int row, int column);

signals:
    void moduleValueChanged(uint modulePosition, int row, int column);

private:
    const uint modulePosition_;
};
