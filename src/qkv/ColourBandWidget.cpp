#include "qkv/ColourBandWidget.h"

#include "qkv/QkvLabel.h"
#include "raster/ColourSpace.h"
#include "geometry/FalloffTable.h"
#include "utils/KvAssert.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>

#include <algorithm>
#include <cmath>

namespace {

QString channelName(const char* text)
{
    return QCoreApplication::translate("ColourBandWidget", text);
}

// The falloff table read at a distance in channel units, interpolated
// between its entries.
float falloffAt(const float* table, float distance)
{
    // A colour with an undefined channel selects nothing.
    if (std::isnan(distance))
        return 0.0f;
    const float pos = std::clamp(distance, 0.0f, 1.0f) * 255.0f;
    const float base = std::floor(pos);
    const float frac = pos - base;
    const int i0 = std::clamp(static_cast<int>(base), 0, 255);
    const int i1 = std::clamp(static_cast<int>(base) + 1, 0, 255);
    return table[i0] * (1.0f - frac) + table[i1] * frac;
}

}  // namespace

ColourBandWidget::ColourBandWidget(int colourSpace, QWidget* parent)
    : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    const int labelWidth = QFontMetrics(font()).horizontalAdvance(QStringLiteral("R")) + 4;
    for (int row = 0; row < 3; ++row) {
        labels_[row] = new QkvLabel(QStringLiteral("C%1").arg(row), this);
        labels_[row]->setFixedWidth(labelWidth);
        strips_[row] = new ColourBandStrip(this);
        grid->addWidget(labels_[row], row, 0);
        grid->addWidget(strips_[row], row, 1);
    }
    setColourSpace(colourSpace);
}

ColourBandStrip* ColourBandWidget::strip(int channel) const
{
    return channel >= 0 && channel < 3 ? strips_[channel] : nullptr;
}

QkvLabel* ColourBandWidget::label(int channel) const
{
    return channel >= 0 && channel < 3 ? labels_[channel] : nullptr;
}

void ColourBandWidget::setColourSpace(int colourSpace)
{
    static const char* const names[4][3] = {
        {QT_TRANSLATE_NOOP("ColourBandWidget", "R"), QT_TRANSLATE_NOOP("ColourBandWidget", "G"),
         QT_TRANSLATE_NOOP("ColourBandWidget", "B")},
        {QT_TRANSLATE_NOOP("ColourBandWidget", "Y"), QT_TRANSLATE_NOOP("ColourBandWidget", "U"),
         QT_TRANSLATE_NOOP("ColourBandWidget", "V")},
        {QT_TRANSLATE_NOOP("ColourBandWidget", "Y"), QT_TRANSLATE_NOOP("ColourBandWidget", "I"),
         QT_TRANSLATE_NOOP("ColourBandWidget", "Q")},
        {QT_TRANSLATE_NOOP("ColourBandWidget", "H"), QT_TRANSLATE_NOOP("ColourBandWidget", "L"),
         QT_TRANSLATE_NOOP("ColourBandWidget", "S")},
    };
    colourSpace_ = colourSpace;
    if (colourSpace < 0 || colourSpace > 3) {
        KV_ASSERT(false);
        return;
    }
    for (int row = 0; row < 3; ++row) {
        labels_[row]->setText(channelName(names[colourSpace][row]));
        strips_[row]->setColourSpace(colourSpace, row);
    }
}

void ColourBandWidget::setColours(const std::vector<ColourTriple>& colours, float radius, float softness)
{
    std::vector<ColourTriple> converted;
    if (colourSpace_ >= 0 && colourSpace_ <= 3) {
        converted.reserve(colours.size());
        for (const ColourTriple& rgb : colours) {
            ColourTriple c = rgb;
            switch (colourSpace_) {
            case 1:
                rgbToYUV(rgb[0], rgb[1], rgb[2], c[0], c[1], c[2]);
                break;
            case 2:
                rgbToYIQ(rgb[0], rgb[1], rgb[2], c[0], c[1], c[2]);
                break;
            case 3:
                rgbToHSL(rgb[0], rgb[1], rgb[2], c[0], c[1], c[2]);
                c[0] /= 360.0f;
                break;
            default:
                break;
            }
            converted.push_back(c);
        }
    }

    for (ColourBandStrip* s : strips_)
        s->setMarkers(converted);

    if (converted.empty()) {
        for (ColourBandStrip* s : strips_)
            s->setCurve(ColourBandStrip::Curve{});
        return;
    }

    float table[ColourBandStrip::curveSize];
    fillFalloffTable(ColourBandStrip::curveSize, table, radius, softness);
    for (int channel = 0; channel < 3; ++channel) {
        ColourBandStrip::Curve curve{};
        for (int i = 0; i < ColourBandStrip::curveSize; ++i) {
            const float x = static_cast<float>(i) / 255.0f;
            float best = 0.0f;
            for (const ColourTriple& c : converted)
                best = std::max(best, falloffAt(table, std::fabs(x - c[static_cast<size_t>(channel)])));
            curve[static_cast<size_t>(i)] = best;
        }
        strips_[channel]->setCurve(curve);
    }
}
