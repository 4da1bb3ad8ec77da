#include "geometry/editors/EnumParamEditor.h"

#include "geometry/EnumParam.h"

#include <QComboBox>
#include <QHBoxLayout>

EnumParamEditor::EnumParamEditor(EnumParam* param, QWidget* parent, const char* name)
    : ParamEditor(parent, name), param_(param)
{
    combo_ = new QComboBox(this);
    combo_->setObjectName("EnumParamEditor");
    combo_->setEditable(false);
    for (const auto& [value, label] : param_->items())
        combo_->addItem(QString::fromStdString(label));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(combo_);
    connect(combo_, &QComboBox::textActivated, this, &EnumParamEditor::valueChanged);
    refresh();
}

EnumParamEditor::~EnumParamEditor()
{
    delete combo_;
}

void EnumParamEditor::refresh()
{
    int value = 0;
    param_->getValue(value);
    const auto item = param_->items().find(value);
    if (item == param_->items().end())
        return;
    const QString label = QString::fromStdString(item->second);
    const int index = combo_->findText(label, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo_->setCurrentIndex(index);
    else
        combo_->setItemText(combo_->currentIndex(), label);
}

void EnumParamEditor::valueChanged(const QString& text)
{
    const std::string chosen = text.toStdString();
    // Every matching label is applied in turn, so with duplicate labels the
    // highest value wins.
    for (const auto& [value, label] : param_->items()) {
        if (label == chosen)
            param_->setValue(value);
    }
    emit changed();
}
