#include "geometry/Point2Param.h"

#include "geometry/ComponentXML.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const names[] = {"X", "Y"};
const char* const childNames[] = {"x", "y"};

} // namespace

Point2Param::Point2Param(const Point2& p)
    : Point2Param(p.x, p.y)
{
}

Point2Param::Point2Param(double x, double y)
    : v_{x, y}, colours_{QColor(255, 0, 0, 255), QColor(0, 255, 0, 255)}
{
}

Point2Param::~Point2Param() = default;

Param* Point2Param::clone() const
{
    return new Point2Param(*this);
}

void Point2Param::set(const Param& param)
{
    KV_ASSERT(typeString() == param.typeString());
    if (const auto* other = dynamic_cast<const Point2Param*>(&param)) {
        v_[0] = other->v_[0];
        v_[1] = other->v_[1];
    }
}

std::string Point2Param::typeString() const
{
    return "Point2";
}

unsigned Point2Param::numComponents() const
{
    return 2;
}

bool Point2Param::operator==(const Param& other) const
{
    const auto* o = dynamic_cast<const Point2Param*>(&other);
    return sameType(other) && o && std::fabs(v_[0] - o->v_[0]) < 1e-4 && std::fabs(v_[1] - o->v_[1]) < 1e-4;
}

bool Point2Param::operator!=(const Param& other) const
{
    const auto* o = dynamic_cast<const Point2Param*>(&other);
    return sameType(other) && o && !(*this == other);
}

std::string Point2Param::componentName(unsigned idx) const
{
    return idx < 2 ? names[idx] : std::string();
}

bool Point2Param::componentHasCurve(unsigned) const
{
    return true;
}

QColor Point2Param::componentColour(unsigned idx) const
{
    return idx < 2 ? colours_[idx] : Param::componentColour(idx);
}

void Point2Param::setComponentColour(unsigned idx, const QColor& colour)
{
    if (idx < 2)
        colours_[idx] = colour;
}

double Point2Param::getComponent(unsigned idx) const
{
    return idx < 2 ? v_[idx] : 0.0;
}

void Point2Param::setComponent(unsigned idx, double value)
{
    if (idx < 2)
        v_[idx] = value;
}

ParamRange& Point2Param::componentRange(unsigned idx)
{
    return ranges_[std::min(idx, 1u)];
}

XMLElement* Point2Param::getXML() const
{
    XMLElement* element = Param::getXML();
    ComponentXML::write(element, childNames, v_, 2);
    return element;
}

bool Point2Param::setXML(const XMLElement& element)
{
    if (!Param::setXML(element))
        return false;
    ComponentXML::read(element, childNames, v_, 2);
    return true;
}

ParamEditor* Point2Param::createEditor(QWidget* parent)
{
    return makeEditor(EditorKind::POINT2, parent);
}

void Point2Param::getValue(Point2& out) const
{
    out.x = v_[0];
    out.y = v_[1];
}

void Point2Param::get(double& x, double& y) const
{
    x = v_[0];
    y = v_[1];
}

void Point2Param::setValue(double x, double y)
{
    v_[0] = x;
    v_[1] = y;
}
