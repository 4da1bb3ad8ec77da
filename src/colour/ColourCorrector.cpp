#include "colour/ColourCorrector.h"

#include "colour/ColourLUTTypes.h"
#include "colour/GradingCurves.h"
#include "utils/KvAssert.h"

#include <cmath>
#include <vector>

namespace {

// Channel settings differ at 1e-6 or more.
bool differs(float x, float v)
{
    return std::fabs(double(x) - double(v)) >= 1e-6;
}

// Histogram settings differ only above 1e-6, compared in single precision.
bool differsAbove(float x, float v)
{
    return std::fabs(x - v) > 1e-6f;
}

// An angle in degrees brought into (-180, 180]. The remainder keeps huge
// angles from stepping 360 at a time forever.
float wrapDegrees(float degrees)
{
    double v = std::fmod(double(degrees), 360.0);
    if (v > 180.0)
        v -= 360.0;
    else if (v <= -180.0)
        v += 360.0;
    float f = float(v);
    // A hair above -180 may round onto it in single precision.
    if (f <= -180.0f)
        f += 360.0f;
    return f;
}

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

} // namespace

BezierCurve1D ColourCorrector::identityCurve()
{
    return GradingCurves::identityCurve();
}

BezierCurve1D ColourCorrector::defaultRangeCurve(int which)
{
    // Any index but low and mid is the high curve.
    const unsigned tone = which == RANGE_LOW   ? GradingCurves::TONE_LOW
                          : which == RANGE_MID ? GradingCurves::TONE_MID
                                               : GradingCurves::TONE_HIGH;
    return GradingCurves::defaultToneCurve(tone);
}

ColourCorrector::ColourCorrector()
{
    setFlags(getFlags() | INTERNAL_);
    reset();
}

ColourCorrector::ColourCorrector(const ColourCorrector& other)
    : ColourLUT3D(other)
{
    copySettings(other);
}

ColourCorrector::~ColourCorrector() = default;

void ColourCorrector::copySettings(const ColourCorrector& other)
{
    lowCurve_ = other.lowCurve_;
    midCurve_ = other.midCurve_;
    highCurve_ = other.highCurve_;
    for (unsigned c = 0; c < NUM_CHANNELS_; ++c) {
        genericEnabled_[c] = other.genericEnabled_[c];
        temperature_[c] = other.temperature_[c];
        magentaGreen_[c] = other.magentaGreen_[c];
        contrast_[c] = other.contrast_[c];
        brightness_[c] = other.brightness_[c];
        saturation_[c] = other.saturation_[c];
        gamma_[c] = other.gamma_[c];
        matrixEnabled_[c] = other.matrixEnabled_[c];
        for (int i = 0; i < 9; ++i)
            matrix_[c][i] = other.matrix_[c][i];
        tintEnabled_[c] = other.tintEnabled_[c];
        rotateHue_[c] = other.rotateHue_[c];
        tintHue_[c] = other.tintHue_[c];
        tintLevel_[c] = other.tintLevel_[c];
        curveEnabled_[c] = other.curveEnabled_[c];
        lumCurve_[c] = other.lumCurve_[c];
        redCurve_[c] = other.redCurve_[c];
        greenCurve_[c] = other.greenCurve_[c];
        blueCurve_[c] = other.blueCurve_[c];
    }
    swapComponentEnabled_ = other.swapComponentEnabled_;
    swapRed_ = other.swapRed_;
    swapGreen_ = other.swapGreen_;
    swapBlue_ = other.swapBlue_;
    swapSumMode_ = other.swapSumMode_;
    histogramEnabled_ = other.histogramEnabled_;
    for (unsigned h = 0; h < NUM_HIST_; ++h) {
        histInputMin_[h] = other.histInputMin_[h];
        histInputMax_[h] = other.histInputMax_[h];
        histOutputMin_[h] = other.histOutputMin_[h];
        histOutputMax_[h] = other.histOutputMax_[h];
    }
    genericActive_ = other.genericActive_;
    matrixActive_ = other.matrixActive_;
    tintActive_ = other.tintActive_;
    curveActive_ = other.curveActive_;
    swapActive_ = other.swapActive_;
    histogramActive_ = other.histogramActive_;
    updateSwapMatrix();
    updateHistogramMaps();
}

