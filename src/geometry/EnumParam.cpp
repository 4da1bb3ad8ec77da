#include "geometry/EnumParam.h"

#include "geometry/TextNumbers.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

EnumParam::EnumParam(const std::string& typeName, int value)
    : typeName_(typeName), value_(value)
{
}

EnumParam::EnumParam(int count, const char* const* labels)
    : value_(0), range_(0.0, double(count) - 1.0, 0)
{
    for (int i = 0; i < count; ++i)
        items_[i] = (labels && labels[i]) ? std::string(labels[i]) : std::string();
}

EnumParam::~EnumParam() = default;

Param* EnumParam::clone() const
{
    return new EnumParam(*this);
}

void EnumParam::set(const Param& param)
{
    KV_ASSERT(typeString() == param.typeString());
    // Only another enumeration has a value to take.
    if (const auto* other = dynamic_cast<const EnumParam*>(&param))
        value_ = other->value_;
}

std::string EnumParam::typeString() const
{
    return typeName_;
}

unsigned EnumParam::numComponents() const
{
    return 1;
}

bool EnumParam::operator==(const Param& other) const
{
    const auto* enumOther = dynamic_cast<const EnumParam*>(&other);
    return sameType(other) && enumOther && enumOther->value_ == value_;
}

bool EnumParam::operator!=(const Param& other) const
{
    const auto* enumOther = dynamic_cast<const EnumParam*>(&other);
    return sameType(other) && enumOther && enumOther->value_ != value_;
}

std::string EnumParam::componentName(unsigned) const
{
    return "Enum";
}

bool EnumParam::componentHasCurve(unsigned) const
{
    return false;
}

double EnumParam::getComponent(unsigned) const
{
    return double(value_);
}

void EnumParam::setComponent(unsigned, double value)
{
    value_ = roundToInt(value);
}

ParamRange& EnumParam::componentRange(unsigned)
{
    return range_;
}

int EnumParam::defaultInterpMode(unsigned) const
{
    return 1;
}

XMLElement* EnumParam::getXML() const
{
    XMLElement* element = Param::getXML();
    element->addChild(new XMLElement("value", cFormat("%d", value_)));
    return element;
}

bool EnumParam::setXML(const XMLElement& element)
{
    if (!Param::setXML(element))
        return false;
    if (const XMLElement* child = element.findChild("value", 0)) {
        int value = 0;
        if (cScan(child->getValue(), "%d", &value) == 1)
            value_ = value;
    }
    return true;
}

ParamEditor* EnumParam::createEditor(QWidget* parent)
{
    return makeEditor(EditorKind::ENUM, parent);
}

EnumParam::Items& EnumParam::items()
{
    return items_;
}

ParamRange& EnumParam::range()
{
    return range_;
}

void EnumParam::getValue(int& out) const
{
    out = truncToInt(range_.clamp(double(value_), range_.flags));
}

void EnumParam::setValue(int value)
{
    value_ = truncToInt(range_.clamp(double(value), range_.flags));
}
