#include "colour/FilmGradingLUT.h"

#include "colour/ColourLUTTypes.h"
#include "colour/GradingCurves.h"
#include "utils/KvAssert.h"

#include <atomic>
#include <cmath>

namespace {

std::atomic<FilmGradingLUT::GradingPrefsSource> gGradingPrefsSource {nullptr};

// Settings equal within 1e-6: the channel values differ at 1e-6 or more,
// the printer and histogram values only above it.
bool sameBelow(float a, float b)
{
    return std::fabs(double(a) - double(b)) < 1e-6;
}

bool sameAtMost(float a, float b)
{
    return std::fabs(double(a) - double(b)) <= 1e-6;
}

float clampDouble(float x, double lower, double upper)
{
    if (double(x) < lower)
        return float(lower);
    if (double(x) > upper)
        return float(upper);
    return x;
}

} // namespace

void FilmGradingLUT::setGradingPrefsSource(GradingPrefsSource source)
{
    gGradingPrefsSource.store(source);
}

BezierCurve1D FilmGradingLUT::identityCurve()
{
    return GradingCurves::identityCurve();
}

BezierCurve1D FilmGradingLUT::defaultRegionCurve(unsigned region)
{
    return GradingCurves::defaultToneCurve(region);
}

FilmGradingLUT::FilmGradingLUT()
{
    setFlags(getFlags() | INTERNAL_);
    reset();
}

FilmGradingLUT::FilmGradingLUT(const FilmGradingLUT& other)
    : ColourLUT3D(other)
{
    copySettings(other);
}

FilmGradingLUT::~FilmGradingLUT() = default;

void FilmGradingLUT::copySettings(const FilmGradingLUT& other)
{
    for (int i = 0; i < 3; ++i) {
        regionCurves_[i] = other.regionCurves_[i];
        defaultRegionCurves_[i] = other.defaultRegionCurves_[i];
        lumaPivots_[i] = other.lumaPivots_[i];
        printerLights_[i] = other.printerLights_[i];
    }
    lumaRegionsEnabled_ = other.lumaRegionsEnabled_;
    for (unsigned c = 0; c < NUM_CHANNELS_; ++c) {
        genericEnabled_[c] = other.genericEnabled_[c];
        contrast_[c] = other.contrast_[c];
        pivot_[c] = other.pivot_[c];
        for (int k = 0; k < 3; ++k)
            brightness_[c][k] = other.brightness_[c][k];
        saturation_[c] = other.saturation_[c];
        tintEnabled_[c] = other.tintEnabled_[c];
        curveEnabled_[c] = other.curveEnabled_[c];
        lumCurves_[c] = other.lumCurves_[c];
        redCurves_[c] = other.redCurves_[c];
        greenCurves_[c] = other.greenCurves_[c];
        blueCurves_[c] = other.blueCurves_[c];
    }
    printerStep_ = other.printerStep_;
    printerNeutral_ = other.printerNeutral_;
    printerEnabled_ = other.printerEnabled_;
    histogramEnabled_ = other.histogramEnabled_;
    for (unsigned h = 0; h < NUM_HIST_; ++h) {
        inputMin_[h] = other.inputMin_[h];
        inputMax_[h] = other.inputMax_[h];
        outputMin_[h] = other.outputMin_[h];
        outputMax_[h] = other.outputMax_[h];
    }
    genericFlag_ = other.genericFlag_;
    curvesFlag_ = other.curvesFlag_;
    histogramFlag_ = other.histogramFlag_;
    printerFlag_ = other.printerFlag_;
    updateHistogramMaps();
}

ColourLUT& FilmGradingLUT::operator=(const ColourLUT& other)
{
    checkSameType(other, "FilmGradingLUT::operator =");
    if (this == &other)
        return *this;
    if (const auto* o = dynamic_cast<const FilmGradingLUT*>(&other))
        copySettings(*o);
    ColourLUT3D::operator=(other);
    return *this;
}

FilmGradingLUT& FilmGradingLUT::operator=(const FilmGradingLUT& other)
{
    operator=(static_cast<const ColourLUT&>(other));
    return *this;
}

bool FilmGradingLUT::copyFrom(const ColourLUT& other)
{
    return copyFromSameType(other);
}

FilmGradingLUT* FilmGradingLUT::clone() const
{
    return new FilmGradingLUT(*this);
}

