#include "geometry/ToggleParam.h"

#include "geometry/TextNumbers.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <cmath>

ToggleParam::ToggleParam(bool value)
    : value_(value)
{
}

ToggleParam::~ToggleParam() = default;

Param* ToggleParam::clone() const
{
    return new ToggleParam(*this);
}

void ToggleParam::set(const Param& param)
{
    KV_ASSERT(typeString() == param.typeString());
    if (const auto* other = dynamic_cast<const ToggleParam*>(&param))
        value_ = other->value_;
}

std::string ToggleParam::typeString() const
{
    return "Toggle";
}

unsigned ToggleParam::numComponents() const
{
    return 1;
}

bool ToggleParam::operator==(const Param& other) const
{
    const auto* o = dynamic_cast<const ToggleParam*>(&other);
    return sameType(other) && o && o->value_ == value_;
}

bool ToggleParam::operator!=(const Param& other) const
{
    const auto* o = dynamic_cast<const ToggleParam*>(&other);
    return sameType(other) && o && o->value_ != value_;
}

std::string ToggleParam::componentName(unsigned) const
{
    return "Value";
}

bool ToggleParam::componentHasCurve(unsigned) const
{
    return true;
}

double ToggleParam::getComponent(unsigned) const
{
    return value_ ? 1.0 : 0.0;
}

void ToggleParam::setComponent(unsigned, double value)
{
    // NaN compares unequal to 0 and would switch the toggle on.
    value_ = !std::isnan(value) && std::floor(value + 0.5) != 0.0;
}

ParamRange& ToggleParam::componentRange(unsigned)
{
    static ParamRange range(0.0, 1.0, ParamRange::ClampMin | ParamRange::ClampMax);
    return range;
}

int ToggleParam::defaultInterpMode(unsigned) const
{
    return 1;
}

XMLElement* ToggleParam::getXML() const
{
    XMLElement* element = Param::getXML();
    element->addChild(new XMLElement("value", value_ ? "true" : "false"));
    return element;
}

bool ToggleParam::setXML(const XMLElement& element)
{
    if (!Param::setXML(element))
        return false;
    const XMLElement* child = element.findChild("value", 0);
    value_ = child && child->getValue() == "true";
    return true;
}

ParamEditor* ToggleParam::createEditor(QWidget* parent)
{
    return makeEditor(EditorKind::TOGGLE, parent);
}
