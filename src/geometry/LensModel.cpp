#include "geometry/LensModel.h"

#include "geometry/types/FloatRectangle.h"
#include "geometry/LensMapping.h"
#include "geometry/TextNumbers.h"
#include "utils/ApplicationLog.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

const char* const modelNames[LensModel::NUM_MODELS] = {
    "Low Order",      "High Order",     "Cooke CXX 15-40mm Zoom", "Cooke S4 12mm", "Cooke S4 14mm",
    "Cooke S4 16mm",  "Cooke S4 18mm",  "Cooke S4 21mm",          "Cooke S4 25mm", "Cooke S4 27mm",
    "Cooke S4 32mm",  "Cooke S4 35mm",  "Cooke S4 40mm",          "Cooke S4 50mm", "Cooke S4 65mm",
    "Cooke S4 75mm",  "Cooke S4 100mm", "Cooke S4 135mm",         "Cooke S4 150mm", "Cooke S4 180mm",
};

// a0..a3 of the Cooke S4 primes, models 3 to 19.
const double primeCoefficients[17][4] = {
    {-23.889602, -0.844711, 23.855568, -15.436857}, {-8.742603, 2.339311, 9.894954, -3.842684},
    {-9.007336, 0.808063, 7.586768, -3.296698},     {-9.577685, 0.736094, 8.944334, -3.959712},
    {-5.813568, -1.900011, 5.390606, -3.19836},     {-6.78079, -0.054389, 3.812502, -3.348254},
    {-4.512061, -0.802036, 2.092727, -2.01194},     {-3.457349, -2.336684, 2.428762, -2.493774},
    {-2.274174, -2.556178, 1.603284, -1.876582},    {-1.189666, -3.16921, 1.469646, -1.750038},
    {-1.029024, -1.391009, 0.414628, -0.424508},    {-0.354944, -0.932223, 0.127478, -0.151088},
    {-1.447671, -0.834558, -0.134475, -0.117199},   {-0.686706, -0.406521, -0.009213, -0.020787},
    {0.377933, -0.577386, -0.022095, 0.000149},     {0.353583, 0.772769, -0.029678, 0.077425},
    {0.325401, 0.4977, -0.009437, 0.030776},
};

// a0..a3 of the Cooke zoom over nine zoom positions from 15 to 40 mm.
const double zoomCoefficients[4][9] = {
    {-11.97857, -7.13553, -3.80121, -1.48548, 0.27616, 1.69072, 2.84132, 3.76052, 4.45646},
    {-2.17282, -1.81412, -1.60612, -1.41097, -1.25358, -1.13836, -1.06218, -1.01919, -1.00267},
    {7.6389, 4.14547, 2.22975, 1.39373, 1.03546, 0.89885, 0.87234, 0.9055, 0.97904},
    {-0.91072, -0.14287, 0.21029, 0.29024, 0.27507, 0.22286, 0.14617, 0.03864, -0.11899},
};

constexpr int keyFlags = 2;

// Extents are sampled over at most this many frames of a camera; a damaged
// in or out point far away must not stall a redraw.
constexpr int maxExtentFrames = Camera::maxFrameWalk;

bool goodSqueeze(double squeeze)
{
    return std::isfinite(squeeze) && squeeze > 0.0 && std::isfinite(1.0 / squeeze);
}

// Value of a one-curve float parameter: `none` without keys, the key's value
// with one key, else the curve at x.
float floatCurveValue(const BezierAnimParamType<FloatParam>& curve, double x, float none)
{
    const int n = curve.numKeys(0);
    if (n == 0)
        return none;
    if (n == 1)
        return float(curve.curve(0).valueAt(curve.keyFrame(0, 0)));
    return float(curve.evaluate(x).getComponent(0));
}

void keyFloat(BezierAnimParamType<FloatParam>& curve, bool constant, double x, float value)
{
    if (constant)
        curve.removeAllKeys();
    curve.setKey(x, FloatParam(value), keyFlags, 0);
}

