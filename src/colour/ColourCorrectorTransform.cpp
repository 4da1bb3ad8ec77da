// The colour transform of the corrector: swap and histogram levels, then the
// matrix, tint, generic and curve stages of the four tonal channels, each
// only while its activity flag is set.

#include "colour/ColourCorrector.h"
#include "colour/GradingCurves.h"

#include "raster/ColourSpace.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Luminance weights of the range look-up and of the saturation step.
constexpr double kLumR = 0.3086;
constexpr double kLumG = 0.6094;
constexpr double kLumB = 0.082;

// The curve's value at x; false where it gives none. The curve search finds
// x only to within 1e-4, so on a key the key's own value is taken, and on an
// exact diagonal between its keys x itself.
bool curveValue(const BezierCurve1D& curve, float x, float& value)
{
    const auto& points = curve.points();
    if (!points.empty() && double(x) >= points.front().anchor_.x && double(x) <= points.back().anchor_.x
        && GradingCurves::isExactlyDiagonal(curve)) {
        value = x;
        return true;
    }
    return GradingCurves::valueAt(curve, x, value);
}

// x itself where the curve gives no value.
float applyCurve(const BezierCurve1D& curve, float x)
{
    float y = x;
    return curveValue(curve, x, y) ? y : x;
}

// The rotation about the grey axis by an angle in degrees: cos, (1 - cos) / 3
// and sqrt(1/3) sin, in single precision.
void greyRotation(float degrees, float& c, float& k, float& q)
{
    const double radians = double(degrees) * kPi / 180.0;
    c = float(std::cos(radians));
    const float s = float(std::sin(radians));
    k = float((1.0 - double(c)) / 3.0);
    q = float(std::sqrt(1.0 / 3.0) * double(s));
}

} // namespace

void ColourCorrector::lookup(float& red, float& green, float& blue) const
{
    // The stages have no answer for a value that is not a number; such
    // input is black.
    float c[3] = {std::isfinite(red) ? red : 0.0f, std::isfinite(green) ? green : 0.0f,
                  std::isfinite(blue) ? blue : 0.0f};
    // Every channel weight of this colour uses the luminance it came in with.
    const float luminance = float(kLumR * c[0] + kLumG * c[1] + kLumB * c[2]);

    if (swapActive_)
        applySwap(c);
    if (histogramActive_)
        applyHistogram(c);
    if (matrixActive_ || tintActive_ || genericActive_ || curveActive_) {
        float weights[3] = {0.0f, 0.0f, 0.0f};
        const bool weighted = rangeWeights(luminance, weights);
        if (matrixActive_)
            runStage(&ColourCorrector::applyMatrix, c, weights, weighted);
        if (tintActive_)
            runStage(&ColourCorrector::applyTint, c, weights, weighted);
        if (genericActive_)
            runStage(&ColourCorrector::applyGeneric, c, weights, weighted);
        if (curveActive_)
            runStage(&ColourCorrector::applyCurves, c, weights, weighted);
    }
    red = c[0];
    green = c[1];
    blue = c[2];
}

bool ColourCorrector::rangeWeights(float luminance, float (&weights)[3]) const
{
    float low = 0.0f, mid = 0.0f, high = 0.0f;
    if (!curveValue(lowCurve_, luminance, low) || !curveValue(midCurve_, luminance, mid)
        || !curveValue(highCurve_, luminance, high))
        return false;
    // Edited range curves may all reach 0 at some luminance; there the
    // shares are undefined and the master result stands alone.
    const double sum = double(low) + double(mid) + double(high);
    if (!std::isfinite(sum) || sum == 0.0)
        return false;
    weights[0] = float(double(low) / sum);
    weights[1] = float(double(mid) / sum);
    weights[2] = float(double(high) / sum);
    for (float w : weights)
        if (!std::isfinite(w))
            return false;
    return true;
}

float ColourCorrector::channelWeight(int channel, float luminance) const
{
    if (channel == int(MASTER))
        return 1.0f;
    float weights[3];
    if (!rangeWeights(std::isfinite(luminance) ? luminance : 0.0f, weights))
        return 0.0f;
    if (channel == int(LOW))
        return weights[0];
    if (channel == int(HIGH))
        return weights[2];
    return weights[1];
}

void ColourCorrector::runStage(Stage stage, float (&c)[3], const float (&weights)[3], bool weighted) const
{
    (this->*stage)(MASTER, c);
    if (!weighted)
        return;
    double sum[3] = {0.0, 0.0, 0.0};
    for (unsigned channel = LOW; channel < NUM_CHANNELS_; ++channel) {
        float copy[3] = {c[0], c[1], c[2]};
        (this->*stage)(channel, copy);
        const double w = weights[channel - 1];
        for (int k = 0; k < 3; ++k)
            sum[k] += double(copy[k]) * w;
    }
    for (int k = 0; k < 3; ++k)
        c[k] = float(sum[k]);
}

void ColourCorrector::applySwap(float (&c)[3]) const
{
    const double in[4] = {c[0], c[1], c[2], 1.0};
    for (int row = 0; row < 3; ++row) {
        double v = 0.0;
        for (int column = 0; column < 4; ++column)
            v += double(swapMatrix_[row][column]) * in[column];
        c[row] = float(v);
    }
}