bool FilmGradingLUT::operator==(const ColourLUT& other) const
{
    if (this == &other)
        return true;
    if (type() != other.type())
        return false;
    const auto* o = dynamic_cast<const FilmGradingLUT*>(&other);
    if (!o)
        return false;
    for (int i = 0; i < 3; ++i)
        if (regionCurves_[i] != o->regionCurves_[i])
            return false;
    for (unsigned c = 0; c < NUM_CHANNELS_; ++c) {
        if (genericEnabled_[c] != o->genericEnabled_[c] || tintEnabled_[c] != o->tintEnabled_[c]
            || curveEnabled_[c] != o->curveEnabled_[c])
            return false;
        if (!sameBelow(contrast_[c], o->contrast_[c]) || !sameBelow(pivot_[c], o->pivot_[c]))
            return false;
        for (int k = 0; k < 3; ++k)
            if (!sameBelow(brightness_[c][k], o->brightness_[c][k]))
                return false;
        if (!sameBelow(saturation_[c], o->saturation_[c]))
            return false;
        if (lumCurves_[c] != o->lumCurves_[c] || redCurves_[c] != o->redCurves_[c]
            || greenCurves_[c] != o->greenCurves_[c] || blueCurves_[c] != o->blueCurves_[c])
            return false;
    }
    if (lumaRegionsEnabled_ != o->lumaRegionsEnabled_ || printerEnabled_ != o->printerEnabled_)
        return false;
    if (!sameAtMost(printerStep_, o->printerStep_) || !sameAtMost(printerNeutral_, o->printerNeutral_))
        return false;
    for (int i = 0; i < 3; ++i)
        if (!sameAtMost(printerLights_[i], o->printerLights_[i]))
            return false;
    if (histogramEnabled_ != o->histogramEnabled_)
        return false;
    for (unsigned h = 0; h < NUM_HIST_; ++h)
        if (!sameAtMost(inputMin_[h], o->inputMin_[h]) || !sameAtMost(inputMax_[h], o->inputMax_[h])
            || !sameAtMost(outputMin_[h], o->outputMin_[h]) || !sameAtMost(outputMax_[h], o->outputMax_[h]))
            return false;
    return isEnabled() == o->isEnabled();
}

std::string FilmGradingLUT::type() const
{
    return ColourLUTTypes::FILM_GRADING;
}

std::string FilmGradingLUT::getDescription() const
{
    return "Film Grading";
}

bool FilmGradingLUT::hasEffect() const
{
    return genericFlag_ || curvesFlag_ || histogramFlag_ || printerFlag_;
}

void FilmGradingLUT::reset()
{
    printerStep_ = 12.0f;
    printerNeutral_ = 25.0f;
    applyGradingPrefs();
    for (unsigned r = 0; r < 3; ++r) {
        regionCurves_[2 - r] = defaultRegionCurve(r);
        defaultRegionCurves_[2 - r] = regionCurves_[2 - r];
    }
    lumaPivots_[0] = 0.0f;
    lumaPivots_[1] = 0.5f;
    lumaPivots_[2] = 1.0f;
    lumaRegionsEnabled_ = true;
    genericFlag_ = curvesFlag_ = histogramFlag_ = printerFlag_ = false;
    const BezierCurve1D identity = identityCurve();
    for (unsigned c = 0; c < NUM_CHANNELS_; ++c) {
        genericEnabled_[c] = true;
        for (int k = 0; k < 3; ++k)
            brightness_[c][k] = 0.0f;
        contrast_[c] = 0.0f;
        pivot_[c] = 0.5f;
        saturation_[c] = 1.0f;
        tintEnabled_[c] = true;
        curveEnabled_[c] = true;
        lumCurves_[c] = identity;
        redCurves_[c] = identity;
        greenCurves_[c] = identity;
        blueCurves_[c] = identity;
    }
    histogramEnabled_ = true;
    for (unsigned h = 0; h < NUM_HIST_; ++h) {
        inputMin_[h] = 0.0f;
        inputMax_[h] = 1.0f;
        outputMin_[h] = 0.0f;
        outputMax_[h] = 1.0f;
    }
    updateHistogramMaps();
    printerEnabled_ = true;
    for (float& light : printerLights_)
        light = printerNeutral_;
    markTablesStale();
}

bool FilmGradingLUT::genericHasEffect() const
{
    for (unsigned c = 0; c < NUM_CHANNELS_; ++c) {
        if (!genericEnabled_[c])
            continue;
        if (!(std::fabs(contrast_[c]) < 1e-6f) || !(std::fabs(saturation_[c] - 1.0f) < 1e-6f))
            return true;
        for (int k = 0; k < 3; ++k)
            if (!(std::fabs(brightness_[c][k]) < 1e-6f))
                return true;
    }
    return false;
}