void rangeKeys(const BezierAnimParam& curve, bool& found, float& lo, float& hi)
{
    for (int i = 0; i < curve.numKeys(0); ++i) {
        const float x = float(curve.keyFrame(i, 0));
        if (!found) {
            lo = hi = x;
            found = true;
        } else {
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
    }
}

void keepFirstKey(BezierAnimParam& curve)
{
    if (curve.numKeys(0) <= 1)
        return;
    for (unsigned c = 0; c < curve.numCurves(); ++c) {
        BezierParam& component = curve.curve(c);
        if (component.size() > 1)
            component.removeKeys(1, component.size() - 1);
    }
}

void smoothCurve(BezierAnimParam& curve)
{
    for (unsigned c = 0; c < curve.numCurves(); ++c) {
        BezierParam& component = curve.curve(c);
        const int n = component.size();
        if (n > 2)
            component.calculateHandles(1, n - 2);
    }
}

} // namespace

LensModel::LensModel() = default;

LensModel::LensModel(const LensModel& other)
{
    std::lock_guard lock(other.mutex_);
    copyFields(other);
}

LensModel::LensModel(IOReadBuffer& buffer)
{
    read(buffer);
}

LensModel& LensModel::operator=(const LensModel& other)
{
    if (this == &other)
        return *this;
    std::scoped_lock lock(mutex_, other.mutex_);
    copyFields(other);
    return *this;
}

LensModel::~LensModel() = default;

void LensModel::copyFields(const LensModel& other)
{
    name_ = other.name_;
    model_ = other.model_;
    constant_ = other.constant_;
    estimate_ = other.estimate_;
    squeeze_ = other.squeeze_;
    invSqueeze_ = other.invSqueeze_;
    minLow_ = other.minLow_;
    maxLow_ = other.maxLow_;
    minHigh_ = other.minHigh_;
    maxHigh_ = other.maxHigh_;
    outputExtents_ = other.outputExtents_;
    inverseOutputExtents_ = other.inverseOutputExtents_;
    outputKeyRect_ = other.outputKeyRect_;
    inverseKeyRect_ = other.inverseKeyRect_;
    outputKeySamples_ = other.outputKeySamples_;
    inverseKeySamples_ = other.inverseKeySamples_;
    relCentre_ = other.relCentre_;
    lowOrder_ = other.lowOrder_;
    highOrder_ = other.highOrder_;
    objectToImage_ = other.objectToImage_;
    zoomRing_ = other.zoomRing_;
    infO2I_ = other.infO2I_;
    copied_ = other.copied_;
}

LensModel* LensModel::clone() const
{
    return new LensModel(*this);
}

void LensModel::invalidateLocked()
{
    outputExtents_ = IntRectangle();
    inverseOutputExtents_ = IntRectangle();
    outputKeyRect_ = IntRectangle();
    inverseKeyRect_ = IntRectangle();
    outputKeySamples_.clear();
    inverseKeySamples_.clear();
}

void LensModel::invalidateExtents()
{
    std::lock_guard lock(mutex_);
    invalidateLocked();
}

void LensModel::resetScalars()
{
    name_ = "Unnamed";
    copied_ = false;
    estimate_ = false;
    model_ = MODEL_LOW_ORDER_;
    constant_ = true;
    squeeze_ = 1.0;
    invSqueeze_ = 1.0;
    infO2I_ = false;
    minLow_ = -0.3f;
    maxLow_ = 0.3f;
    minHigh_ = -0.1f;
    maxHigh_ = 0.1f;
    invalidateLocked();
}

// ---- initialisers

void LensModel::initialiseForCamera(const Camera& camera)
{
    std::lock_guard lock(mutex_);
    initialise(camera.pixelAspect_, camera.getInPoint(), camera.getOutPoint());
    constant_ = camera.getFocalType() == Camera::CONSTANT;
}

void LensModel::initialiseForClip(double pixelAspect, int firstFrame, int lastFrame)
{
    std::lock_guard lock(mutex_);
    initialise(pixelAspect, firstFrame, lastFrame);
}

