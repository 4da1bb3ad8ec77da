#pragma once

#include "qkv/QkvEditSlider.h"

#include <climits>

class QIntValidator;

// An edit slider for integers. Its text is limited by an integer validator
// over minimum..maximum; minimum and maximum default to the whole int range,
// both steps to 1.
class QkvIntEditSlider : public QkvEditSlider
{
    Q_OBJECT

public:
    explicit QkvIntEditSlider(QWidget* parent = nullptr);
    QkvIntEditSlider(int minimum, int maximum, QWidget* parent = nullptr);
    explicit QkvIntEditSlider(const QString& text, QWidget* parent = nullptr);

    void smallStepUp() override;
    void smallStepDown() override;
    void largeStepUp() override;
    void largeStepDown() override;
    // The text read as a number, truncated toward zero.
    void setValueFromText(const QString& text) override;
    QString minimumText() override;
    QString maximumText() override;
    bool isFloat() override;

    // Clamps to the range and shows the value; when that changes the text,
    // emits valueChanged with the clamped value.
    virtual void setValue(int value);
    // Set the bound and the validator's; the current text is not clamped.
    virtual void setMinimum(int minimum);
    virtual void setMaximum(int maximum);
    virtual void setSmallStep(int step);
    virtual void setLargeStep(int step);
    virtual int smallStep();
    virtual int largeStep();
    // The text as a decimal int; 0 when it does not read.
    virtual int value();
    virtual int minimum();
    virtual int maximum();

signals:
    void valueChanged(int value);

protected:
    int minimum_ = INT_MIN;
    int maximum_ = INT_MAX;
    int smallStep_ = 1;
    int largeStep_ = 1;

private:
    void init();
    void stepBy(long long step);

    QIntValidator* validator_ = nullptr;
};
