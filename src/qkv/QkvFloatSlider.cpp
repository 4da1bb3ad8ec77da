#include "qkv/QkvFloatSlider.h"

#include <cmath>
#include <climits>

int QkvFloatSlider::toSliderUnits(float x)
{
    // Scaled in single precision, as the value is presented.
    float scaled = x * 10000.0f;
    double n = std::floor(static_cast<double>(scaled) + 0.5);
    if (std::isnan(n))
        return 0;
    if (n <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (n >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(n);
}

QkvFloatSlider::QkvFloatSlider(float minimum, float maximum, float pageStep, float value,
                               Qt::Orientation orientation, QWidget* parent, const char* name)
    : QkvSlider(toSliderUnits(minimum), toSliderUnits(maximum), toSliderUnits(pageStep), toSliderUnits(value),
                orientation, parent, name)
{
}

float QkvFloatSlider::sliderValue()
{
    long long v = value();
    if (orientation() != Qt::Horizontal)
        v = static_cast<long long>(minimum()) + maximum() - v;
    return static_cast<float>(v) / 10000.0f;
}

void QkvFloatSlider::setSlider(float x)
{
    long long n = toSliderUnits(x);
    if (orientation() != Qt::Horizontal)
        n = static_cast<long long>(minimum()) + maximum() - n;
    // QSlider clamps to its range; this only keeps the conversion defined.
    if (n < INT_MIN)
        n = INT_MIN;
    if (n > INT_MAX)
        n = INT_MAX;
    setValue(static_cast<int>(n));
}

void QkvFloatSlider::sliderChange(SliderChange change)
{
    QkvSlider::sliderChange(change);
    emit sliderChanged(sliderValue());
}