void LensModel::initialise(double pixelAspect, double firstFrame, double lastFrame)
{
    name_ = "Unnamed";
    model_ = MODEL_LOW_ORDER_;
    constant_ = true;
    if (goodSqueeze(pixelAspect)) {
        squeeze_ = pixelAspect;
        invSqueeze_ = 1.0 / pixelAspect;
    } else {
        squeeze_ = invSqueeze_ = 1.0;
    }
    relCentre_.removeAllKeys();
    lowOrder_.removeAllKeys();
    highOrder_.removeAllKeys();
    objectToImage_.removeAllKeys();
    zoomRing_.removeAllKeys();
    relCentre_.setRange(0, 100);
    lowOrder_.setRange(0, 100);
    highOrder_.setRange(0, 100);
    relCentre_.setKey(0, Point2Param(0.5, 0.5), keyFlags, 0);
    lowOrder_.setKey(0, FloatParam(0.0), keyFlags, 0);
    highOrder_.setKey(0, FloatParam(0.0), keyFlags, 0);
    objectToImage_.setRange(firstFrame, lastFrame);
    zoomRing_.setRange(firstFrame, lastFrame);
    infO2I_ = false;
    invalidateLocked();
}

double LensModel::applyPreset(const Camera::Preset& preset)
{
    std::lock_guard lock(mutex_);
    if (goodSqueeze(preset.pixelAspect)) {
        squeeze_ = preset.pixelAspect;
        invSqueeze_ = 1.0 / preset.pixelAspect;
    }
    invalidateLocked();
    return invSqueeze_;
}

// ---- model selection

std::string LensModel::modelName(int model)
{
    if (model < 0 || model >= NUM_MODELS)
        return "Unknown";
    return modelNames[model];
}

void LensModel::setModelFromName(const std::string& name)
{
    int model = MODEL_LOW_ORDER_;
    for (int i = 0; i < NUM_MODELS; ++i) {
        if (name == modelNames[i])
            model = i;
    }
    setModel(model);
}

void LensModel::setModel(int model)
{
    std::lock_guard lock(mutex_);
    model_ = model;
    invalidateLocked();
}

bool LensModel::setSqueeze(double squeeze)
{
    if (!goodSqueeze(squeeze))
        return false;
    std::lock_guard lock(mutex_);
    squeeze_ = squeeze;
    invSqueeze_ = 1.0 / squeeze;
    invalidateLocked();
    return true;
}

// ---- parameters

Point2 LensModel::getCentre(double focal) const
{
    const int n = relCentre_.numKeys(0);
    if (n == 0)
        return Point2(0.5, 0.5);
    Point2Param value;
    relCentre_.getValue(n == 1 ? relCentre_.keyFrame(0, 0) : focal, value);
    Point2 p;
    value.getValue(p);
    return p;
}

void LensModel::setCentre(double focal, const Point2& centre)
{
    std::lock_guard lock(mutex_);
    if (constant_)
        relCentre_.removeAllKeys();
    relCentre_.setKey(focal, Point2Param(centre), keyFlags, 0);
    invalidateLocked();
}

Point2 LensModel::getCentrePixels(double focal, const IntRectangle& r) const
{
    const Point2 c = getCentre(focal);
    const double w = double(r.xmax) - double(r.xmin) + 1.0;
    const double h = double(r.ymax) - double(r.ymin) + 1.0;
    return Point2(c.x * w, c.y * h);
}

float LensModel::getLowOrder(double focal) const
{
    return floatCurveValue(lowOrder_, focal, 0.0f);
}

void LensModel::setLowOrder(double focal, float value)
{
    std::lock_guard lock(mutex_);
    keyFloat(lowOrder_, constant_, focal, value);
    invalidateLocked();
}

float LensModel::getHighOrder(double focal) const
{
    return floatCurveValue(highOrder_, focal, 0.0f);
}

void LensModel::setHighOrder(double focal, float value)
{
    std::lock_guard lock(mutex_);
    keyFloat(highOrder_, constant_, focal, value);
    invalidateLocked();
}

float LensModel::getObjectToImage(double frame) const
{
    if (infO2I_ || objectToImage_.numKeys(0) == 0)
        return -1.0f;
    return float(objectToImage_.evaluate(frame).getComponent(0));
}

void LensModel::setObjectToImage(double frame, float metres)
{
    std::lock_guard lock(mutex_);
    keyFloat(objectToImage_, constant_, frame, metres);
    invalidateLocked();
}

void LensModel::setInfiniteObjectToImage(bool on)
{
    std::lock_guard lock(mutex_);
    infO2I_ = on;
    if (!on && objectToImage_.numKeys(0) > 0) {
        const double f = std::floor(objectToImage_.keyFrame(0, 0) + 0.5);
        if (getObjectToImage(f) < 0.0f) {
            objectToImage_.removeAllKeys();
            setObjectToImage(f, 10.0f);
        }
    }
    invalidateLocked();
}

