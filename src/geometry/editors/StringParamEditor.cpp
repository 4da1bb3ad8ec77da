#include "geometry/editors/StringParamEditor.h"

#include "geometry/StringParam.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>

StringParamEditor::StringParamEditor(StringParam* param, QWidget* parent, const char* name)
    : ParamEditor(parent, name), param_(param)
{
    edit_ = new QLineEdit(this);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(edit_);
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::returnPressed, this, &StringParamEditor::valueChanged);
    refresh();
}

StringParamEditor::~StringParamEditor() = default;

void StringParamEditor::refresh()
{
    edit_->setText(QString::fromStdString(param_->value()));
}

bool StringParamEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && event->type() == QEvent::FocusOut)
        valueChanged();
    return ParamEditor::eventFilter(watched, event);
}

void StringParamEditor::valueChanged()
{
    param_->setValue(edit_->text().toStdString());
    emit changed();
}