ColourLUT& ColourCorrector::operator=(const ColourLUT& other)
{
    checkSameType(other, "ColourCorrector::operator =");
    if (this == &other)
        return *this;
    if (const auto* o = dynamic_cast<const ColourCorrector*>(&other))
        copySettings(*o);
    ColourLUT3D::operator=(other);
    return *this;
}

ColourCorrector& ColourCorrector::operator=(const ColourCorrector& other)
{
    operator=(static_cast<const ColourLUT&>(other));
    return *this;
}

bool ColourCorrector::copyFrom(const ColourLUT& other)
{
    return copyFromSameType(other);
}

ColourCorrector* ColourCorrector::clone() const
{
    return new ColourCorrector(*this);
}

bool ColourCorrector::operator==(const ColourLUT& other) const
{
    if (this == &other)
        return true;
    if (type() != other.type())
        return false;
    const auto* o = dynamic_cast<const ColourCorrector*>(&other);
    if (!o)
        return false;
    if (lowCurve_ != o->lowCurve_ || midCurve_ != o->midCurve_ || highCurve_ != o->highCurve_)
        return false;
    for (unsigned c = 0; c < NUM_CHANNELS_; ++c) {
        if (genericEnabled_[c] != o->genericEnabled_[c] || matrixEnabled_[c] != o->matrixEnabled_[c]
            || tintEnabled_[c] != o->tintEnabled_[c] || curveEnabled_[c] != o->curveEnabled_[c])
            return false;
        if (differs(temperature_[c], o->temperature_[c]) || differs(magentaGreen_[c], o->magentaGreen_[c])
            || differs(contrast_[c], o->contrast_[c]) || differs(brightness_[c], o->brightness_[c])
            || differs(saturation_[c], o->saturation_[c]) || differs(gamma_[c], o->gamma_[c]))
            return false;
        for (int i = 0; i < 9; ++i)
            if (differs(matrix_[c][i], o->matrix_[c][i]))
                return false;
        if (differs(rotateHue_[c], o->rotateHue_[c]) || differs(tintHue_[c], o->tintHue_[c])
            || differs(tintLevel_[c], o->tintLevel_[c]))
            return false;
        if (lumCurve_[c] != o->lumCurve_[c] || redCurve_[c] != o->redCurve_[c]
            || greenCurve_[c] != o->greenCurve_[c] || blueCurve_[c] != o->blueCurve_[c])
            return false;
    }
    if (swapComponentEnabled_ != o->swapComponentEnabled_ || histogramEnabled_ != o->histogramEnabled_
        || swapRed_ != o->swapRed_ || swapGreen_ != o->swapGreen_ || swapBlue_ != o->swapBlue_
        || swapSumMode_ != o->swapSumMode_)
        return false;
    for (unsigned h = 0; h < NUM_HIST_; ++h)
        if (differsAbove(histInputMin_[h], o->histInputMin_[h]) || differsAbove(histInputMax_[h], o->histInputMax_[h])
            || differsAbove(histOutputMin_[h], o->histOutputMin_[h])
            || differsAbove(histOutputMax_[h], o->histOutputMax_[h]))
            return false;
    return true;
}

std::string ColourCorrector::type() const
{
    return ColourLUTTypes::COLOUR_CORRECTOR;
}

std::string ColourCorrector::getDescription() const
{
    return "Colour Corrector";
}

bool ColourCorrector::hasEffect() const
{
    return genericActive_ || matrixActive_ || tintActive_ || curveActive_ || swapActive_ || histogramActive_;
}

