#include "geometry/FloatParam.h"

#include "geometry/TextNumbers.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <cmath>

FloatParam::FloatParam(double value)
    : value_(float(value))
{
}

FloatParam::~FloatParam() = default;

Param* FloatParam::clone() const
{
    return new FloatParam(*this);
}

void FloatParam::set(const Param& param)
{
    KV_ASSERT(typeString() == param.typeString());
    if (const auto* other = dynamic_cast<const FloatParam*>(&param))
        value_ = other->value_;
}

std::string FloatParam::typeString() const
{
    return "Float";
}

unsigned FloatParam::numComponents() const
{
    return 1;
}

bool FloatParam::operator==(const Param& other) const
{
    const auto* o = dynamic_cast<const FloatParam*>(&other);
    return sameType(other) && o && std::fabs(o->value_ - value_) < 1e-4f;
}

bool FloatParam::operator!=(const Param& other) const
{
    const auto* o = dynamic_cast<const FloatParam*>(&other);
    return sameType(other) && o && !(std::fabs(o->value_ - value_) < 1e-4f);
}

std::string FloatParam::componentName(unsigned) const
{
    return "Value";
}

bool FloatParam::componentHasCurve(unsigned) const
{
    return true;
}

double FloatParam::getComponent(unsigned) const
{
    return double(value_);
}

void FloatParam::setComponent(unsigned, double value)
{
    value_ = float(value);
}

ParamRange& FloatParam::componentRange(unsigned)
{
    return range_;
}

XMLElement* FloatParam::getXML() const
{
    XMLElement* element = Param::getXML();
    element->addChild(new XMLElement("value", cFormat("%g", double(value_))));
    return element;
}

bool FloatParam::setXML(const XMLElement& element)
{
    if (!Param::setXML(element))
        return false;
    float value = 0.0f;
    const XMLElement* child = element.findChild("value", 0);
    if (!child || cScan(child->getValue(), "%g", &value) != 1)
        value = 0.0f;
    value_ = value;
    return true;
}

ParamEditor* FloatParam::createEditor(QWidget* parent)
{
    return makeEditor(EditorKind::FLOAT, parent);
}

ParamRange& FloatParam::range()
{
    return range_;
}

void FloatParam::getValue(float& out, bool clamped) const
{
    out = clamped ? float(range_.clamp(double(value_), range_.flags)) : value_;
}

void FloatParam::setValue(float value, bool clamped)
{
    value_ = clamped ? float(range_.clamp(double(value), range_.flags)) : value;
}
