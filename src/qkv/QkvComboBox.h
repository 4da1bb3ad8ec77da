#pragma once

#include <QComboBox>
#include <QString>

class QPaintEvent;

// The combo box the program's combo boxes derive from. A non-editable box
// never takes keyboard focus; an editable one takes it only by a click, and
// typed text never becomes a new item. Items may be check boxes: a box with
// checkable items shows its checked entries joined by commas ("None" when
// none is checked) instead of the current item.
class QkvComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit QkvComboBox(QWidget* parent = nullptr);
    QkvComboBox(bool editable, QWidget* parent = nullptr);
    ~QkvComboBox() override;

    void setEditState(bool editable);

    // Inserts a user-checkable, unchecked item with no icon or data.
    void insertCheckableItem(const QString& text, int row);
    // Ignored for rows that do not exist or are not checkable.
    void setItemChecked(int row, bool checked);
    bool isItemChecked(int row) const;

    bool hasCheckableItems() const { return hasCheckableItems_; }
    // The text shown for checkable items: checked entries joined by ",",
    // "None" when no item is checked.
    QString checkedItemsText() const;

signals:
    // The line edit of an editable box finished editing (Return or focus
    // loss), with its text.
    void lineEditChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void slotLineEditFinished();

private:
    bool hasCheckableItems_ = false;
};
