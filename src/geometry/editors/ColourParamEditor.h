#pragma once

#include "geometry/editors/ParamEditor.h"

class ColourParam;
class QkvColourSwatch;

// A colour swatch showing components 0 to 2; a colour picked in its dialog
// is stored in them. A fourth component is neither shown nor edited.
class ColourParamEditor : public ParamEditor
{
    Q_OBJECT

public:
    ColourParamEditor(ColourParam* param, QWidget* parent, const char* name);
    ~ColourParamEditor() override;

    void refresh() override;

    QkvColourSwatch* swatch() const { return swatch_; }

private slots:
    void valueChanged();

private:
    ColourParam* param_;
    QkvColourSwatch* swatch_;
};
