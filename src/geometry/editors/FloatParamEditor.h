#pragma once

#include "geometry/editors/ParamEditor.h"

class FloatParam;
class ThumbEditor;

// One float-mode ThumbEditor over the parameter's range; what the user sets
// is stored unclamped.
class FloatParamEditor : public ParamEditor
{
    Q_OBJECT

public:
    FloatParamEditor(FloatParam* param, QWidget* parent, const char* name);
    ~FloatParamEditor() override;

    void refresh() override;

    ThumbEditor* thumbEditor() const { return thumb_; }

private slots:
    void valueChanged(float value);

private:
    FloatParam* param_;
    ThumbEditor* thumb_;
};
