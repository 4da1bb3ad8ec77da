#include "geometry/editors/Point2ParamEditor.h"

#include "geometry/Point2Param.h"
#include "geometry/editors/ThumbEditor.h"

#include <QHBoxLayout>

Point2ParamEditor::Point2ParamEditor(Point2Param* param, QWidget* parent, const char* name)
    : ParamEditor(parent, name), param_(param)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    for (int i = 0; i < 2; ++i) {
        thumbs_[i] = new ThumbEditor(this, 0, nullptr);
        thumbs_[i]->setRange(param_->componentRange(unsigned(i)));
        thumbs_[i]->setValue(float(param_->getComponent(unsigned(i))), true);
        layout->addWidget(thumbs_[i]);
    }
    connect(thumbs_[0], qOverload<float>(&ThumbEditor::valueChanged), this, &Point2ParamEditor::changedX);
    connect(thumbs_[1], qOverload<float>(&ThumbEditor::valueChanged), this, &Point2ParamEditor::changedY);
    refresh();
}

Point2ParamEditor::~Point2ParamEditor() = default;

void Point2ParamEditor::refresh()
{
    for (int i = 0; i < 2; ++i)
        thumbs_[i]->setValue(float(param_->getComponent(unsigned(i))), false);
}

void Point2ParamEditor::changedX(float value)
{
    change(0, value);
}

void Point2ParamEditor::changedY(float value)
{
    change(1, value);
}

void Point2ParamEditor::change(int i, float value)
{
    double v[2];
    param_->get(v[0], v[1]);
    v[i] = double(value);
    param_->setValue(v[0], v[1]);
    emit changed();
}
