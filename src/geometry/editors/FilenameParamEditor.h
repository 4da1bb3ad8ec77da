#pragma once

#include "geometry/editors/ParamEditor.h"

class FilenameParam;
class QLineEdit;
class QToolButton;

// A line edit like the string editor's, and a "..." button that picks the
// file in the program's open-file chooser.
class FilenameParamEditor : public ParamEditor
{
    Q_OBJECT

public:
    FilenameParamEditor(FilenameParam* param, QWidget* parent, const char* name);
    ~FilenameParamEditor() override;

    void refresh() override;

    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* browseButton() const { return browse_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void valueChanged();
    void browseClicked();

private:
    FilenameParam* param_;
    QLineEdit* edit_;
    QToolButton* browse_;
};
