#include "qkv/QkvCalculatorButton.h"

QkvCalculatorButton::QkvCalculatorButton(const QString& text, QWidget* parent)
    : QkvPushButton(text, parent)
{
    setFixedWidth(keyWidth);
    // Return in the expression field is routed to "ENT" explicitly; no key
    // may become the dialog's default button.
    setAutoDefault(false);
}

QkvCalculatorButton::~QkvCalculatorButton() = default;
