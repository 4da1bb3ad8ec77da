#include "qkv/QkvIntEditSlider.h"

#include <QIntValidator>
#include <QLocale>

#include <cmath>

namespace {

int clampToInt(long long v)
{
    if (v < INT_MIN)
        return INT_MIN;
    if (v > INT_MAX)
        return INT_MAX;
    return static_cast<int>(v);
}

} // namespace

QkvIntEditSlider::QkvIntEditSlider(QWidget* parent)
    : QkvEditSlider(parent)
{
    init();
}

QkvIntEditSlider::QkvIntEditSlider(int minimum, int maximum, QWidget* parent)
    : QkvEditSlider(parent), minimum_(minimum), maximum_(maximum)
{
    init();
}

QkvIntEditSlider::QkvIntEditSlider(const QString& text, QWidget* parent)
    : QkvEditSlider(parent)
{
    init();
    setText(text);
}

void QkvIntEditSlider::init()
{
    validator_ = new QIntValidator(minimum_, maximum_, this);
    // The program writes and reads plain C numbers; the user's locale would
    // let "1.000" or "1,000" through, which value() does not read.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    validator_->setLocale(c);
    setValidator(validator_);
}

void QkvIntEditSlider::setValue(int v)
{
    if (v < minimum_)
        v = minimum_;
    if (v > maximum_)
        v = maximum_;
    const QString formatted = QString::number(v);
    if (formatted == text())
        return;
    setText(formatted);
    repaint();
    emit valueChanged(v);
}

void QkvIntEditSlider::setMinimum(int minimum)
{
    minimum_ = minimum;
    validator_->setBottom(minimum);
}

void QkvIntEditSlider::setMaximum(int maximum)
{
    maximum_ = maximum;
    validator_->setTop(maximum);
}

void QkvIntEditSlider::setSmallStep(int step)
{
    smallStep_ = step;
}

void QkvIntEditSlider::setLargeStep(int step)
{
    largeStep_ = step;
}

int QkvIntEditSlider::smallStep()
{
    return smallStep_;
}

int QkvIntEditSlider::largeStep()
{
    return largeStep_;
}

int QkvIntEditSlider::value()
{
    return text().toInt(); // 0 when it does not read
}

int QkvIntEditSlider::minimum()
{
    return minimum_;
}

int QkvIntEditSlider::maximum()
{
    return maximum_;
}

void QkvIntEditSlider::setValueFromText(const QString& text)
{
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok || std::isnan(d))
        return;
    const double t = std::trunc(d);
    if (t <= static_cast<double>(INT_MIN))
        setValue(INT_MIN);
    else if (t >= static_cast<double>(INT_MAX))
        setValue(INT_MAX);
    else
        setValue(static_cast<int>(t));
}

QString QkvIntEditSlider::minimumText()
{
    return minimum_ == INT_MIN ? QString() : QString::number(minimum_);
}

QString QkvIntEditSlider::maximumText()
{
    return maximum_ == INT_MAX ? QString() : QString::number(maximum_);
}

bool QkvIntEditSlider::isFloat()
{
    return false;
}

void QkvIntEditSlider::stepBy(long long step)
{
    // In 64 bits: a step from near the ends of the int range must not wrap.
    setValue(clampToInt(static_cast<long long>(value()) + step));
}

void QkvIntEditSlider::smallStepUp()
{
    stepBy(smallStep_);
}

void QkvIntEditSlider::smallStepDown()
{
    stepBy(-static_cast<long long>(smallStep_));
}

void QkvIntEditSlider::largeStepUp()
{
    stepBy(largeStep_);
}

void QkvIntEditSlider::largeStepDown()
{
    stepBy(-static_cast<long long>(largeStep_));
}
