#include "geometry/IntParam.h"

#include "geometry/TextNumbers.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

IntParam::IntParam(int value)
    : value_(value)
{
}

IntParam::~IntParam() = default;

Param* IntParam::clone() const
{
    return new IntParam(*this);
}

void IntParam::set(const Param& param)
{
    KV_ASSERT(typeString() == param.typeString());
    if (const auto* other = dynamic_cast<const IntParam*>(&param))
        value_ = other->value_;
}

std::string IntParam::typeString() const
{
    return "Int";
}

unsigned IntParam::numComponents() const
{
    return 1;
}

bool IntParam::operator==(const Param& other) const
{
    const auto* o = dynamic_cast<const IntParam*>(&other);
    return sameType(other) && o && o->value_ == value_;
}

bool IntParam::operator!=(const Param& other) const
{
    const auto* o = dynamic_cast<const IntParam*>(&other);
    return sameType(other) && o && o->value_ != value_;
}

std::string IntParam::componentName(unsigned) const
{
    return "Value";
}

bool IntParam::componentHasCurve(unsigned) const
{
    return true;
}

double IntParam::getComponent(unsigned) const
{
    return double(value_);
}

void IntParam::setComponent(unsigned, double value)
{
    value_ = roundToInt(value);
}

ParamRange& IntParam::componentRange(unsigned)
{
    return range_;
}

XMLElement* IntParam::getXML() const
{
    XMLElement* element = Param::getXML();
    element->addChild(new XMLElement("value", cFormat("%d", value_)));
    return element;
}

bool IntParam::setXML(const XMLElement& element)
{
    if (!Param::setXML(element))
        return false;
    int value = 0;
    const XMLElement* child = element.findChild("value", 0);
    if (!child || cScan(child->getValue(), "%d", &value) != 1)
        value = 0;
    value_ = value;
    return true;
}

ParamEditor* IntParam::createEditor(QWidget* parent)
{
    return makeEditor(EditorKind::INT, parent);
}

ParamRange& IntParam::range()
{
    return range_;
}

void IntParam::getValue(int& out, bool clamped) const
{
    out = clamped ? truncToInt(range_.clamp(double(value_), range_.flags)) : value_;
}

void IntParam::setValue(int value, bool clamped)
{
    value_ = clamped ? truncToInt(range_.clamp(double(value), range_.flags)) : value;
}