bool FilmGradingLUT::curvesHaveEffect() const
{
    for (unsigned c = 0; c < NUM_CHANNELS_; ++c)
        if (curveEnabled_[c]
            && (!isIdentityCurve(lumCurves_[c]) || !isIdentityCurve(redCurves_[c])
                || !isIdentityCurve(greenCurves_[c]) || !isIdentityCurve(blueCurves_[c])))
            return true;
    return false;
}

bool FilmGradingLUT::histogramHasEffect() const
{
    if (!histogramEnabled_)
        return false;
    for (unsigned h = 0; h < NUM_HIST_; ++h)
        if (std::fabs(inputMin_[h]) > 1e-6f || std::fabs(inputMax_[h] - 1.0f) > 1e-6f
            || std::fabs(outputMin_[h]) > 1e-6f || std::fabs(outputMax_[h] - 1.0f) > 1e-6f)
            return true;
    return false;
}

bool FilmGradingLUT::printerHasEffect() const
{
    if (!printerEnabled_)
        return false;
    for (float light : printerLights_)
        if (std::fabs(light - printerNeutral_) > 1e-6f)
            return true;
    return false;
}

bool FilmGradingLUT::isIdentityCurve(const BezierCurve1D& curve) const
{
    return GradingCurves::isIdentityCurve(curve);
}

bool FilmGradingLUT::checkChannel(unsigned channel, const char* function) const
{
    if (channel < NUM_CHANNELS_)
        return true;
    kvAssertionFailed(__FILE__, __LINE__, function, "channel < NUM_CHANNELS_");
    return false;
}

bool FilmGradingLUT::checkHist(unsigned hist, const char* function) const
{
    if (hist < NUM_HIST_)
        return true;
    kvAssertionFailed(__FILE__, __LINE__, function, "hist < NUM_HIST_");
    return false;
}

bool FilmGradingLUT::checkRegion(unsigned region, const char* function) const
{
    if (region < 3)
        return true;
    kvAssertionFailed(__FILE__, __LINE__, function, "region < 3");
    return false;
}

void FilmGradingLUT::setBrightness(unsigned channel, unsigned colour, float value)
{
    if (!checkChannel(channel, "FilmGradingLUT::setBrightness"))
        return;
    if (colour >= 3) {
        kvAssertionFailed(__FILE__, __LINE__, "FilmGradingLUT::setBrightness", "colour < 3");
        return;
    }
    brightness_[channel][colour] = value;
    genericFlag_ = genericHasEffect();
    markTablesStale();
}

void FilmGradingLUT::setContrast(unsigned channel, float value)
{
    if (!checkChannel(channel, "FilmGradingLUT::setContrast"))
        return;
    contrast_[channel] = value;
    genericFlag_ = genericHasEffect();
    markTablesStale();
}

void FilmGradingLUT::setContrastPivot(unsigned channel, float value)
{
    if (!checkChannel(channel, "FilmGradingLUT::setContrastPivot"))
        return;
    pivot_[channel] = value;
    genericFlag_ = genericHasEffect();
    markTablesStale();
}

void FilmGradingLUT::setSaturation(unsigned channel, float value)
{
    if (!checkChannel(channel, "FilmGradingLUT::setSaturation"))
        return;
    saturation_[channel] = value;
    genericFlag_ = genericHasEffect();
    markTablesStale();
}

void FilmGradingLUT::setGenericEnabled(unsigned channel, bool enabled)
{
    if (!checkChannel(channel, "FilmGradingLUT::setGenericEnabled") || genericEnabled_[channel] == enabled)
        return;
    genericEnabled_[channel] = enabled;
    genericFlag_ = genericHasEffect();
    markTablesStale();
}

void FilmGradingLUT::setTintEnabled(unsigned channel, bool enabled)
{
    if (!checkChannel(channel, "FilmGradingLUT::setTintEnabled") || tintEnabled_[channel] == enabled)
        return;
    tintEnabled_[channel] = enabled;
    markTablesStale();
}

void FilmGradingLUT::setCurveEnabled(unsigned channel, bool enabled)
{
    if (!checkChannel(channel, "FilmGradingLUT::setCurveEnabled") || curveEnabled_[channel] == enabled)
        return;
    curveEnabled_[channel] = enabled;
    curvesFlag_ = curvesHaveEffect();
    markTablesStale();
}

