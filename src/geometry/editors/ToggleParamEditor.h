#pragma once

#include "geometry/editors/ParamEditor.h"

class QCheckBox;
class ToggleParam;

// A check box without text, ticked when the parameter is on.
class ToggleParamEditor : public ParamEditor
{
    Q_OBJECT

public:
    ToggleParamEditor(ToggleParam* param, QWidget* parent, const char* name);
    ~ToggleParamEditor() override;

    void refresh() override;

    QCheckBox* checkBox() const { return check_; }

private slots:
    void toggled(bool on);

private:
    ToggleParam* param_;
    QCheckBox* check_;
};
