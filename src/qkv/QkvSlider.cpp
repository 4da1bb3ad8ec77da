#include "qkv/QkvSlider.h"

QkvSlider::QkvSlider(Qt::Orientation orientation, QWidget* parent, const char* name)
    : QSlider(orientation, parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    if (orientation == Qt::Vertical) {
        setInvertedAppearance(true);
        setInvertedControls(true);
    }
    setFocusPolicy(Qt::NoFocus);
}

QkvSlider::QkvSlider(int minimum, int maximum, int pageStep, int value, Qt::Orientation orientation,
                     QWidget* parent, const char* name)
    : QSlider(orientation, parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setRange(minimum, maximum);
    setSingleStep(1);
    setPageStep(pageStep);
    setValue(value);
    if (orientation == Qt::Vertical) {
        setTickPosition(QSlider::TicksLeft);
        setInvertedAppearance(true);
        setInvertedControls(true);
    } else {
        setTickPosition(QSlider::TicksBelow);
    }
    // Computed in 64 bits: a range spanning most of the int range would
    // overflow the subtraction.
    setTickInterval(static_cast<int>((static_cast<long long>(maximum) - minimum) / 10));
    setFocusPolicy(Qt::NoFocus);
}
