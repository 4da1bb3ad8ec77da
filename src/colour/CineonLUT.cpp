#include "colour/CineonLUT.h"

#include "colour/ColourLUTTypes.h"
#include "geometry/TextNumbers.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kChannelNames[3] = {"red", "green", "blue"};
constexpr double kDefaults[5] = {685.0, 95.0, 0.0, 1.0, 0.6};

} // namespace

CineonLUT::CineonLUT()
{
    setFlags(getFlags() | CONVERSION_);
    reset();
}

ColourLUT& CineonLUT::operator=(const ColourLUT& other)
{
    checkSameType(other, "CineonLUT::operator =");
    if (this == &other)
        return *this;
    if (const auto* o = dynamic_cast<const CineonLUT*>(&other)) {
        for (int i = 0; i < 3; ++i) {
            refWhite_[i] = o->refWhite_[i];
            refBlack_[i] = o->refBlack_[i];
            softClip_[i] = o->softClip_[i];
            displayGamma_[i] = o->displayGamma_[i];
            negativeGamma_[i] = o->negativeGamma_[i];
            breakpoint_[i] = o->breakpoint_[i];
            gain_[i] = o->gain_[i];
            offset_[i] = o->offset_[i];
            kneeGain_[i] = o->kneeGain_[i];
            kneeOffset_[i] = o->kneeOffset_[i];
        }
    }
    ColourLUT3D::operator=(other);
    return *this;
}

CineonLUT& CineonLUT::operator=(const CineonLUT& other)
{
    operator=(static_cast<const ColourLUT&>(other));
    return *this;
}

bool CineonLUT::copyFrom(const ColourLUT& other)
{
    return copyFromSameType(other);
}

CineonLUT* CineonLUT::clone() const
{
    return new CineonLUT(*this);
}

bool CineonLUT::operator==(const ColourLUT& other) const
{
    if (this == &other)
        return true;
    if (type() != other.type())
        return false;
    const auto* o = dynamic_cast<const CineonLUT*>(&other);
    if (!o)
        return false;
    auto same = [](const double* a, const double* b) {
        for (int i = 0; i < 3; ++i)
            if (!(std::fabs(a[i] - b[i]) < 1e-6))
                return false;
        return true;
    };
    return same(refWhite_, o->refWhite_) && same(refBlack_, o->refBlack_) && same(softClip_, o->softClip_)
        && same(displayGamma_, o->displayGamma_) && same(negativeGamma_, o->negativeGamma_)
        && same(breakpoint_, o->breakpoint_) && same(gain_, o->gain_) && same(offset_, o->offset_)
        && same(kneeGain_, o->kneeGain_) && same(kneeOffset_, o->kneeOffset_) && isEnabled() == other.isEnabled();
}

std::string CineonLUT::type() const
{
    return ColourLUTTypes::CINEON;
}

std::string CineonLUT::getDescription() const
{
    return "Cineon Look-up Table";
}

void CineonLUT::reset()
{
    for (int i = 0; i < 3; ++i) {
        refWhite_[i] = refBlack_[i] = softClip_[i] = displayGamma_[i] = negativeGamma_[i] = 0.0;
        gain_[i] = offset_[i] = kneeGain_[i] = kneeOffset_[i] = 0.0;
    }
    setParameters(kDefaults[0], kDefaults[1], kDefaults[2], kDefaults[3], kDefaults[4], -1);
}

