#include "geometry/Param.h"

#include "utils/XMLElement.h"

Param::~Param() = default;

bool Param::operator!=(const Param& other) const
{
    return !(*this == other);
}

QColor Param::componentColour(unsigned) const
{
    return QColor(255, 255, 255, 255);
}

void Param::setComponentColour(unsigned, const QColor&)
{
}

int Param::defaultInterpMode(unsigned) const
{
    return 0;
}

XMLElement* Param::getXML() const
{
    auto* element = new XMLElement("param");
    element->setAttribute("type", typeString());
    return element;
}

bool Param::setXML(const XMLElement& element)
{
    return element.getName() == "param" && element.hasAttribute("type") &&
           element.getAttribute("type") == typeString();
}

bool Param::sameType(const Param& other) const
{
    return typeString() == other.typeString();
}