float LensModel::getZoomRing(double frame) const
{
    if (zoomRing_.numKeys(0) == 0)
        return 15.0f;
    return float(zoomRing_.evaluate(frame).getComponent(0));
}

void LensModel::setZoomRing(double frame, float millimetres)
{
    std::lock_guard lock(mutex_);
    keyFloat(zoomRing_, constant_, frame, millimetres);
    invalidateLocked();
}

double LensModel::getFocusParameter(double frame) const
{
    const double d = double(getObjectToImage(frame)) * 1000.0;
    if (!(d >= 0.0))
        return 0.0;
    const double m = minimumFocusDistance(model_);
    return d <= m ? 1.0 : m / d;
}

void LensModel::getCookeA03(double frame, double& a0, double& a1, double& a2, double& a3) const
{
    a0 = a1 = a2 = a3 = 0.0;
    double* out[4] = {&a0, &a1, &a2, &a3};
    if (model_ == MODEL_COOKE_CXX_) {
        double z = (double(getZoomRing(frame)) - 15.0) / 25.0;
        if (!(z >= 0.0))
            z = 0.0;
        z = std::min(z, 1.0);
        const double t = z * 7.9999;
        const int i = std::clamp(int(std::floor(t)), 0, 7);
        const double w = t - i;
        for (int k = 0; k < 4; ++k)
            *out[k] = (1.0 - w) * zoomCoefficients[k][i] + w * zoomCoefficients[k][i + 1];
        return;
    }
    if (model_ >= MODEL_COOKE_S4_12_ && model_ <= MODEL_COOKE_S4_180_) {
        for (int k = 0; k < 4; ++k)
            *out[k] = primeCoefficients[model_ - MODEL_COOKE_S4_12_][k];
        return;
    }
    KV_ASSERT(false);
}

double LensModel::minimumFocusDistance(int model)
{
    switch (model) {
    case 2:
    case 12: return 450.0;
    case 6:
    case 7:
    case 8:
    case 9: return 250.0;
    case 10: return 325.0;
    case 11: return 350.0;
    case 13: return 550.0;
    case 14: return 700.0;
    case 15: return 800.0;
    case 16: return 950.0;
    case 17: return 850.0;
    case 18: return 1050.0;
    case 19: return 1300.0;
    default: return 225.0;
    }
}

void LensModel::setConstant(bool on)
{
    std::lock_guard lock(mutex_);
    if (on == constant_)
        return;
    constant_ = on;
    if (on) {
        keepFirstKey(relCentre_);
        keepFirstKey(lowOrder_);
        keepFirstKey(highOrder_);
        keepFirstKey(objectToImage_);
        keepFirstKey(zoomRing_);
    }
    invalidateLocked();
}

void LensModel::removeAllKeys()
{
    std::lock_guard lock(mutex_);
    relCentre_.removeAllKeys();
    lowOrder_.removeAllKeys();
    highOrder_.removeAllKeys();
    objectToImage_.removeAllKeys();
    zoomRing_.removeAllKeys();
    invalidateLocked();
}

void LensModel::smoothCurves()
{
    std::lock_guard lock(mutex_);
    smoothCurve(relCentre_);
    smoothCurve(lowOrder_);
    smoothCurve(highOrder_);
    invalidateLocked();
}

void LensModel::updateRanges()
{
    std::lock_guard lock(mutex_);
    bool found = false;
    float lo = 0.0f, hi = 0.0f;
    rangeKeys(relCentre_, found, lo, hi);
    rangeKeys(lowOrder_, found, lo, hi);
    if (model_ == MODEL_HIGH_ORDER_)
        rangeKeys(highOrder_, found, lo, hi);
    if (found) {
        const double from = std::floor(double(lo) - 1.0 + 0.5);
        const double to = std::floor(double(hi) + 1.0 + 0.5);
        relCentre_.setRange(from, to);
        lowOrder_.setRange(from, to);
        highOrder_.setRange(from, to);
    }
    invalidateLocked();
}

// ---- mapping

