#include "geometry/editors/ParamEditor.h"

ParamEditor::ParamEditor(QWidget* parent, const char* name)
    : QWidget(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}

ParamEditor::~ParamEditor() = default;