void FilmGradingLUT::setChannelCurve(BezierCurve1D (&curves)[NUM_CHANNELS_], unsigned channel,
                                     const BezierCurve1D& curve, const char* function)
{
    if (!checkChannel(channel, function))
        return;
    curves[channel] = curve;
    curvesFlag_ = curvesHaveEffect();
    markTablesStale();
}

void FilmGradingLUT::setLumCurve(unsigned channel, const BezierCurve1D& curve)
{
    setChannelCurve(lumCurves_, channel, curve, "FilmGradingLUT::setLumCurve");
}

void FilmGradingLUT::setRedCurve(unsigned channel, const BezierCurve1D& curve)
{
    setChannelCurve(redCurves_, channel, curve, "FilmGradingLUT::setRedCurve");
}

void FilmGradingLUT::setGreenCurve(unsigned channel, const BezierCurve1D& curve)
{
    setChannelCurve(greenCurves_, channel, curve, "FilmGradingLUT::setGreenCurve");
}

void FilmGradingLUT::setBlueCurve(unsigned channel, const BezierCurve1D& curve)
{
    setChannelCurve(blueCurves_, channel, curve, "FilmGradingLUT::setBlueCurve");
}

void FilmGradingLUT::setHistInputRange(unsigned hist, float min, float max)
{
    if (!checkHist(hist, "FilmGradingLUT::setHistInputRange"))
        return;
    inputMin_[hist] = min;
    inputMax_[hist] = max;
    updateHistogramMaps();
    histogramFlag_ = histogramHasEffect();
    markTablesStale();
}

void FilmGradingLUT::setHistOutputRange(unsigned hist, float min, float max)
{
    if (!checkHist(hist, "FilmGradingLUT::setHistOutputRange"))
        return;
    outputMin_[hist] = min;
    outputMax_[hist] = max;
    updateHistogramMaps();
    histogramFlag_ = histogramHasEffect();
    markTablesStale();
}

void FilmGradingLUT::setHistogramEnabled(bool enabled)
{
    if (histogramEnabled_ == enabled)
        return;
    histogramEnabled_ = enabled;
    histogramFlag_ = histogramHasEffect();
    markTablesStale();
}

void FilmGradingLUT::setPrinterEnabled(bool enabled)
{
    if (printerEnabled_ == enabled)
        return;
    printerEnabled_ = enabled;
    printerFlag_ = printerHasEffect();
    markTablesStale();
}

void FilmGradingLUT::setPrinterStep(float step)
{
    const float s = clampDouble(step, 1.0, 25.0);
    // A NaN step would turn every light into NaN; it is no step at all.
    if (std::isnan(s))
        return;
    for (float& light : printerLights_)
        light = (light - printerNeutral_) * printerStep_ / s + printerNeutral_;
    printerStep_ = s;
    printerFlag_ = printerHasEffect();
    markTablesStale();
}

void FilmGradingLUT::setPrinterNeutral(float neutral)
{
    const float n = clampDouble(neutral, 10.0, 40.0);
    if (std::isnan(n))
        return;
    for (float& light : printerLights_)
        light = light - printerNeutral_ + n;
    printerNeutral_ = n;
    printerFlag_ = printerHasEffect();
    markTablesStale();
}

void FilmGradingLUT::setPrinterLight(int colour, float light)
{
    const double lower = double(printerNeutral_) - 25.0;
    const double upper = double(printerNeutral_) + 25.0;
    if (std::isnan(light))
        return;
    printerLights_[colour] = clampDouble(light, double(float(lower)), double(float(upper)));
    printerFlag_ = printerHasEffect();
    markTablesStale();
}

void FilmGradingLUT::setPrinterRed(float light)
{
    setPrinterLight(0, light);
}

void FilmGradingLUT::setPrinterGreen(float light)
{
    setPrinterLight(1, light);
}

void FilmGradingLUT::setPrinterBlue(float light)
{
    setPrinterLight(2, light);
}

void FilmGradingLUT::setLumaRegionsEnabled(bool enabled)
{
    if (lumaRegionsEnabled_ == enabled)
        return;
    lumaRegionsEnabled_ = enabled;
    markTablesStale();
}

const BezierCurve1D& FilmGradingLUT::getRegionCurve(unsigned region) const
{
    if (!checkRegion(region, "FilmGradingLUT::getRegionCurve"))
        region = REGION_HIGH;
    return regionCurves_[2 - region];
}

