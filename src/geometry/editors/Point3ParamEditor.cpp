#include "geometry/editors/Point3ParamEditor.h"

#include "geometry/Point3Param.h"
#include "geometry/editors/ThumbEditor.h"

#include <QHBoxLayout>

Point3ParamEditor::Point3ParamEditor(Point3Param* param, QWidget* parent, const char* name)
    : ParamEditor(parent, name), param_(param)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    for (int i = 0; i < 3; ++i) {
        thumbs_[i] = new ThumbEditor(this, 0, nullptr);
        thumbs_[i]->setRange(param_->componentRange(unsigned(i)));
        thumbs_[i]->setValue(float(param_->getComponent(unsigned(i))), true);
        layout->addWidget(thumbs_[i]);
    }
    connect(thumbs_[0], qOverload<float>(&ThumbEditor::valueChanged), this, &Point3ParamEditor::changedX);
    connect(thumbs_[1], qOverload<float>(&ThumbEditor::valueChanged), this, &Point3ParamEditor::changedY);
    connect(thumbs_[2], qOverload<float>(&ThumbEditor::valueChanged), this, &Point3ParamEditor::changedZ);
    refresh();
}

Point3ParamEditor::~Point3ParamEditor() = default;

void Point3ParamEditor::refresh()
{
    for (int i = 0; i < 3; ++i)
        thumbs_[i]->setValue(float(param_->getComponent(unsigned(i))), false);
}

void Point3ParamEditor::changedX(float value)
{
    change(0, value);
}

void Point3ParamEditor::changedY(float value)
{
    change(1, value);
}

void Point3ParamEditor::changedZ(float value)
{
    change(2, value);
}

void Point3ParamEditor::change(int i, float value)
{
    double v[3];
    param_->get(v[0], v[1], v[2]);
    v[i] = double(value);
    param_->setValue(v[0], v[1], v[2]);
    emit changed();
}
