#include "geometry/editors/ThumbEditor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QToolButton>

#include <climits>
#include <cmath>

namespace {

// value x 1000 as a slider position, held to the int range.
int sliderPosition(double value)
{
    const double scaled = std::floor(value * 1000.0 + 0.5);
    if (std::isnan(scaled))
        return 0;
    if (scaled <= double(INT_MIN))
        return INT_MIN;
    if (scaled >= double(INT_MAX))
        return INT_MAX;
    return int(scaled);
}

// The nearest int, held to the int range.
int nearestInt(float value)
{
    const double rounded = std::floor(double(value) + 0.5);
    if (std::isnan(rounded))
        return 0;
    if (rounded <= double(INT_MIN))
        return INT_MIN;
    if (rounded >= double(INT_MAX))
        return INT_MAX;
    return int(rounded);
}

} // namespace

ThumbEditor::ThumbEditor(QWidget* parent, int mode, const char* name)
    : QWidget(parent), mode_(mode)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    edit_ = new QLineEdit(this);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, 1000);
    reset_ = new QToolButton(this);
    reset_->setText("<");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
    layout->addWidget(slider_, 1);
    layout->addWidget(reset_);

    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::returnPressed, this, &ThumbEditor::textEntered);
    connect(slider_, &QSlider::valueChanged, this, &ThumbEditor::sliderChanged);
    connect(reset_, &QToolButton::clicked, this, &ThumbEditor::resetPressed);
    display(value_);
}

ThumbEditor::~ThumbEditor() = default;

void ThumbEditor::setRange(const ParamRange& range)
{
    value_ = float(range.clamp(double(value_), range.flags));
    updating_ = true;
    slider_->setRange(sliderPosition(range.min), sliderPosition(range.max));
    updating_ = false;
    display(value_);
}

void ThumbEditor::setValue(float value, bool asReset)
{
    const float lo = float(slider_->minimum()) / 1000.0f;
    const float hi = float(slider_->maximum()) / 1000.0f;
    if (value < lo)
        value = lo;
    if (value > hi)
        value = hi;
    value_ = value;
    if (asReset)
        resetValue_ = value;
    display(value_);
}

bool ThumbEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && event->type() == QEvent::FocusOut)
        textEntered();
    return QWidget::eventFilter(watched, event);
}

void ThumbEditor::textEntered()
{
    bool ok = false;
    const double typed = QLocale::c().toDouble(edit_->text().trimmed(), &ok);
    if (!ok || !std::isfinite(typed)) {
        display(value_);
        return;
    }
    value_ = mode_ == 1 ? float(std::floor(typed + 0.5)) : float(typed);
    display(value_);
    emitValue();
}

void ThumbEditor::sliderChanged(int position)
{
    if (updating_)
        return;
    value_ = float(position) / 1000.0f;
    if (mode_ == 1)
        value_ = std::floor(value_ + 0.5f);
    edit_->setText(text(value_));
    emitValue();
}

void ThumbEditor::resetPressed()
{
    value_ = resetValue_;
    display(value_);
    emitValue();
}

void ThumbEditor::display(float value)
{
    updating_ = true;
    edit_->setText(text(value));
    slider_->setValue(sliderPosition(double(value)));
    updating_ = false;
}

void ThumbEditor::emitValue()
{
    if (mode_ == 1)
        emit valueChanged(nearestInt(value_));
    else
        emit valueChanged(value_);
}

QString ThumbEditor::text(float value) const
{
    if (mode_ == 1)
        return QString::number(nearestInt(value));
    return QString::number(double(value), 'g', 6);
}