void ColourCorrector::reset()
{
    lowCurve_ = defaultRangeCurve(RANGE_LOW);
    midCurve_ = defaultRangeCurve(RANGE_MID);
    highCurve_ = defaultRangeCurve(RANGE_HIGH);
    const BezierCurve1D identity = identityCurve();
    for (unsigned c = 0; c < NUM_CHANNELS_; ++c) {
        genericEnabled_[c] = matrixEnabled_[c] = tintEnabled_[c] = curveEnabled_[c] = true;
        temperature_[c] = magentaGreen_[c] = contrast_[c] = brightness_[c] = 0.0f;
        saturation_[c] = gamma_[c] = 1.0f;
        for (int i = 0; i < 9; ++i)
            matrix_[c][i] = kIdentity[i];
        rotateHue_[c] = tintHue_[c] = tintLevel_[c] = 0.0f;
        lumCurve_[c] = redCurve_[c] = greenCurve_[c] = blueCurve_[c] = identity;
    }
    swapComponentEnabled_ = true;
    swapRed_ = SOURCE_RED;
    swapGreen_ = SOURCE_GREEN;
    swapBlue_ = SOURCE_BLUE;
    swapSumMode_ = 0;
    histogramEnabled_ = true;
    for (unsigned h = 0; h < NUM_HIST_; ++h) {
        histInputMin_[h] = histOutputMin_[h] = 0.0f;
        histInputMax_[h] = histOutputMax_[h] = 1.0f;
    }
    updateSwapMatrix();
    updateHistogramMaps();
    genericActive_ = matrixActive_ = tintActive_ = curveActive_ = swapActive_ = histogramActive_ = false;
    markTablesStale();
}

bool ColourCorrector::isGenericActive() const
{
    for (unsigned c = 0; c < NUM_CHANNELS_; ++c)
        if (genericEnabled_[c]
            && (differs(temperature_[c], 0.0f) || differs(magentaGreen_[c], 0.0f) || differs(contrast_[c], 0.0f)
                || differs(brightness_[c], 0.0f) || differs(saturation_[c], 1.0f) || differs(gamma_[c], 1.0f)))
            return true;
    return false;
}

bool ColourCorrector::isMatrixActive() const
{
    for (unsigned c = 0; c < NUM_CHANNELS_; ++c) {
        if (!matrixEnabled_[c])
            continue;
        for (int i = 0; i < 9; ++i)
            if (differs(matrix_[c][i], kIdentity[i]))
                return true;
    }
    return false;
}

bool ColourCorrector::isTintActive() const
{
    for (unsigned c = 0; c < NUM_CHANNELS_; ++c)
        if (tintEnabled_[c] && (differs(rotateHue_[c], 0.0f) || differs(tintLevel_[c], 0.0f)))
            return true;
    return false;
}

bool ColourCorrector::isCurveActive() const
{
    for (unsigned c = 0; c < NUM_CHANNELS_; ++c)
        if (curveEnabled_[c]
            && (!isIdentityCurve(lumCurve_[c]) || !isIdentityCurve(redCurve_[c]) || !isIdentityCurve(greenCurve_[c])
                || !isIdentityCurve(blueCurve_[c])))
            return true;
    return false;
}

bool ColourCorrector::isSwapActive() const
{
    return swapComponentEnabled_ && (swapRed_ != SOURCE_RED || swapGreen_ != SOURCE_GREEN || swapBlue_ != SOURCE_BLUE);
}

bool ColourCorrector::isHistogramActive() const
{
    if (!histogramEnabled_)
        return false;
    for (unsigned h = 0; h < NUM_HIST_; ++h)
        if (differsAbove(histInputMin_[h], 0.0f) || differsAbove(histInputMax_[h], 1.0f)
            || differsAbove(histOutputMin_[h], 0.0f) || differsAbove(histOutputMax_[h], 1.0f))
            return true;
    return false;
}

bool ColourCorrector::isIdentityCurve(const BezierCurve1D& curve) const
{
    return GradingCurves::isIdentityCurve(curve);
}

bool ColourCorrector::checkChannel(unsigned channel, const char* function) const
{
    if (channel < NUM_CHANNELS_)
        return true;
    kvAssertionFailed(__FILE__, __LINE__, function, "channel < NUM_CHANNELS_");
    return false;
}

bool ColourCorrector::checkHist(unsigned hist, const char* function) const
{
    if (hist < NUM_HIST_)
        return true;
    kvAssertionFailed(__FILE__, __LINE__, function, "hist < NUM_HIST_");
    return false;
}

void ColourCorrector::setChannelValue(float (&values)[NUM_CHANNELS_], unsigned channel, float value,
                                      const char* function)
{
    // A setting that is not a number would turn every colour the stage
    // touches into NaN.
    if (!checkChannel(channel, function) || !std::isfinite(value))
        return;
    values[channel] = value;
    genericActive_ = isGenericActive();
    markTablesStale();
}