void CineonLUT::setParameters(double refWhite, double refBlack, double softClip, double displayGamma,
                              double negativeGamma, int channel)
{
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        if (channel != -1 && channel != i)
            continue;
        if (refWhite == refWhite_[i] && refBlack == refBlack_[i] && softClip == softClip_[i]
            && displayGamma == displayGamma_[i] && negativeGamma == negativeGamma_[i])
            continue;
        const double clip = std::max(softClip, 0.0);
        refWhite_[i] = refWhite;
        refBlack_[i] = refBlack;
        softClip_[i] = clip;
        displayGamma_[i] = displayGamma;
        negativeGamma_[i] = negativeGamma;
        const double power = displayGamma / 1.7;
        breakpoint_[i] = refWhite - clip;
        gain_[i] = 255.0 / (1.0 - std::pow(std::pow(10.0, (refBlack - refWhite) * 0.002 / negativeGamma), power));
        offset_[i] = gain_[i] - 255.0;
        kneeOffset_[i] =
            std::pow(std::pow(10.0, (breakpoint_[i] - refWhite) * 0.002 / negativeGamma), power) * gain_[i]
            - offset_[i];
        kneeGain_[i] = clip > 0.0 ? (255.0 - kneeOffset_[i]) / std::pow(5.0 * clip, clip * 0.01)
                                  : 255.0 - kneeOffset_[i];
        changed = true;
    }
    if (changed)
        markTablesStale();
}

void CineonLUT::getParameters(double& refWhite, double& refBlack, double& softClip, double& displayGamma,
                              double& negativeGamma, int channel) const
{
    const int i = channel >= 0 && channel < 3 ? channel : 0;
    refWhite = refWhite_[i];
    refBlack = refBlack_[i];
    softClip = softClip_[i];
    displayGamma = displayGamma_[i];
    negativeGamma = negativeGamma_[i];
}

double CineonLUT::convert(double x, int component) const
{
    if (!(component >= 0 && component < NUM_COMPONENTS_)) {
        kvAssertionFailed(__FILE__, __LINE__, "CineonLUT::convert", "(component >= 0) && (component < NUM_COMPONENTS_)");
        // Reading past the three channels would be undefined; use the first.
        component = 0;
    }
    const int i = component;
    const double v = x * 1023.0;
    if (v > breakpoint_[i])
        return (std::pow(v - breakpoint_[i], softClip_[i] * 0.01) * kneeGain_[i] + kneeOffset_[i])
            * 0.00392156862745098;
    return (std::pow(std::pow(10.0, (v - refWhite_[i]) * 0.002 / negativeGamma_[i]), displayGamma_[i] / 1.7) * gain_[i]
            - offset_[i])
        * 0.00392156862745098;
}

void CineonLUT::lookup(float& red, float& green, float& blue) const
{
    red = float(convert(red, 0));
    green = float(convert(green, 1));
    blue = float(convert(blue, 2));
}

XMLElement* CineonLUT::getXML() const
{
    XMLElement* element = ColourLUT3D::getXML();
    for (int i = 0; i < 3; ++i) {
        auto* channel = new XMLElement(kChannelNames[i]);
        channel->addChild(new XMLElement("refWhite", cFormat("%g", refWhite_[i])));
        channel->addChild(new XMLElement("refBlack", cFormat("%g", refBlack_[i])));
        channel->addChild(new XMLElement("softClip", cFormat("%g", softClip_[i])));
        channel->addChild(new XMLElement("displayGamma", cFormat("%g", displayGamma_[i])));
        channel->addChild(new XMLElement("negativeGamma", cFormat("%g", negativeGamma_[i])));
        element->addChild(channel);
    }
    return element;
}

bool CineonLUT::setXML(const XMLElement* element)
{
    if (!ColourLUT3D::setXML(element))
        return false;
    static const char* const names[5] = {"refWhite", "refBlack", "softClip", "displayGamma", "negativeGamma"};
    for (int i = 0; i < 3; ++i) {
        double values[5] = {kDefaults[0], kDefaults[1], kDefaults[2], kDefaults[3], kDefaults[4]};
        if (const XMLElement* channel = element->findChild(kChannelNames[i], 0))
            for (int k = 0; k < 5; ++k)
                if (const XMLElement* child = channel->findChild(names[k], 0))
                    cScan(child->getValue(), "%lg", &values[k]);
        setParameters(values[0], values[1], values[2], values[3], values[4], i);
    }
    return true;
}
