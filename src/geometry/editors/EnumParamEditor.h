#pragma once

#include "geometry/editors/ParamEditor.h"

class EnumParam;
class QComboBox;

// A read-only combo box with one entry per item of an enumeration, in
// ascending item value.
class EnumParamEditor : public ParamEditor
{
    Q_OBJECT

public:
    EnumParamEditor(EnumParam* param, QWidget* parent, const char* name);
    ~EnumParamEditor() override;

    void refresh() override;

    QComboBox* comboBox() const { return combo_; }

private slots:
    void valueChanged(const QString& text);

private:
    EnumParam* param_;
    QComboBox* combo_;
};
