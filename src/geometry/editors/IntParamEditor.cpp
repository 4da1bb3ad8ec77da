#include "geometry/editors/IntParamEditor.h"

#include "geometry/IntParam.h"
#include "geometry/editors/ThumbEditor.h"

#include <QHBoxLayout>

IntParamEditor::IntParamEditor(IntParam* param, QWidget* parent, const char* name)
    : ParamEditor(parent, name), param_(param)
{
    thumb_ = new ThumbEditor(this, 1, nullptr);
    thumb_->setRange(param_->range());
    int value = 0;
    param_->getValue(value, false);
    thumb_->setValue(float(value), true);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(thumb_);
    connect(thumb_, qOverload<int>(&ThumbEditor::valueChanged), this, &IntParamEditor::valueChanged);
    refresh();
}

IntParamEditor::~IntParamEditor() = default;

void IntParamEditor::refresh()
{
    int value = 0;
    param_->getValue(value, false);
    thumb_->setValue(float(value), false);
}

void IntParamEditor::valueChanged(int value)
{
    param_->setValue(value, false);
    emit changed();
}
