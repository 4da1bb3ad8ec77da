#include "colour/CineonLUT1D.h"

#include "colour/ColourLUTTypes.h"
#include "geometry/TextNumbers.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <cmath>

namespace {

constexpr const char* kChannels[3] = {"red", "green", "blue"};
constexpr const char* kNames[5] = {"refWhite", "refBlack", "softClip", "displayGamma", "negativeGamma"};

} // namespace

CineonLUT1D::CineonLUT1D()
{
    setFlags(getFlags() | INTERNAL_);
    reset();
}

ColourLUT& CineonLUT1D::operator=(const ColourLUT& other)
{
    checkSameType(other, "CineonLUT1D::operator =");
    if (this == &other)
        return *this;
    if (const auto* o = dynamic_cast<const CineonLUT1D*>(&other))
        for (int c = 0; c < 3; ++c) {
            refWhite_[c] = o->refWhite_[c];
            refBlack_[c] = o->refBlack_[c];
            softClip_[c] = o->softClip_[c];
            displayGamma_[c] = o->displayGamma_[c];
            negativeGamma_[c] = o->negativeGamma_[c];
            softClipStart_[c] = o->softClipStart_[c];
            gain_[c] = o->gain_[c];
            blackOffset_[c] = o->blackOffset_[c];
            softClipScale_[c] = o->softClipScale_[c];
            softClipBase_[c] = o->softClipBase_[c];
        }
    ColourLUT1D::operator=(other);
    return *this;
}

CineonLUT1D& CineonLUT1D::operator=(const CineonLUT1D& other)
{
    operator=(static_cast<const ColourLUT&>(other));
    return *this;
}

CineonLUT1D* CineonLUT1D::clone() const
{
    return new CineonLUT1D(*this);
}

bool CineonLUT1D::operator==(const ColourLUT& other) const
{
    if (this == &other)
        return true;
    if (type() != other.type())
        return false;
    const auto* o = dynamic_cast<const CineonLUT1D*>(&other);
    if (!o)
        return false;
    const double* mine[10] = {refWhite_, refBlack_, softClip_, displayGamma_, negativeGamma_,
                              softClipStart_, gain_, blackOffset_, softClipScale_, softClipBase_};
    const double* theirs[10] = {o->refWhite_, o->refBlack_, o->softClip_, o->displayGamma_, o->negativeGamma_,
                                o->softClipStart_, o->gain_, o->blackOffset_, o->softClipScale_, o->softClipBase_};
    for (int m = 0; m < 10; ++m)
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(mine[m][c] - theirs[m][c]) < 1e-6))
                return false;
    return other.isEnabled() == isEnabled();
}

std::string CineonLUT1D::type() const
{
    return ColourLUTTypes::CINEON_1D;
}

std::string CineonLUT1D::getDescription() const
{
    return "Cineon 1D Look-up Table";
}

void CineonLUT1D::reset()
{
    for (int c = 0; c < 3; ++c)
        refWhite_[c] = refBlack_[c] = softClip_[c] = displayGamma_[c] = negativeGamma_[c] = softClipStart_[c] =
            gain_[c] = blackOffset_[c] = softClipScale_[c] = softClipBase_[c] = 0.0;
    setParameters(685.0, 95.0, 0.0, 1.0, 0.6, -1);
}

