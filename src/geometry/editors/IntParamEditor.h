#pragma once

#include "geometry/editors/ParamEditor.h"

class IntParam;
class ThumbEditor;

// One integer-mode ThumbEditor over the parameter's range; what the user
// sets is stored unclamped.
class IntParamEditor : public ParamEditor
{
    Q_OBJECT

public:
    IntParamEditor(IntParam* param, QWidget* parent, const char* name);
    ~IntParamEditor() override;

    void refresh() override;

    ThumbEditor* thumbEditor() const { return thumb_; }

private slots:
    void valueChanged(int value);

private:
    IntParam* param_;
    ThumbEditor* thumb_;
};
