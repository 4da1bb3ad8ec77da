#include "geometry/Point3Param.h"

#include "geometry/ComponentXML.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const names[] = {"X", "Y", "Z"};
const char* const childNames[] = {"x", "y", "z"};

} // namespace

Point3Param::Point3Param(const Vector3& v)
    : Point3Param(v.x, v.y, v.z)
{
}

Point3Param::Point3Param(double x, double y, double z)
    : v_{x, y, z}, colours_{QColor(255, 0, 0, 255), QColor(0, 255, 0, 255), QColor(0, 0, 255, 255)}
{
}

Point3Param::~Point3Param() = default;

Param* Point3Param::clone() const
{
    return new Point3Param(*this);
}

void Point3Param::set(const Param& param)
{
    KV_ASSERT(typeString() == param.typeString());
    if (const auto* other = dynamic_cast<const Point3Param*>(&param))
        std::copy(other->v_, other->v_ + 3, v_);
}

std::string Point3Param::typeString() const
{
    return "Point3";
}

unsigned Point3Param::numComponents() const
{
    return 3;
}

bool Point3Param::operator==(const Param& other) const
{
    const auto* o = dynamic_cast<const Point3Param*>(&other);
    if (!sameType(other) || !o)
        return false;
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(v_[i] - o->v_[i]) < 1e-4))
            return false;
    }
    return true;
}

bool Point3Param::operator!=(const Param& other) const
{
    const auto* o = dynamic_cast<const Point3Param*>(&other);
    return sameType(other) && o && !(*this == other);
}

std::string Point3Param::componentName(unsigned idx) const
{
    return idx < 3 ? names[idx] : std::string();
}

bool Point3Param::componentHasCurve(unsigned) const
{
    return true;
}

QColor Point3Param::componentColour(unsigned idx) const
{
    return idx < 3 ? colours_[idx] : Param::componentColour(idx);
}

void Point3Param::setComponentColour(unsigned idx, const QColor& colour)
{
    if (idx < 3)
        colours_[idx] = colour;
}

double Point3Param::getComponent(unsigned idx) const
{
    return idx < 3 ? v_[idx] : 0.0;
}

void Point3Param::setComponent(unsigned idx, double value)
{
    if (idx < 3)
        v_[idx] = value;
}

ParamRange& Point3Param::componentRange(unsigned idx)
{
    return ranges_[std::min(idx, 2u)];
}

XMLElement* Point3Param::getXML() const
{
    XMLElement* element = Param::getXML();
    ComponentXML::write(element, childNames, v_, 3);
    return element;
}

bool Point3Param::setXML(const XMLElement& element)
{
    if (!Param::setXML(element))
        return false;
    ComponentXML::read(element, childNames, v_, 3);
    return true;
}

ParamEditor* Point3Param::createEditor(QWidget* parent)
{
    return makeEditor(EditorKind::POINT3, parent);
}

void Point3Param::getValue(Vector3& out) const
{
    out = Vector3(v_[0], v_[1], v_[2]);
}

void Point3Param::get(double& x, double& y, double& z) const
{
    x = v_[0];
    y = v_[1];
    z = v_[2];
}

void Point3Param::setValue(double x, double y, double z)
{
    v_[0] = x;
    v_[1] = y;
    v_[2] = z;
}