void ColourCorrector::setTemperature(unsigned channel, float value)
{
    setChannelValue(temperature_, channel, value, "ColourCorrector::setTemperature");
}

void ColourCorrector::setMagentaGreen(unsigned channel, float value)
{
    setChannelValue(magentaGreen_, channel, value, "ColourCorrector::setMagentaGreen");
}

void ColourCorrector::setBrightness(unsigned channel, float value)
{
    setChannelValue(brightness_, channel, value, "ColourCorrector::setBrightness");
}

void ColourCorrector::setContrast(unsigned channel, float value)
{
    setChannelValue(contrast_, channel, value, "ColourCorrector::setContrast");
}

void ColourCorrector::setSaturation(unsigned channel, float value)
{
    setChannelValue(saturation_, channel, value, "ColourCorrector::setSaturation");
}

void ColourCorrector::setGamma(unsigned channel, float value)
{
    if (!(value > 0.0f)) {
        // Checked for the report only; the value is refused either way.
        checkChannel(channel, "ColourCorrector::setGamma");
        return;
    }
    setChannelValue(gamma_, channel, value, "ColourCorrector::setGamma");
}

void ColourCorrector::setMatrix(unsigned channel, const float* matrix)
{
    if (!checkChannel(channel, "ColourCorrector::setMatrix") || !matrix)
        return;
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(matrix[i]))
            return;
    for (int i = 0; i < 9; ++i)
        matrix_[channel][i] = matrix[i];
    matrixActive_ = isMatrixActive();
    markTablesStale();
}

void ColourCorrector::setRotateHue(unsigned channel, float degrees)
{
    if (!checkChannel(channel, "ColourCorrector::setRotateHue") || !std::isfinite(degrees))
        return;
    rotateHue_[channel] = wrapDegrees(degrees);
    tintActive_ = isTintActive();
    markTablesStale();
}

void ColourCorrector::setTintHue(unsigned channel, float degrees)
{
    if (!checkChannel(channel, "ColourCorrector::setTintHue") || !std::isfinite(degrees))
        return;
    tintHue_[channel] = wrapDegrees(degrees);
    markTablesStale();
}

void ColourCorrector::setTintLevel(unsigned channel, float level)
{
    if (!checkChannel(channel, "ColourCorrector::setTintLevel") || !std::isfinite(level))
        return;
    tintLevel_[channel] = level;
    tintActive_ = isTintActive();
    markTablesStale();
}

void ColourCorrector::setChannelCurve(BezierCurve1D (&curves)[NUM_CHANNELS_], unsigned channel,
                                      const BezierCurve1D& curve, const char* function)
{
    if (!checkChannel(channel, function))
        return;
    curves[channel] = curve;
    curveActive_ = isCurveActive();
    markTablesStale();
}

void ColourCorrector::setLumCurve(unsigned channel, const BezierCurve1D& curve)
{
    setChannelCurve(lumCurve_, channel, curve, "ColourCorrector::setLumCurve");
}

void ColourCorrector::setRedCurve(unsigned channel, const BezierCurve1D& curve)
{
    setChannelCurve(redCurve_, channel, curve, "ColourCorrector::setRedCurve");
}

void ColourCorrector::setGreenCurve(unsigned channel, const BezierCurve1D& curve)
{
    setChannelCurve(greenCurve_, channel, curve, "ColourCorrector::setGreenCurve");
}

void ColourCorrector::setBlueCurve(unsigned channel, const BezierCurve1D& curve)
{
    setChannelCurve(blueCurve_, channel, curve, "ColourCorrector::setBlueCurve");
}

void ColourCorrector::setChannelSwitch(bool (&switches)[NUM_CHANNELS_], unsigned channel, bool enabled, bool& flag,
                                       bool (ColourCorrector::*test)() const, const char* function)
{
    if (!checkChannel(channel, function) || switches[channel] == enabled)
        return;
    switches[channel] = enabled;
    flag = (this->*test)();
    markTablesStale();
}

void ColourCorrector::setGenericEnabled(unsigned channel, bool enabled)
{
    setChannelSwitch(genericEnabled_, channel, enabled, genericActive_, &ColourCorrector::isGenericActive,
                     "ColourCorrector::setGenericEnabled");
}

