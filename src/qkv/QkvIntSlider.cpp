#include "qkv/QkvIntSlider.h"

#include <climits>

namespace {

// minimum + maximum - value, kept inside the int range for extreme ranges.
int mirrored(int minimum, int maximum, int value)
{
    long long m = static_cast<long long>(minimum) + maximum - value;
    if (m < INT_MIN)
        return INT_MIN;
    if (m > INT_MAX)
        return INT_MAX;
    return static_cast<int>(m);
}

} // namespace

QkvIntSlider::QkvIntSlider(int minimum, int maximum, int pageStep, int value, Qt::Orientation orientation,
                           QWidget* parent, const char* name)
    : QkvSlider(minimum, maximum, pageStep, value, orientation, parent, name)
{
}

int QkvIntSlider::sliderValue()
{
    if (orientation() == Qt::Horizontal)
        return value();
    return mirrored(minimum(), maximum(), value());
}

void QkvIntSlider::setSlider(int n)
{
    if (orientation() == Qt::Horizontal)
        setValue(n);
    else
        setValue(mirrored(minimum(), maximum(), n));
}

void QkvIntSlider::sliderChange(SliderChange change)
{
    QkvSlider::sliderChange(change);
    emit sliderChanged(mirrored(minimum(), maximum(), value()));
}