double LensModel::normalisationScale(const IntRectangle& r) const
{
    const double w = double(r.xmax) - double(r.xmin) + 1.0;
    const double h = double(r.ymax) - double(r.ymin) + 1.0;
    return std::sqrt(2.0) / std::sqrt(w * w + h * h);
}

Point2 LensModel::evaluateModel(double frame, double focal, const IntRectangle& r, const Point2& p) const
{
    return LensMapping(*this, frame, focal, r).evaluate(p);
}

Point2 LensModel::invertModel(double frame, double focal, const IntRectangle& r, const Point2& target,
                              const Point2& start) const
{
    return LensMapping(*this, frame, focal, r).invert(target, start);
}

Point2 LensModel::undistortPosition(double frame, double focal, const IntRectangle& r, const Point2& p,
                                    const Point2& start) const
{
    return LensMapping(*this, frame, focal, r).undistort(p, start);
}

Point2 LensModel::distortPosition(double frame, double focal, const IntRectangle& r, const Point2& p,
                                  const Point2& start) const
{
    return LensMapping(*this, frame, focal, r).distort(p, start);
}

Point2 LensModel::transformPoint(double frame, double focal, const IntRectangle& distortedRect,
                                 const IntRectangle& undistortedRect, const Point2& p, const Point2& start) const
{
    const Point2 c = getCentre(focal);
    const double dw = double(distortedRect.width()) - double(undistortedRect.width());
    const double dh = double(distortedRect.height()) - double(undistortedRect.height());
    const Point2 t(p.x + dw * c.x, p.y + dh * c.y);
    return distortPosition(frame, focal, distortedRect, t, start);
}

Point2 LensModel::inverseTransformPoint(double frame, double focal, const IntRectangle& undistortedRect,
                                        const IntRectangle& distortedRect, const Point2& p,
                                        const Point2& start) const
{
    const Point2 c = getCentre(focal);
    const double dw = double(undistortedRect.width()) - double(distortedRect.width());
    const double dh = double(undistortedRect.height()) - double(distortedRect.height());
    const Point2 q = undistortPosition(frame, focal, distortedRect, p, start);
    return Point2(q.x + dw * c.x, q.y + dh * c.y);
}

LensModel::Samples LensModel::extentSamples(const Camera* camera) const
{
    Samples samples;
    if (!camera) {
        samples.emplace_back(0.0, 0.0);
        return samples;
    }
    const double first = std::floor(camera->getInPoint());
    double last = std::ceil(camera->getOutPoint());
    if (!std::isfinite(first) || !std::isfinite(last) || last < first)
        return samples;
    if (constant_)
        last = first;
    last = std::min(last, first + double(maxExtentFrames - 1));
    double previous = -1.0;
    for (double frame = first; frame <= last; frame += 1.0) {
        const double focal = camera->getFocalLength(frame, Camera::FOCAL_MM);
        if (std::fabs(focal - previous) > 1e-6) {
            samples.emplace_back(frame, focal);
            previous = focal;
        }
    }
    return samples;
}

IntRectangle LensModel::sampleExtents(const Samples& samples, const IntRectangle& r, int direction) const
{
    if (samples.empty())
        return r;
    FloatRectangle bounds;
    bool first = true;
    auto add = [&](const LensMapping& mapping, double x, double y) {
        const Point2 p(x, y);
        const Point2 q = direction == 0 ? mapping.undistort(p, p) : mapping.distort(p, p);
        if (first) {
            bounds = FloatRectangle(float(q.x), float(q.x), float(q.y), float(q.y));
            first = false;
        } else {
            bounds.extend(float(q.x), float(q.y));
        }
    };
    // Eleven points a side; a side one pixel long is sampled once rather
    // than stepped along by zero for ever.
    const int xSteps = r.xmax > r.xmin ? 10 : 0;
    const int ySteps = r.ymax > r.ymin ? 10 : 0;
    const double xStep = (double(r.xmax) - double(r.xmin)) / 10.0;
    const double yStep = (double(r.ymax) - double(r.ymin)) / 10.0;
    for (const auto& [frame, focal] : samples) {
        const LensMapping mapping(*this, frame, focal, r);
        for (int i = 0; i <= xSteps; ++i) {
            const double x = r.xmin + i * xStep;
            add(mapping, x, r.ymin);
            add(mapping, x, r.ymax);
        }
        for (int i = 0; i <= ySteps; ++i) {
            const double y = r.ymin + i * yStep;
            add(mapping, r.xmin, y);
            add(mapping, r.xmax, y);
        }
    }
    const int64_t w3 = 3 * int64_t(r.width());
    const int64_t h3 = 3 * int64_t(r.height());
    auto size = [](float extent, int64_t cap) {
        const float c = std::ceil(extent);
        if (!std::isfinite(c) || double(c) + 1.0 >= double(cap))
            return cap;
        return std::min(cap, int64_t(c) + 1);
    };
    const int64_t w = size(bounds.width(), w3);
    const int64_t h = size(bounds.height(), h3);
    return IntRectangle(0, int32_t(w - 1), 0, int32_t(h - 1));
}

