#include "geometry/StringParam.h"

#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

StringParam::StringParam(const std::string& value)
    : value_(value)
{
}

StringParam::~StringParam() = default;

Param* StringParam::clone() const
{
    return new StringParam(*this);
}

void StringParam::set(const Param& param)
{
    KV_ASSERT(typeString() == param.typeString());
    if (const auto* other = dynamic_cast<const StringParam*>(&param))
        value_ = other->value_;
}

std::string StringParam::typeString() const
{
    return "String";
}

unsigned StringParam::numComponents() const
{
    return 1;
}

bool StringParam::operator==(const Param& other) const
{
    const auto* o = dynamic_cast<const StringParam*>(&other);
    return sameType(other) && o && o->value_ == value_;
}

bool StringParam::operator!=(const Param& other) const
{
    const auto* o = dynamic_cast<const StringParam*>(&other);
    return sameType(other) && o && o->value_ != value_;
}

std::string StringParam::componentName(unsigned) const
{
    return "Value";
}

bool StringParam::componentHasCurve(unsigned) const
{
    return false;
}

double StringParam::getComponent(unsigned) const
{
    return 0.0;
}

void StringParam::setComponent(unsigned, double)
{
    value_.clear();
}

ParamRange& StringParam::componentRange(unsigned)
{
    static ParamRange range(0.0, 0.0, ParamRange::ClampMin | ParamRange::ClampMax);
    return range;
}

int StringParam::defaultInterpMode(unsigned) const
{
    return 1;
}

XMLElement* StringParam::getXML() const
{
    XMLElement* element = Param::getXML();
    element->addChild(new XMLElement("value", value_));
    return element;
}

bool StringParam::setXML(const XMLElement& element)
{
    if (!Param::setXML(element))
        return false;
    const XMLElement* child = element.findChild("value", 0);
    value_ = child ? child->getValue() : std::string();
    return true;
}

ParamEditor* StringParam::createEditor(QWidget* parent)
{
    return makeEditor(EditorKind::STRING, parent);
}
