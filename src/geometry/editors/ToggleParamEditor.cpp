#include "geometry/editors/ToggleParamEditor.h"

#include "geometry/ToggleParam.h"

#include <QCheckBox>
#include <QHBoxLayout>

ToggleParamEditor::ToggleParamEditor(ToggleParam* param, QWidget* parent, const char* name)
    : ParamEditor(parent, name), param_(param)
{
    bool on = false;
    param_->getValue(on);
    check_ = new QCheckBox(this);
    check_->setChecked(on);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(check_);
    connect(check_, &QCheckBox::toggled, this, &ToggleParamEditor::toggled);
    refresh();
}

ToggleParamEditor::~ToggleParamEditor()
{
    delete check_;
}

void ToggleParamEditor::refresh()
{
    bool on = false;
    param_->getValue(on);
    // Showing the model's state is not a user change.
    const bool blocked = check_->blockSignals(true);
    check_->setChecked(on);
    check_->blockSignals(blocked);
}

void ToggleParamEditor::toggled(bool on)
{
    param_->setValue(on);
    emit changed();
}
