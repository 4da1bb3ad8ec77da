#pragma once

#include "qkv/QkvPushButton.h"

// One key of the calculator's keypad: a push button of fixed width.
class QkvCalculatorButton : public QkvPushButton
{
public:
    explicit QkvCalculatorButton(const QString& text, QWidget* parent = nullptr);
    ~QkvCalculatorButton() override;

    static constexpr int keyWidth = 38;
};