IntRectangle LensModel::computeOutputExtents(const Camera* camera, const IntRectangle& r, int direction) const
{
    return sampleExtents(extentSamples(camera), r, direction);
}

IntRectangle LensModel::cachedExtents(const Camera* camera, const IntRectangle& r, int direction) const
{
    std::lock_guard lock(mutex_);
    Samples samples = extentSamples(camera);
    IntRectangle& cache = direction == 0 ? outputExtents_ : inverseOutputExtents_;
    IntRectangle& keyRect = direction == 0 ? outputKeyRect_ : inverseKeyRect_;
    Samples& keySamples = direction == 0 ? outputKeySamples_ : inverseKeySamples_;
    if (cache.isDefined() && keyRect == r && keySamples == samples)
        return cache;
    cache = sampleExtents(samples, r, direction);
    keyRect = r;
    keySamples = std::move(samples);
    return cache;
}

IntRectangle LensModel::getOutputExtents(const Camera* camera, const IntRectangle& distorted) const
{
    return cachedExtents(camera, distorted, 0);
}

IntRectangle LensModel::getInverseOutputExtents(const Camera* camera, const IntRectangle& undistorted) const
{
    return cachedExtents(camera, undistorted, 1);
}

// ---- persistence

void LensModel::write(IOWriteBuffer& buffer) const
{
    std::lock_guard lock(mutex_);
    buffer.putInt(version);
    buffer.putString(name_);
    buffer.putBool(copied_);
    buffer.putBool(estimate_);
    buffer.putInt(model_);
    buffer.putBool(constant_);
    buffer.putDouble(squeeze_);
    buffer.putBool(infO2I_);
    buffer.putFloat(minLow_);
    buffer.putFloat(maxLow_);
    buffer.putFloat(minHigh_);
    buffer.putFloat(maxHigh_);
    relCentre_.write(buffer);
    lowOrder_.write(buffer);
    highOrder_.write(buffer);
    objectToImage_.write(buffer);
    zoomRing_.write(buffer);
    for (const IntRectangle* r : {&outputExtents_, &inverseOutputExtents_}) {
        buffer.putInt(r->xmin);
        buffer.putInt(r->xmax);
        buffer.putInt(r->ymin);
        buffer.putInt(r->ymax);
    }
}

bool LensModel::read(IOReadBuffer& buffer)
{
    LensModel fresh;
    const int32_t recordVersion = buffer.getInt();
    bool ok = !buffer.failed();
    if (ok && (recordVersion < 1 || recordVersion > version)) {
        ApplicationLog::log("Lens model record of version " + std::to_string(recordVersion) +
                            " is not known (newest " + std::to_string(version) + "); the lens model is left empty");
        ok = false;
    }
    if (ok) {
        fresh.name_ = buffer.getString();
        fresh.copied_ = buffer.getBool();
        fresh.estimate_ = recordVersion >= 2 ? buffer.getBool() : false;
        fresh.model_ = buffer.getInt();
        fresh.constant_ = buffer.getBool();
        const double squeeze = buffer.getDouble();
        fresh.infO2I_ = buffer.getBool();
        if (recordVersion >= 3) {
            fresh.minLow_ = buffer.getFloat();
            fresh.maxLow_ = buffer.getFloat();
            fresh.minHigh_ = buffer.getFloat();
            fresh.maxHigh_ = buffer.getFloat();
        }
        ok = !buffer.failed() && fresh.relCentre_.read(buffer) && fresh.lowOrder_.read(buffer) &&
             fresh.highOrder_.read(buffer) && fresh.objectToImage_.read(buffer) && fresh.zoomRing_.read(buffer);
        // The stored sizes are not trusted: they are recomputed on demand.
        const int rectangles = recordVersion >= 5 ? 2 : recordVersion >= 4 ? 1 : 0;
        for (int i = 0; ok && i < 4 * rectangles; ++i)
            buffer.getInt();
        ok = ok && !buffer.failed();
        if (ok && !goodSqueeze(squeeze)) {
            ApplicationLog::log("Lens model record holds the squeeze " + std::to_string(squeeze) +
                                ", which is not a positive number; the lens model is left empty");
            ok = false;
        }
        if (ok) {
            fresh.squeeze_ = squeeze;
            fresh.invSqueeze_ = 1.0 / squeeze;
        } else if (recordVersion >= 1 && recordVersion <= version) {
            ApplicationLog::log("Lens model record is damaged or cut short; the lens model is left empty");
        }
    }
    std::lock_guard lock(mutex_);
    copyFields(ok ? fresh : LensModel());
    invalidateLocked();
    return ok;
}

