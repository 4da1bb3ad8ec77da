#pragma once

#include "qkv/QkvEditSlider.h"

#include <limits>

class QDoubleValidator;

// An edit slider for single-precision floats, shown in fixed notation with
// precision_ decimals (6 when -1). The range is kept here, not in the
// validator: typed values are clamped when they are committed.
class QkvFloatEditSlider : public QkvEditSlider
{
    Q_OBJECT

public:
    explicit QkvFloatEditSlider(QWidget* parent = nullptr);
    QkvFloatEditSlider(float minimum, float maximum, QWidget* parent = nullptr);

    void smallStepUp() override;
    void smallStepDown() override;
    void largeStepUp() override;
    void largeStepDown() override;
    void setValueFromText(const QString& text) override;
    // Empty for the lowest (highest) finite float, else 6 significant digits.
    QString minimumText() override;
    QString maximumText() override;
    bool isFloat() override;

    // Shows the current value again with the new number of decimals.
    virtual void setPrecision(int precision);
    // Clamps to the range (magnitudes below 0.000001 become 0) and shows the
    // value; when that changes the text, emits valueChanged with it.
    virtual void setValue(float value);
    virtual void setSmallStep(float step);
    virtual void setLargeStep(float step);
    virtual void setMinimum(float minimum);
    virtual void setMaximum(float maximum);
    virtual float smallStep();
    virtual float largeStep();
    // The text as a float; 0 when it does not read.
    virtual float value();
    virtual float minimum();
    virtual float maximum();

signals:
    void valueChanged(float value);

protected:
    int precision_ = -1;
    float minimum_ = std::numeric_limits<float>::lowest();
    float maximum_ = std::numeric_limits<float>::max();
    float smallStep_ = 0.1f;
    float largeStep_ = 0.1f;

private:
    void init();

    QDoubleValidator* validator_ = nullptr;
};
