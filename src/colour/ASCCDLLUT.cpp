#include "colour/ASCCDLLUT.h"

#include "colour/ColourLUTTypes.h"
#include "colour/GradeNumbers.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <cmath>
#include <limits>

namespace {

// Clamped to 0..1 with the comparisons in double; NaN lands on 0.
float clamp01(float x)
{
    const double d = x;
    if (d > 1.0)
        return 1.0f;
    if (d > 0.0)
        return x;
    return 0.0f;
}

bool differs(float a, float b)
{
    return !(std::fabs(double(a) - double(b)) < 1e-6);
}

constexpr float kDefaultSlope[3] = {1.0f, 1.0f, 1.0f};
constexpr float kDefaultOffset[3] = {0.0f, 0.0f, 0.0f};
constexpr float kDefaultPower[3] = {1.0f, 1.0f, 1.0f};

void readThree(const XMLElement* element, const char* name, float (&values)[3], const float (&fallback)[3])
{
    const XMLElement* child = element->findChild(name, 0);
    if (child && GradeNumbers::scan(child->getValue(), values, 3) == 3)
        return;
    for (int c = 0; c < 3; ++c)
        values[c] = fallback[c];
}

} // namespace

ASCCDLLUT::ASCCDLLUT()
{
    setFlags(getFlags() | INTERNAL_);
    reset();
}

ColourLUT& ASCCDLLUT::operator=(const ColourLUT& other)
{
    checkSameType(other, "ASCCDLLUT::operator =");
    if (this == &other)
        return *this;
    if (const auto* o = dynamic_cast<const ASCCDLLUT*>(&other)) {
        highPivot_ = o->highPivot_;
        lowPivot_ = o->lowPivot_;
        asc_ = o->asc_;
        for (int c = 0; c < 3; ++c) {
            slope_[c] = o->slope_[c];
            offset_[c] = o->offset_[c];
            power_[c] = o->power_[c];
            lift_[c] = o->lift_[c];
            gamma_[c] = o->gamma_[c];
            gain_[c] = o->gain_[c];
        }
        saturation_ = o->saturation_;
    }
    ColourLUT3D::operator=(other);
    return *this;
}

ASCCDLLUT& ASCCDLLUT::operator=(const ASCCDLLUT& other)
{
    operator=(static_cast<const ColourLUT&>(other));
    return *this;
}

bool ASCCDLLUT::copyFrom(const ColourLUT& other)
{
    return copyFromSameType(other);
}

ASCCDLLUT* ASCCDLLUT::clone() const
{
    return new ASCCDLLUT(*this);
}

bool ASCCDLLUT::operator==(const ColourLUT& other) const
{
    if (this == &other)
        return true;
    if (type() != other.type())
        return false;
    const auto* o = dynamic_cast<const ASCCDLLUT*>(&other);
    if (!o)
        return false;
    if (asc_ != o->asc_ || isEnabled() != o->isEnabled())
        return false;
    for (int c = 0; c < 3; ++c)
        if (differs(slope_[c], o->slope_[c]) || differs(offset_[c], o->offset_[c]) || differs(power_[c], o->power_[c]))
            return false;
    if (differs(saturation_, o->saturation_))
        return false;
    if (!asc_ && (differs(lowPivot_, o->lowPivot_) || differs(highPivot_, o->highPivot_)))
        return false;
    return true;
}

std::string ASCCDLLUT::type() const
{
    return ColourLUTTypes::ASC_CDL;
}

std::string ASCCDLLUT::getDescription() const
{
    return "ASC CDL LUT";
}

void ASCCDLLUT::reset()
{
    for (int c = 0; c < 3; ++c) {
        slope_[c] = 1.0f;
        offset_[c] = 0.0f;
        power_[c] = 1.0f;
        lift_[c] = 0.0f;
        gamma_[c] = 1.0f;
        gain_[c] = 1.0f;
    }
    saturation_ = 1.0f;
    highPivot_ = 1.0f;
    lowPivot_ = 0.0f;
    asc_ = false;
    changed();
}

bool ASCCDLLUT::computeHasEffect() const
{
    for (int c = 0; c < 3; ++c)
        if (differs(slope_[c], 1.0f) || differs(offset_[c], 0.0f) || differs(power_[c], 1.0f))
            return true;
    return differs(saturation_, 1.0f);
}

void ASCCDLLUT::changed()
{
    setHasEffectFlag(computeHasEffect());
    markTablesStale();
}

bool ASCCDLLUT::checkComponent(int component, const char* function) const
{
    if (component >= 0 && component <= 2)
        return true;
    if (function)
        kvAssertionFailed(__FILE__, __LINE__, function, "(component >= 0) && (component <= 2)");
    return false;
}

