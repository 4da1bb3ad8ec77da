#pragma once

#include "geometry/editors/ParamEditor.h"

class Point3Param;
class ThumbEditor;

// Three float-mode ThumbEditors, x, y then z, each over its component's
// range.
class Point3ParamEditor : public ParamEditor
{
    Q_OBJECT

public:
    Point3ParamEditor(Point3Param* param, QWidget* parent, const char* name);
    ~Point3ParamEditor() override;

    void refresh() override;

    ThumbEditor* thumbEditor(int i) const { return thumbs_[i]; }

private slots:
    void changedX(float value);
    void changedY(float value);
    void changedZ(float value);

private:
    void change(int i, float value);

    Point3Param* param_;
    ThumbEditor* thumbs_[3];
};
