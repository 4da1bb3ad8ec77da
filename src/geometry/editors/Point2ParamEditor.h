#pragma once

#include "geometry/editors/ParamEditor.h"

class Point2Param;
class ThumbEditor;

// Two float-mode ThumbEditors, x then y, each over its component's range.
class Point2ParamEditor : public ParamEditor
{
    Q_OBJECT

public:
    Point2ParamEditor(Point2Param* param, QWidget* parent, const char* name);
    ~Point2ParamEditor() override;

    void refresh() override;

    ThumbEditor* thumbEditor(int i) const { return thumbs_[i]; }

private slots:
    void changedX(float value);
    void changedY(float value);

private:
    void change(int i, float value);

    Point2Param* param_;
    ThumbEditor* thumbs_[2];
};
