#include "qkv/QkvComboBox.h"

#include "utils/KvAssert.h"

#include <QLineEdit>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

QStandardItem* itemAt(const QComboBox* box, int row)
{
    auto* model = qobject_cast<QStandardItemModel*>(box->model());
    if (!model)
        return nullptr;
    return model->item(row, 0);
}

} // namespace

QkvComboBox::QkvComboBox(QWidget* parent) : QkvComboBox(false, parent)
{
}

QkvComboBox::QkvComboBox(bool editable, QWidget* parent) : QComboBox(parent)
{
    hasCheckableItems_ = false;
    setEditState(editable);
}

QkvComboBox::~QkvComboBox() = default;

void QkvComboBox::setEditState(bool editable)
{
    if (editable) {
        setFocusPolicy(Qt::ClickFocus);
        setInsertPolicy(QComboBox::NoInsert);
    } else {
        setFocusPolicy(Qt::NoFocus);
    }
    setEditable(editable);
    if (editable) {
        QLineEdit* le = lineEdit();
        KV_ASSERT(le);
        if (le) {
            // The line edit is kept across repeated calls: connect it once.
            connect(le, &QLineEdit::editingFinished, this, &QkvComboBox::slotLineEditFinished,
                    Qt::UniqueConnection);
        }
    }
}

void QkvComboBox::insertCheckableItem(const QString& text, int row)
{
    insertItem(row, text);
    QStandardItem* it = itemAt(this, row);
    KV_ASSERT(it);
    if (!it)
        return;
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
    hasCheckableItems_ = true;
}

void QkvComboBox::setItemChecked(int row, bool checked)
{
    QStandardItem* it = itemAt(this, row);
    if (!it || !(it->flags() & Qt::ItemIsUserCheckable))
        return;
    it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool QkvComboBox::isItemChecked(int row) const
{
    const QStandardItem* it = itemAt(this, row);
    return it && (it->flags() & Qt::ItemIsUserCheckable) && it->checkState() == Qt::Checked;
}

QString QkvComboBox::checkedItemsText() const
{
    QString text;
    const int rows = model()->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (!isItemChecked(row))
            continue;
        if (!text.isNull())
            text += QLatin1Char(',');
        text += itemText(row);
    }
    if (text.isNull())
        text = QStringLiteral("None");
    return text;
}

void QkvComboBox::paintEvent(QPaintEvent* event)
{
    if (!hasCheckableItems_) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = checkedItemsText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void QkvComboBox::slotLineEditFinished()
{
    if (QLineEdit* le = lineEdit())
        emit lineEditChanged(le->text());
}
