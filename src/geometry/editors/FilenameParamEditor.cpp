#include "geometry/editors/FilenameParamEditor.h"

#include "geometry/FilenameParam.h"
#include "qkv/QkvFileDialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

FilenameParamEditor::FilenameParamEditor(FilenameParam* param, QWidget* parent, const char* name)
    : ParamEditor(parent, name), param_(param)
{
    edit_ = new QLineEdit(this);
    browse_ = new QToolButton(this);
    browse_->setText(tr("..."));
    browse_->setToolTip(tr("..."));
    browse_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(edit_);
    layout->addWidget(browse_);
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::returnPressed, this, &FilenameParamEditor::valueChanged);
    connect(browse_, &QToolButton::clicked, this, &FilenameParamEditor::browseClicked);
    refresh();
}

FilenameParamEditor::~FilenameParamEditor() = default;

void FilenameParamEditor::refresh()
{
    edit_->setText(QString::fromStdString(param_->value()));
}

bool FilenameParamEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && event->type() == QEvent::FocusOut)
        valueChanged();
    return ParamEditor::eventFilter(watched, event);
}

void FilenameParamEditor::valueChanged()
{
    param_->setValue(edit_->text().toStdString());
    emit changed();
}

void FilenameParamEditor::browseClicked()
{
    const QString chosen = QkvFileDialog::getOpenFileName(this, tr("Select file"), QString(), QString(), nullptr,
                                                          QFileDialog::Options());
    if (chosen.isEmpty())
        return;
    const std::string name = chosen.toStdString();
    if (name == param_->value())
        return;
    param_->setValue(name);
    edit_->setText(chosen);
    emit changed();
}
