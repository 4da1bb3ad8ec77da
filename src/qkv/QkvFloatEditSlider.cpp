#include "qkv/QkvFloatEditSlider.h"

#include <QDoubleValidator>
#include <QLocale>

#include <cmath>

QkvFloatEditSlider::QkvFloatEditSlider(QWidget* parent)
    : QkvEditSlider(parent)
{
    init();
}

QkvFloatEditSlider::QkvFloatEditSlider(float minimum, float maximum, QWidget* parent)
    : QkvEditSlider(parent), minimum_(minimum), maximum_(maximum)
{
    init();
}

void QkvFloatEditSlider::init()
{
    validator_ = new QDoubleValidator(this);
    // Numbers are shown and read with a full stop whatever the user's
    // locale; a German locale would otherwise let "2,5" in, which value()
    // reads as 0.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    validator_->setLocale(c);
    setValidator(validator_);
}

void QkvFloatEditSlider::setPrecision(int precision)
{
    if (precision == precision_)
        return;
    precision_ = precision;
    setValue(value());
}

void QkvFloatEditSlider::setValue(float v)
{
    if (std::isnan(v))
        return;
    if (v < minimum_)
        v = minimum_;
    if (v > maximum_)
        v = maximum_;
    if (std::fabs(v) < 0.000001f)
        v = 0.0f;
    const int decimals = precision_ == -1 ? 6 : precision_;
    const QString formatted = QString("%1").arg(static_cast<double>(v), 0, 'f', decimals);
    if (formatted == text())
        return;
    setText(formatted);
    repaint();
    emit valueChanged(v);
}

void QkvFloatEditSlider::setSmallStep(float step)
{
    smallStep_ = step;
}

void QkvFloatEditSlider::setLargeStep(float step)
{
    largeStep_ = step;
}

void QkvFloatEditSlider::setMinimum(float minimum)
{
    minimum_ = minimum;
}

void QkvFloatEditSlider::setMaximum(float maximum)
{
    maximum_ = maximum;
}

float QkvFloatEditSlider::smallStep()
{
    return smallStep_;
}

float QkvFloatEditSlider::largeStep()
{
    return largeStep_;
}

float QkvFloatEditSlider::value()
{
    return text().toFloat(); // 0 when it does not read
}

float QkvFloatEditSlider::minimum()
{
    return minimum_;
}

float QkvFloatEditSlider::maximum()
{
    return maximum_;
}

void QkvFloatEditSlider::setValueFromText(const QString& text)
{
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok)
        return;
    setValue(static_cast<float>(d));
}

QString QkvFloatEditSlider::minimumText()
{
    if (minimum_ == std::numeric_limits<float>::lowest())
        return QString();
    return QString("%1").arg(static_cast<double>(minimum_), 0, 'g', 6);
}

QString QkvFloatEditSlider::maximumText()
{
    if (maximum_ == std::numeric_limits<float>::max())
        return QString();
    return QString("%1").arg(static_cast<double>(maximum_), 0, 'g', 6);
}

bool QkvFloatEditSlider::isFloat()
{
    return true;
}

void QkvFloatEditSlider::smallStepUp()
{
    setValue(value() + smallStep_);
}

void QkvFloatEditSlider::smallStepDown()
{
    setValue(value() - smallStep_);
}

void QkvFloatEditSlider::largeStepUp()
{
    setValue(value() + largeStep_);
}

void QkvFloatEditSlider::largeStepDown()
{
    setValue(value() - largeStep_);
}