void CineonLUT1D::setParameters(double W, double B, double S, double D, double N, int channel)
{
    bool changed = false;
    for (int c = 0; c < 3; ++c) {
        if (channel != -1 && channel != c)
            continue;
        if (W == refWhite_[c] && B == refBlack_[c] && S == softClip_[c] && D == displayGamma_[c]
            && N == negativeGamma_[c])
            continue;
        refWhite_[c] = W;
        refBlack_[c] = B;
        softClip_[c] = S;
        displayGamma_[c] = D;
        negativeGamma_[c] = N;
        const double p = D / 1.7;
        softClipStart_[c] = W - S;
        const double t = std::pow(std::pow(10.0, (B - W) * 0.002 / N), p);
        gain_[c] = 255.0 / (1.0 - t);
        blackOffset_[c] = gain_[c] - 255.0;
        softClipBase_[c] = std::pow(std::pow(10.0, -S * 0.002 / N), p) * gain_[c] - blackOffset_[c];
        softClipScale_[c] = S > 0.0 ? (255.0 - softClipBase_[c]) / std::pow(5.0 * S, S * 0.01) : 255.0 - softClipBase_[c];
        changed = true;
    }
    if (changed)
        markTablesStale();
}

double CineonLUT1D::convert(double x, int component) const
{
    if (!(component >= 0 && component < NUM_COMPONENTS_)) {
        kvAssertionFailed(__FILE__, __LINE__, "CineonLUT1D::convert",
                          "(component >= 0) && (component < NUM_COMPONENTS_)");
        // Reading past the three channels would be undefined; use the first.
        component = 0;
    }
    const int c = component;
    const double v = x * 1023.0;
    double y;
    if (v > softClipStart_[c] && softClip_[c] > 0.0)
        y = std::pow(v - softClipStart_[c], softClip_[c] * 0.01) * softClipScale_[c] + softClipBase_[c];
    else
        y = std::pow(std::pow(10.0, (v - refWhite_[c]) * 0.002 / negativeGamma_[c]), displayGamma_[c] / 1.7) * gain_[c]
            - blackOffset_[c];
    return y * 0.00392156862745098;
}

void CineonLUT1D::lookup(float& red, float& green, float& blue) const
{
    red = float(convert(red, 0));
    green = float(convert(green, 1));
    blue = float(convert(blue, 2));
}

void CineonLUT1D::build(int depth, double divisor)
{
    if (isBuilt(depth))
        return;
    for (int c = 0; c < 3; ++c) {
        uint8_t* table = tableForBuild(depth, c);
        for (int i = 0; i < ENTRIES[depth]; ++i) {
            const double y = convert(double(i) / divisor, c);
            // NaN and everything below 0 give 0; above 1 gives 255.
            const double v = std::floor(255.0 * y + 0.5);
            table[i] = v > 0.0 ? uint8_t(std::min(v, 255.0)) : 0;
        }
    }
    setBuilt(depth, true);
}

void CineonLUT1D::build8BitTables()
{
    build(DEPTH_8_, 255.0);
}

void CineonLUT1D::build10BitTables()
{
    build(DEPTH_10_, 1024.0);
}

void CineonLUT1D::build16BitTables()
{
    build(DEPTH_16_, 65535.0);
}

XMLElement* CineonLUT1D::getXML() const
{
    XMLElement* element = ColourLUT1D::getXML();
    for (int c = 0; c < 3; ++c) {
        auto* channel = new XMLElement(kChannels[c]);
        const double values[5] = {refWhite_[c], refBlack_[c], softClip_[c], displayGamma_[c], negativeGamma_[c]};
        for (int k = 0; k < 5; ++k)
            channel->addChild(new XMLElement(kNames[k], cFormat("%g", values[k])));
        element->addChild(channel);
    }
    return element;
}

bool CineonLUT1D::setXML(const XMLElement* element)
{
    if (!ColourLUT1D::setXML(element))
        return false;
    for (int c = 0; c < 3; ++c) {
        // The stored form starts from display gamma 1.7, not reset()'s 1.0.
        double values[5] = {685.0, 95.0, 0.0, 1.7, 0.6};
        if (const XMLElement* channel = element->findChild(kChannels[c], 0))
            for (int k = 0; k < 5; ++k)
                if (const XMLElement* child = channel->findChild(kNames[k], 0))
                    cScan(child->getValue(), "%lg", &values[k]);
        setParameters(values[0], values[1], values[2], values[3], values[4], c);
    }
    return true;
}
