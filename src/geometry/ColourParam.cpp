#include "geometry/ColourParam.h"

#include "geometry/TextNumbers.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <cmath>

ColourParam::ColourParam(int numComponents)
    : numComponents_(numComponents)
{
    KV_ASSERT((numComponents_ > 0) && (numComponents_ <= MAX_COMPONENTS_));
    // The arrays hold MAX_COMPONENTS_; a count past them would index beyond.
    numComponents_ = std::clamp(numComponents_, 1, MAX_COMPONENTS_);
}

ColourParam::~ColourParam() = default;

void ColourParam::set(const Param& param)
{
    KV_ASSERT(typeString() == param.typeString());
    const auto* other = dynamic_cast<const ColourParam*>(&param);
    if (!other)
        return;
    KV_ASSERT(numComponents_ == ((const ColourParam &)param).numComponents_);
    for (int i = 0; i < numComponents_; ++i)
        values_[i] = other->values_[i];
}

unsigned ColourParam::numComponents() const
{
    return unsigned(numComponents_);
}

namespace {

bool sameValues(const double* a, const double* b, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!(std::fabs(a[i] - b[i]) < 1e-4))
            return false;
    }
    return true;
}

} // namespace

bool ColourParam::operator==(const Param& other) const
{
    const auto* o = dynamic_cast<const ColourParam*>(&other);
    return sameType(other) && o && sameValues(values_, o->values_, numComponents_);
}

bool ColourParam::operator!=(const Param& other) const
{
    const auto* o = dynamic_cast<const ColourParam*>(&other);
    return sameType(other) && o && !sameValues(values_, o->values_, numComponents_);
}

bool ColourParam::componentHasCurve(unsigned) const
{
    return true;
}

QColor ColourParam::componentColour(unsigned idx) const
{
    return idx < unsigned(MAX_COMPONENTS_) ? colours_[idx] : Param::componentColour(idx);
}

void ColourParam::setComponentColour(unsigned idx, const QColor& colour)
{
    if (idx < unsigned(MAX_COMPONENTS_))
        colours_[idx] = colour;
}

double ColourParam::getComponent(unsigned idx) const
{
    return idx < unsigned(MAX_COMPONENTS_) ? values_[idx] : 0.0;
}

void ColourParam::setComponent(unsigned idx, double value)
{
    if (idx < unsigned(MAX_COMPONENTS_))
        values_[idx] = value;
}

ParamRange& ColourParam::componentRange(unsigned idx)
{
    return ranges_[std::min(idx, unsigned(MAX_COMPONENTS_ - 1))];
}

XMLElement* ColourParam::getXML() const
{
    XMLElement* element = Param::getXML();
    const int count = int(numComponents());
    for (int i = 0; i < count && i < MAX_COMPONENTS_; ++i)
        element->addChild(new XMLElement(cFormat("colour%d", i), cFormat("%g", values_[i])));
    return element;
}

bool ColourParam::setXML(const XMLElement& element)
{
    if (!Param::setXML(element))
        return false;
    const int count = int(numComponents());
    for (int i = 0; i < count && i < MAX_COMPONENTS_; ++i) {
        double value = 0.0;
        const XMLElement* child = element.findChild(cFormat("colour%d", i), 0);
        if (!child || cScan(child->getValue(), "%lg", &value) != 1)
            value = 0.0;
        values_[i] = value;
    }
    return true;
}

ParamEditor* ColourParam::createEditor(QWidget* parent)
{
    return makeEditor(EditorKind::COLOUR, parent);
}

void ColourParam::getRGB(double& red, double& green, double& blue) const
{
    red = values_[0];
    green = values_[1];
    blue = values_[2];
}

void ColourParam::setRGB(double red, double green, double blue)
{
    values_[0] = red;
    values_[1] = green;
    values_[2] = blue;
}