void ASCCDLLUT::fromSOP(int c)
{
    // A power of 0 has no finite gamma; the largest gamma the lift/gamma/gain
    // form keeps (1 / 1e-6, the inverse of setGamma's floor) stands in.
    gamma_[c] = std::fabs(power_[c]) >= 1e-6f ? 1.0f / power_[c] : 1e6f;
    const float sum = slope_[c] + offset_[c];
    gain_[c] = double(sum) > 1e-6 ? sum : 1e-6f;
    lift_[c] = offset_[c] / gain_[c];
}

void ASCCDLLUT::fromLGG(int c)
{
    // A gamma read from a file is stored as it stands; below setGamma's floor
    // it would divide by 0.
    power_[c] = 1.0f / (gamma_[c] >= 1e-6f ? gamma_[c] : 1e-6f);
    const float gain = double(gain_[c]) > 1e-6 ? gain_[c] : 1e-6f;
    slope_[c] = (1.0f - lift_[c]) * gain;
    offset_[c] = lift_[c] * gain;
}

void ASCCDLLUT::setSlope(int component, float value)
{
    if (!checkComponent(component, "ASCCDLLUT::setSlope"))
        return;
    slope_[component] = value;
    fromSOP(component);
    changed();
}

void ASCCDLLUT::setOffset(int component, float value)
{
    if (!checkComponent(component, "ASCCDLLUT::setOffset"))
        return;
    offset_[component] = value;
    fromSOP(component);
    changed();
}

void ASCCDLLUT::setPower(int component, float value)
{
    if (!checkComponent(component, "ASCCDLLUT::setPower"))
        return;
    power_[component] = value;
    fromSOP(component);
    changed();
}

void ASCCDLLUT::setLift(int component, float value)
{
    if (!checkComponent(component, "ASCCDLLUT::setLift"))
        return;
    lift_[component] = value;
    fromLGG(component);
    changed();
}

void ASCCDLLUT::setGain(int component, float value)
{
    if (!checkComponent(component, "ASCCDLLUT::setGain"))
        return;
    gain_[component] = value;
    fromLGG(component);
    changed();
}

void ASCCDLLUT::setGamma(int component, float value)
{
    if (!checkComponent(component, "ASCCDLLUT::setGamma"))
        return;
    // "Not above" so that NaN takes the floor as well.
    gamma_[component] = value >= 1e-6f ? value : 1e-6f;
    fromLGG(component);
    changed();
}

void ASCCDLLUT::setSaturation(float value)
{
    saturation_ = value;
    changed();
}

void ASCCDLLUT::setHighPivot(float value)
{
    if (std::isnan(value))
        return;
    const double floor = double(lowPivot_) + 0.001;
    if (floor > double(value))
        highPivot_ = float(floor);
    else if (value > 1.0f)
        highPivot_ = 1.0f;
    else
        highPivot_ = value;
    markTablesStale();
}

void ASCCDLLUT::setLowPivot(float value)
{
    if (std::isnan(value))
        return;
    const double ceiling = double(highPivot_) - 0.001;
    if (value < 0.0f)
        lowPivot_ = 0.0f;
    else if (double(value) > ceiling)
        lowPivot_ = float(ceiling);
    else
        lowPivot_ = value;
    markTablesStale();
}

void ASCCDLLUT::setASC(bool asc)
{
    asc_ = asc;
    markTablesStale();
}

float ASCCDLLUT::getSlope(int component) const
{
    return slope_[checkComponent(component, nullptr) ? component : 0];
}

float ASCCDLLUT::getOffset(int component) const
{
    return offset_[checkComponent(component, nullptr) ? component : 0];
}

float ASCCDLLUT::getPower(int component) const
{
    return power_[checkComponent(component, nullptr) ? component : 0];
}

float ASCCDLLUT::getLift(int component) const
{
    return lift_[checkComponent(component, "ASCCDLLUT::getLift") ? component : 0];
}

float ASCCDLLUT::getGain(int component) const
{
    return gain_[checkComponent(component, "ASCCDLLUT::getGain") ? component : 0];
}

float ASCCDLLUT::getGamma(int component) const
{
    return gamma_[checkComponent(component, "ASCCDLLUT::getGamma") ? component : 0];
}