void ColourCorrector::applyHistogram(float (&c)[3]) const
{
    if (!histIdentity_[HIST_LUMINANCE]) {
        float h = 0.0f, l = 0.0f, s = 0.0f;
        rgbToHSL(c[0], c[1], c[2], h, l, s);
        const double mapped = double(histScale_[HIST_LUMINANCE]) * l + double(histOffset_[HIST_LUMINANCE]);
        hslToRGB(h, float(std::clamp(mapped, 0.0, 1.0)), s, c[0], c[1], c[2]);
    }
    for (unsigned k = 0; k < 3; ++k)
        if (!histIdentity_[k])
            c[k] = float(double(histScale_[k]) * c[k] + double(histOffset_[k]));
}

void ColourCorrector::applyMatrix(unsigned channel, float (&c)[3]) const
{
    if (!matrixEnabled_[channel])
        return;
    const float* m = matrix_[channel];
    const double r = c[0], g = c[1], b = c[2];
    c[0] = float(m[0] * r + m[1] * g + m[2] * b);
    c[1] = float(m[3] * r + m[4] * g + m[5] * b);
    c[2] = float(m[6] * r + m[7] * g + m[8] * b);
}

void ColourCorrector::applyTint(unsigned channel, float (&c)[3]) const
{
    if (!tintEnabled_[channel])
        return;
    if (std::fabs(rotateHue_[channel]) >= 1e-6f) {
        float cs = 0.0f, k = 0.0f, q = 0.0f;
        greyRotation(rotateHue_[channel], cs, k, q);
        const double r = c[0], g = c[1], b = c[2];
        const double d = double(cs) + k, p = double(k) + q, m = double(k) - q;
        c[0] = float(d * r + m * g + p * b);
        c[1] = float(p * r + d * g + m * b);
        c[2] = float(m * r + p * g + d * b);
    }
    if (tintLevel_[channel] > 0.0f) {
        float cs = 0.0f, k = 0.0f, q = 0.0f;
        greyRotation(tintHue_[channel], cs, k, q);
        // Pure red turned by the tint hue, and its luma.
        const double tint[3] = {double(cs) + k, double(k) + q, double(k) - q};
        const double luma = 0.299 * tint[0] + 0.587 * tint[1] + 0.114 * tint[2];
        const double u = double(tintLevel_[channel]) * 0.25;
        for (int i = 0; i < 3; ++i) {
            // Strongest at 0.5, nothing at 0 and 1.
            const double x = c[i];
            const double bell = 1.0 - 4.0 * (x - 0.5) * (x - 0.5);
            c[i] = float(x + bell * (tint[i] - luma) * u);
        }
    }
}

void ColourCorrector::applyGeneric(unsigned channel, float (&c)[3]) const
{
    if (!genericEnabled_[channel])
        return;
    const double t = temperature_[channel], m = magentaGreen_[channel];
    if (std::fabs(t) >= 1e-6 || std::fabs(m) >= 1e-6) {
        c[0] = float((1.0 - m / 3.0 - t / 2.0) * c[0]);
        c[1] = float((1.0 - 2.0 * m / 3.0) * c[1]);
        c[2] = float((1.0 - m / 3.0 + t / 2.0) * c[2]);
    }
    const float sat = saturation_[channel];
    if (std::fabs(double(sat) - 1.0) >= 1e-6) {
        const double s = sat;
        const float wr = float((1.0 - s) * kLumR), wg = float((1.0 - s) * kLumG), wb = float((1.0 - s) * kLumB);
        const double r = c[0], g = c[1], b = c[2];
        c[0] = float((s + wr) * r + wg * g + wb * b);
        c[1] = float(wr * r + (s + wg) * g + wb * b);
        c[2] = float(wr * r + wg * g + (s + wb) * b);
    }
    const double slope = float(std::tan((double(contrast_[channel]) * 30.0 + 45.0) * kPi / 180.0));
    const double brightness = brightness_[channel];
    const double gamma = gamma_[channel];
    for (float& x : c) {
        const double v = std::max((double(x) - 0.5) * slope + brightness + 0.5, 0.0);
        x = float(gamma == 1.0 ? v : std::pow(v, 1.0 / gamma));
    }
}

void ColourCorrector::applyCurves(unsigned channel, float (&c)[3]) const
{
    if (!curveEnabled_[channel])
        return;
    c[0] = applyCurve(redCurve_[channel], c[0]);
    c[1] = applyCurve(greenCurve_[channel], c[1]);
    c[2] = applyCurve(blueCurve_[channel], c[2]);
    float h = 0.0f, l = 0.0f, s = 0.0f;
    rgbToHSL(c[0], c[1], c[2], h, l, s);
    const float mapped = applyCurve(lumCurve_[channel], l);
    // An unchanged lightness keeps the colour: the trip through HSL and
    // back is not exact, and for colours outside 0..1 not even finite.
    if (mapped != l)
        hslToRGB(h, mapped, s, c[0], c[1], c[2]);
}
