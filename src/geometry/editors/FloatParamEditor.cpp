#include "geometry/editors/FloatParamEditor.h"

#include "geometry/FloatParam.h"
#include "geometry/editors/ThumbEditor.h"

#include <QHBoxLayout>

FloatParamEditor::FloatParamEditor(FloatParam* param, QWidget* parent, const char* name)
    : ParamEditor(parent, name), param_(param)
{
    thumb_ = new ThumbEditor(this, 0, nullptr);
    thumb_->setRange(param_->range());
    float value = 0.0f;
    param_->getValue(value, false);
    thumb_->setValue(value, true);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(thumb_);
    connect(thumb_, qOverload<float>(&ThumbEditor::valueChanged), this, &FloatParamEditor::valueChanged);
    refresh();
}

FloatParamEditor::~FloatParamEditor() = default;

void FloatParamEditor::refresh()
{
    float value = 0.0f;
    param_->getValue(value, false);
    thumb_->setValue(value, false);
}

void FloatParamEditor::valueChanged(float value)
{
    param_->setValue(value, false);
    emit changed();
}