void ColourCorrector::setMatrixEnabled(unsigned channel, bool enabled)
{
    setChannelSwitch(matrixEnabled_, channel, enabled, matrixActive_, &ColourCorrector::isMatrixActive,
                     "ColourCorrector::setMatrixEnabled");
}

void ColourCorrector::setTintEnabled(unsigned channel, bool enabled)
{
    setChannelSwitch(tintEnabled_, channel, enabled, tintActive_, &ColourCorrector::isTintActive,
                     "ColourCorrector::setTintEnabled");
}

void ColourCorrector::setCurveEnabled(unsigned channel, bool enabled)
{
    setChannelSwitch(curveEnabled_, channel, enabled, curveActive_, &ColourCorrector::isCurveActive,
                     "ColourCorrector::setCurveEnabled");
}

void ColourCorrector::setSwapComponentEnabled(bool enabled)
{
    if (swapComponentEnabled_ == enabled)
        return;
    swapComponentEnabled_ = enabled;
    swapActive_ = isSwapActive();
    markTablesStale();
}

void ColourCorrector::setSwapSumMode(int mode)
{
    if (swapSumMode_ == mode)
        return;
    swapSumMode_ = mode;
    swapActive_ = isSwapActive();
    markTablesStale();
}

void ColourCorrector::setHistogramEnabled(bool enabled)
{
    if (histogramEnabled_ == enabled)
        return;
    histogramEnabled_ = enabled;
    histogramActive_ = isHistogramActive();
    markTablesStale();
}

void ColourCorrector::setSwapComponents(int red, int green, int blue)
{
    swapRed_ = red;
    swapGreen_ = green;
    swapBlue_ = blue;
    updateSwapMatrix();
    swapActive_ = isSwapActive();
    markTablesStale();
}

void ColourCorrector::setHistInputRange(unsigned hist, float min, float max)
{
    if (!checkHist(hist, "ColourCorrector::setHistInputRange") || !std::isfinite(min) || !std::isfinite(max))
        return;
    histInputMin_[hist] = min;
    histInputMax_[hist] = max;
    updateHistogramMaps();
    histogramActive_ = isHistogramActive();
    markTablesStale();
}

void ColourCorrector::setHistOutputRange(unsigned hist, float min, float max)
{
    if (!checkHist(hist, "ColourCorrector::setHistOutputRange") || !std::isfinite(min) || !std::isfinite(max))
        return;
    histOutputMin_[hist] = min;
    histOutputMax_[hist] = max;
    updateHistogramMaps();
    histogramActive_ = isHistogramActive();
    markTablesStale();
}

void ColourCorrector::setRangeCurve(int which, const BezierCurve1D& curve)
{
    BezierCurve1D& target = which == RANGE_LOW ? lowCurve_ : which == RANGE_MID ? midCurve_ : highCurve_;
    target = curve;
    markTablesStale();
}

const BezierCurve1D& ColourCorrector::getRangeCurve(int which) const
{
    return which == RANGE_LOW ? lowCurve_ : which == RANGE_MID ? midCurve_ : highCurve_;
}

void ColourCorrector::updateSwapMatrix()
{
    const int masks[3] = {swapRed_, swapGreen_, swapBlue_};
    for (int row = 0; row < 3; ++row) {
        double sum = 0.0;
        for (int column = 0; column < 4; ++column) {
            swapMatrix_[row][column] = (masks[row] & (1 << column)) ? 1.0f : 0.0f;
            sum += swapMatrix_[row][column];
        }
        if (swapSumMode_ == 0 && sum > 0.0)
            for (float& v : swapMatrix_[row])
                v = float(double(v) / sum);
    }
}

void ColourCorrector::updateHistogramMaps()
{
    for (unsigned h = 0; h < NUM_HIST_; ++h)
        GradingCurves::histogramMap<double>(histInputMin_[h], histInputMax_[h], histOutputMin_[h], histOutputMax_[h],
                                            histScale_[h], histOffset_[h], histIdentity_[h]);
}

void ColourCorrector::updateFlags()
{
    genericActive_ = isGenericActive();
    matrixActive_ = isMatrixActive();
    tintActive_ = isTintActive();
    curveActive_ = isCurveActive();
    swapActive_ = isSwapActive();
    histogramActive_ = isHistogramActive();
}