XMLElement* LensModel::getXML() const
{
    std::lock_guard lock(mutex_);
    auto* root = new XMLElement("LensModel");
    auto child = [&](const char* name, const std::string& text) { root->addChild(new XMLElement(name, text)); };
    auto curve = [&](const BezierAnimParam& param, const char* name) {
        XMLElement* element = param.getXML();
        if (element) {
            element->setAttribute("name", name);
            root->addChild(element);
        }
    };
    child("name", name_);
    child("model", cFormat("%d", model_));
    child("constant", cFormat("%d", constant_ ? 1 : 0));
    child("estimate", cFormat("%d", estimate_ ? 1 : 0));
    child("squeeze", cFormat("%g", squeeze_));
    child("minLow", cFormat("%g", double(minLow_)));
    child("maxLow", cFormat("%g", double(maxLow_)));
    child("minHigh", cFormat("%g", double(minHigh_)));
    child("maxHigh", cFormat("%g", double(maxHigh_)));
    curve(relCentre_, "relCentre");
    curve(lowOrder_, "lowOrder");
    curve(highOrder_, "highOrder");
    child("infO2I", cFormat("%d", infO2I_ ? 1 : 0));
    curve(objectToImage_, "objectToImage");
    curve(zoomRing_, "zoomRing");
    return root;
}

bool LensModel::setXML(const XMLElement& element)
{
    std::lock_guard lock(mutex_);
    resetScalars();
    const int count = element.getNumChildren();
    for (int i = 0; i < count; ++i) {
        const XMLElement* child = element.getChild(i);
        if (!child)
            continue;
        const std::string& name = child->getName();
        const std::string& text = child->getValue();
        if (name == "bezierAnimParam") {
            const std::string which = child->getAttribute("name");
            BezierAnimParam* target = which == "relCentre"       ? static_cast<BezierAnimParam*>(&relCentre_)
                                      : which == "lowOrder"      ? &lowOrder_
                                      : which == "highOrder"     ? &highOrder_
                                      : which == "objectToImage" ? &objectToImage_
                                      : which == "zoomRing"      ? &zoomRing_
                                                                 : nullptr;
            if (target)
                target->setXML(*child);
        } else if (name == "model") {
            int value = 0;
            if (cScan(text, "%d", &value) == 1)
                model_ = value;
        } else if (name == "constant") {
            constant_ = text == "1";
        } else if (name == "estimate") {
            estimate_ = text == "1";
        } else if (name == "infO2I") {
            infO2I_ = text == "1";
        } else if (name == "squeeze") {
            double value = 0.0;
            if (cScan(text, "%lg", &value) == 1 && goodSqueeze(value)) {
                squeeze_ = value;
                invSqueeze_ = 1.0 / value;
            }
        } else if (name == "minLow" || name == "maxLow" || name == "minHigh" || name == "maxHigh") {
            float value = 0.0f;
            if (cScan(text, "%g", &value) == 1) {
                float& member = name == "minLow" ? minLow_ : name == "maxLow" ? maxLow_ : name == "minHigh" ? minHigh_ : maxHigh_;
                member = value;
            }
        } else if (name == "name") {
            name_ = text;
        }
    }
    invalidateLocked();
    return count > 0;
}