float ASCCDLLUT::transformComponent(int c, float x) const
{
    if (asc_)
        return std::pow(clamp01(slope_[c] * x + offset_[c]), power_[c]);

    const float lift = lift_[c], gain = gain_[c], power = power_[c];
    const float hi = highPivot_, lo = lowPivot_;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // A lift of 1 flattens the lower line and sends its end, h, to minus
    // infinity; a gain of 0 sends the start of the upper line, e, to plus
    // infinity. Both are taken as those limits instead of dividing by 0:
    // the power curve between them then stays at hi, or at lo.
    const double liftDivisor = 1.0 - double(lift);
    const float h = liftDivisor != 0.0 ? float(double(lo - lift * hi) / liftDivisor) : -kInfinity;
    const float e = gain != 0.0f ? float((double(hi) - (1.0 - double(gain)) * double(lo)) / double(gain)) : kInfinity;
    if (x < h)
        return (1.0f - lift) * x + lift * hi;
    if (x > e)
        return float((1.0 - double(gain)) * double(lo) + double(gain * x));
    float t;
    if (std::isinf(h))
        t = 1.0f;
    else if (std::isinf(e) || !(e - h != 0.0f))
        t = 0.0f;
    else
        t = (x - h) / (e - h);
    return std::pow(clamp01(t), power) * (hi - lo) + lo;
}

void ASCCDLLUT::lookup(float& red, float& green, float& blue) const
{
    float y[3] = {std::isfinite(red) ? red : 0.0f, std::isfinite(green) ? green : 0.0f,
                  std::isfinite(blue) ? blue : 0.0f};
    for (int c = 0; c < 3; ++c)
        y[c] = transformComponent(c, y[c]);
    const float luma = 0.7152f * y[1] + 0.2126f * y[0] + 0.0722f * y[2];
    const float sat = saturation_;
    red = clamp01((1.0f - sat) * luma + sat * y[0]);
    green = clamp01((1.0f - sat) * luma + sat * y[1]);
    blue = clamp01((1.0f - sat) * luma + sat * y[2]);
}

XMLElement* ASCCDLLUT::getXML() const
{
    XMLElement* element = ColourLUT3D::getXML();
    element->addChild(new XMLElement("lift", GradeNumbers::format(lift_, 3)));
    element->addChild(new XMLElement("gamma", GradeNumbers::format(gamma_, 3)));
    element->addChild(new XMLElement("gain", GradeNumbers::format(gain_, 3)));
    element->addChild(new XMLElement("slope", GradeNumbers::format(slope_, 3)));
    element->addChild(new XMLElement("offset", GradeNumbers::format(offset_, 3)));
    element->addChild(new XMLElement("power", GradeNumbers::format(power_, 3)));
    element->addChild(new XMLElement("saturation", GradeNumbers::format(saturation_)));
    const float pivots[2] = {lowPivot_, highPivot_};
    element->addChild(new XMLElement("pivots", GradeNumbers::format(pivots, 2)));
    element->addChild(new XMLElement("ASC", asc_ ? "true" : "false"));
    return element;
}

bool ASCCDLLUT::setXML(const XMLElement* element)
{
    if (!ColourLUT3D::setXML(element))
        return false;
    readThree(element, "lift", lift_, kDefaultOffset);
    readThree(element, "gamma", gamma_, kDefaultPower);
    readThree(element, "gain", gain_, kDefaultSlope);
    readThree(element, "slope", slope_, kDefaultSlope);
    readThree(element, "offset", offset_, kDefaultOffset);
    readThree(element, "power", power_, kDefaultPower);
    saturation_ = 1.0f;
    if (const XMLElement* child = element->findChild("saturation", 0))
        GradeNumbers::scanOne(child->getValue(), saturation_);
    float pivots[2] = {0.0f, 1.0f};
    if (const XMLElement* child = element->findChild("pivots", 0))
        GradeNumbers::scan(child->getValue(), pivots, 2);
    lowPivot_ = pivots[0];
    highPivot_ = pivots[1];
    const XMLElement* asc = element->findChild("ASC", 0);
    asc_ = asc && asc->getValue() == "true";
    changed();
    return true;
}

XMLElement* ASCCDLLUT::getColorCorrectionXML() const
{
    auto* correction = new XMLElement("ColorCorrection");
    correction->setAttribute("id", getName());
    auto* sop = new XMLElement("SOPNode");
    sop->addChild(new XMLElement("Slope", GradeNumbers::format(slope_, 3)));
    sop->addChild(new XMLElement("Offset", GradeNumbers::format(offset_, 3)));
    sop->addChild(new XMLElement("Power", GradeNumbers::format(power_, 3)));
    correction->addChild(sop);
    auto* sat = new XMLElement("SatNode");
    sat->addChild(new XMLElement("Saturation", GradeNumbers::format(saturation_)));
    correction->addChild(sat);
    return correction;
}
