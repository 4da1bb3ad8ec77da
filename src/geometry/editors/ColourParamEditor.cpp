#include "geometry/editors/ColourParamEditor.h"

#include "geometry/ColourParam.h"
#include "qkv/QkvColourSwatch.h"

#include <QHBoxLayout>

namespace {

// 0..1 components as 0..255 channels, truncated; values outside 0..1 are
// held to the channel range QColor accepts.
int channel(double value)
{
    const double scaled = value * 255.0;
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= 255.0)
        return 255;
    return int(scaled);
}

QColor shownColour(const ColourParam& param)
{
    double r = 0.0, g = 0.0, b = 0.0;
    param.getRGB(r, g, b);
    return QColor(channel(r), channel(g), channel(b), 255);
}

} // namespace

ColourParamEditor::ColourParamEditor(ColourParam* param, QWidget* parent, const char* name)
    : ParamEditor(parent, name), param_(param)
{
    swatch_ = new QkvColourSwatch(this, shownColour(*param_), true);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(swatch_);
    connect(swatch_, &QkvColourSwatch::leftClicked, this, &ColourParamEditor::valueChanged);
    refresh();
}

ColourParamEditor::~ColourParamEditor() = default;

void ColourParamEditor::refresh()
{
    swatch_->setColour(shownColour(*param_));
}

void ColourParamEditor::valueChanged()
{
    const QColor colour = swatch_->colour();
    param_->setRGB(double(float(colour.red()) / 255.0f), double(float(colour.green()) / 255.0f),
                   double(float(colour.blue()) / 255.0f));
    emit changed();
}
