// The colour transform of the film grader: printer lights, histogram maps,
// generic controls and curves, in that order, each only while its stage flag
// is set.

#include "colour/FilmGradingLUT.h"
#include "colour/GradingCurves.h"

#include "raster/ColourSpace.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Luma weights of the saturation steps.
constexpr double kLumaR = 0.3086;
constexpr double kLumaG = 0.6094;
constexpr double kLumaB = 0.082;

// The slope of a contrast setting: 0 is 45 degrees, -1 and 1 are 15 and 75.
float contrastSlope(double contrast)
{
    return float(std::tan((contrast * 30.0 + 45.0) * kPi / 180.0));
}

// Mixes each component towards the weighted luma; sat 1 leaves the colour.
void saturate(float (&c)[3], float sat)
{
    const double k = 1.0 - double(sat);
    const float wR = float(k * kLumaR);
    const float wG = float(k * kLumaG);
    const float wB = float(k * kLumaB);
    const float r = c[0], g = c[1], b = c[2];
    c[0] = (sat + wR) * r + wG * g + wB * b;
    c[1] = wR * r + (sat + wG) * g + wB * b;
    c[2] = wR * r + wG * g + (sat + wB) * b;
}

bool saturationChanges(float sat)
{
    return std::fabs(double(sat) - 1.0) >= 1e-6;
}

// The curve's value at x; x itself where the curve gives none.
float applyCurve(const BezierCurve1D& curve, float x)
{
    if (GradingCurves::isExactlyDiagonal(curve))
        return x;
    float y = x;
    return GradingCurves::valueAt(curve, x, y) ? y : x;
}

} // namespace

void FilmGradingLUT::lookup(float& red, float& green, float& blue) const
{
    // Curve searches and the HSL conversions have no answer for a value
    // that is not a number; such input is black.
    float c[3] = {std::isfinite(red) ? red : 0.0f, std::isfinite(green) ? green : 0.0f,
                  std::isfinite(blue) ? blue : 0.0f};
    if (printerFlag_)
        applyPrinter(c);
    if (histogramFlag_)
        applyHistogram(c);
    if (genericFlag_)
        applyGeneric(c);
    if (curvesFlag_)
        applyCurves(c);
    red = c[0];
    green = c[1];
    blue = c[2];
}

void FilmGradingLUT::applyPrinter(float (&c)[3]) const
{
    if (!printerEnabled_)
        return;
    for (int k = 0; k < 3; ++k)
        c[k] = ((printerLights_[k] - printerNeutral_) * printerStep_) * 0.0009765625f + c[k];
}

void FilmGradingLUT::applyHistogram(float (&c)[3]) const
{
    if (!histIdentity_[HIST_LUMINANCE]) {
        float h = 0.0f, l = 0.0f, s = 0.0f;
        rgbToHSL(c[0], c[1], c[2], h, l, s);
        l = l * histScale_[HIST_LUMINANCE] + histOffset_[HIST_LUMINANCE];
        if (double(l) < 0.0)
            l = 0.0f;
        else if (double(l) > 1.0)
            l = 1.0f;
        hslToRGB(h, l, s, c[0], c[1], c[2]);
    }
    for (unsigned k = 0; k < 3; ++k)
        if (!histIdentity_[k])
            c[k] = histScale_[k] * c[k] + histOffset_[k];
}

void FilmGradingLUT::applyGeneric(float (&c)[3]) const
{
    if (genericEnabled_[MASTER]) {
        if (saturationChanges(saturation_[MASTER]))
            saturate(c, saturation_[MASTER]);
        const float t = contrastSlope(double(contrast_[MASTER]));
        const float pivot = pivot_[MASTER];
        for (int k = 0; k < 3; ++k)
            c[k] = (c[k] - pivot) * t + brightness_[MASTER][k] + pivot;
    }
    for (unsigned channel = LOW; channel < NUM_CHANNELS_; ++channel) {
        if (!genericEnabled_[channel])
            continue;
        const float entry[3] = {c[0], c[1], c[2]};
        const float pivot = pivot_[channel];
        for (int k = 0; k < 3; ++k) {
            const float w = regionWeight(channel, entry[k]);
            const float t = contrastSlope(double(w) * double(contrast_[channel]));
            c[k] = (entry[k] - pivot) * t + w * brightness_[channel][k] + pivot;
        }
        const float sat = saturation_[channel];
        if (saturationChanges(sat)) {
            const float luma = float(kLumaG * entry[1] + kLumaR * entry[0] + kLumaB * entry[2]);
            const float s = float(1.0 + double(regionWeight(channel, luma)) * (double(sat) - 1.0));
            saturate(c, s);
        }
    }
}

void FilmGradingLUT::applyCurves(float (&c)[3]) const
{
    if (curveEnabled_[MASTER]) {
        c[0] = applyCurve(redCurves_[MASTER], c[0]);
        c[1] = applyCurve(greenCurves_[MASTER], c[1]);
        c[2] = applyCurve(blueCurves_[MASTER], c[2]);
        float h = 0.0f, l = 0.0f, s = 0.0f;
        rgbToHSL(c[0], c[1], c[2], h, l, s);
        l = applyCurve(lumCurves_[MASTER], l);
        hslToRGB(h, l, s, c[0], c[1], c[2]);
    }
    for (unsigned channel = LOW; channel < NUM_CHANNELS_; ++channel) {
        if (!curveEnabled_[channel])
            continue;
        const BezierCurve1D* curves[3] = {&redCurves_[channel], &greenCurves_[channel], &blueCurves_[channel]};
        for (int k = 0; k < 3; ++k) {
            const float x = c[k];
            c[k] = x + regionWeight(channel, x) * (applyCurve(*curves[k], x) - x);
        }
        float h = 0.0f, l = 0.0f, s = 0.0f;
        rgbToHSL(c[0], c[1], c[2], h, l, s);
        l = l + regionWeight(channel, l) * (applyCurve(lumCurves_[channel], l) - l);
        hslToRGB(h, l, s, c[0], c[1], c[2]);
    }
}