const BezierCurve1D& FilmGradingLUT::getDefaultRegionCurve(unsigned region) const
{
    return defaultRegionCurves_[2 - (region < 3 ? region : 0)];
}

void FilmGradingLUT::setRegionCurve(unsigned region, const BezierCurve1D& curve)
{
    if (!checkRegion(region, "FilmGradingLUT::setRegionCurve"))
        return;
    regionCurves_[2 - region] = curve;
    markTablesStale();
}

float FilmGradingLUT::getLumaPivot(unsigned region) const
{
    if (!checkRegion(region, "FilmGradingLUT::getLumaPivot"))
        region = REGION_HIGH;
    return lumaPivots_[2 - region];
}

void FilmGradingLUT::setLumaPivot(unsigned region, float x)
{
    if (!checkRegion(region, "FilmGradingLUT::setLumaPivot") || !std::isfinite(x))
        return;
    const unsigned slot = 2 - region;
    BezierCurve1D& curve = regionCurves_[slot];
    float old = lumaPivots_[slot];

    auto scaleFor = [region, x](float from) -> float {
        switch (region) {
        case REGION_LOW:
            return float((1.0 - double(x)) / (1.0 - double(from)));
        case REGION_MID:
            return float((1.0 - std::fabs(0.5 - double(x))) / (1.0 - std::fabs(0.5 - double(from))));
        default:
            return x / from;
        }
    };
    float s = scaleFor(old);
    if (!std::isfinite(s)) {
        // The curve was squeezed onto its fixed end (a low pivot of 1, a high
        // pivot of 0) or the pivot is not a number: no stretch can bring it
        // back, so the move starts again from the default curve and pivot.
        static constexpr float kDefaultPivots[3] = {0.0f, 0.5f, 1.0f};
        curve = defaultRegionCurves_[slot];
        old = kDefaultPivots[slot];
        s = scaleFor(old);
    }

    std::vector<BezierCurve::Point>& points = curve.points();
    const size_t n = points.size();
    for (size_t k = 0; k < n; ++k) {
        BezierCurve::Point& p = points[k];
        p.inHandle_ = Point2(p.inHandle_.x * s, p.inHandle_.y * s);
        p.outHandle_ = Point2(p.outHandle_.x * s, p.outHandle_.y * s);
        bool moves = false;
        switch (region) {
        case REGION_LOW:
            moves = k + 1 < n;
            break;
        case REGION_MID:
            moves = k > 0 && k + 1 < n;
            break;
        default:
            moves = k > 0;
            break;
        }
        if (moves) {
            const float d = float(p.anchor_.x - double(old));
            p.anchor_.x = double(d * s + x);
        }
    }
    lumaPivots_[slot] = x;
    markTablesStale();
}

void FilmGradingLUT::applyGradingPrefs()
{
    const GradingPrefsSource source = gGradingPrefsSource.load();
    float step = 0.0f;
    int neutral = 0;
    if (!source || !source(step, neutral))
        return;
    setPrinterNeutral(float(neutral));
    setPrinterStep(step);
}

float FilmGradingLUT::regionWeight(unsigned channel, float value) const
{
    if (channel == MASTER)
        return 1.0f;
    if (channel >= NUM_CHANNELS_)
        return 0.0f;
    float weight = 0.0f;
    // A curve without keys gives no value: such a region takes no part.
    if (!curveValue(weightCurve(channel), value, weight))
        return 0.0f;
    return weight;
}

bool FilmGradingLUT::curveValue(const BezierCurve1D& curve, float x, float& value)
{
    return GradingCurves::valueAt(curve, x, value);
}

const BezierCurve1D& FilmGradingLUT::weightCurve(unsigned channel) const
{
    const unsigned slot = channel - 1;
    return lumaRegionsEnabled_ ? regionCurves_[slot] : defaultRegionCurves_[slot];
}

void FilmGradingLUT::updateHistogramMaps()
{
    for (unsigned h = 0; h < NUM_HIST_; ++h)
        GradingCurves::histogramMap<float>(inputMin_[h], inputMax_[h], outputMin_[h], outputMax_[h], histScale_[h],
                                           histOffset_[h], histIdentity_[h]);
}

void FilmGradingLUT::updateFlags()
{
    genericFlag_ = genericHasEffect();
    curvesFlag_ = curvesHaveEffect();
    histogramFlag_ = histogramHasEffect();
    printerFlag_ = printerHasEffect();
}
