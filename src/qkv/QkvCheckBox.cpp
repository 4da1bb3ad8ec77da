#include "qkv/QkvCheckBox.h"

QkvCheckBox::QkvCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    setFocusPolicy(Qt::NoFocus);
}

QkvCheckBox::~QkvCheckBox() = default;
