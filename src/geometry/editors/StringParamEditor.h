#pragma once

#include "geometry/editors/ParamEditor.h"

class QLineEdit;
class StringParam;

// A line edit whose text is stored on every Return and every focus loss,
// changed or not.
class StringParamEditor : public ParamEditor
{
    Q_OBJECT

public:
    StringParamEditor(StringParam* param, QWidget* parent, const char* name);
    ~StringParamEditor() override;

    void refresh() override;

    QLineEdit* lineEdit() const { return edit_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void valueChanged();

private:
    StringParam* param_;
    QLineEdit* edit_;
};
