#include "geometry/BezierPointParam.h"

#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const names[] = {"LeftX", "LeftY", "AnchorX", "AnchorY", "RightX", "RightY"};

} // namespace

BezierPointParam::BezierPointParam()
{
    for (int i = 0; i < NUM_COMPONENTS; ++i)
        colours_[i] = i % 2 ? QColor(0, 255, 0, 255) : QColor(255, 0, 0, 255);
}

BezierPointParam::BezierPointParam(const BezierCurve::Point& key)
    : BezierPointParam()
{
    values_[0] = key.inHandle_.x;
    values_[1] = key.inHandle_.y;
    values_[2] = key.anchor_.x;
    values_[3] = key.anchor_.y;
    values_[4] = key.outHandle_.x;
    values_[5] = key.outHandle_.y;
}

BezierPointParam::BezierPointParam(const BezierPointParam& other)
    : Param(other)
{
    std::copy(other.values_, other.values_ + NUM_COMPONENTS, values_);
    std::copy(other.colours_, other.colours_ + NUM_COMPONENTS, colours_);
}

BezierPointParam::~BezierPointParam() = default;

void BezierPointParam::getKey(BezierCurve::Point& key) const
{
    key.inHandle_ = Point2(values_[0], values_[1]);
    key.anchor_ = Point2(values_[2], values_[3]);
    key.outHandle_ = Point2(values_[4], values_[5]);
}

Param* BezierPointParam::clone() const
{
    return new BezierPointParam(*this);
}

void BezierPointParam::set(const Param& param)
{
    KV_ASSERT(typeString() == param.typeString());
    if (const auto* other = dynamic_cast<const BezierPointParam*>(&param))
        std::copy(other->values_, other->values_ + NUM_COMPONENTS, values_);
}

std::string BezierPointParam::typeString() const
{
    return "BezierPoint";
}

unsigned BezierPointParam::numComponents() const
{
    return NUM_COMPONENTS;
}

bool BezierPointParam::operator==(const Param& other) const
{
    const auto* o = dynamic_cast<const BezierPointParam*>(&other);
    if (!sameType(other) || !o)
        return false;
    for (int i = 0; i < NUM_COMPONENTS; ++i) {
        if (!(std::fabs(values_[i] - o->values_[i]) < 1e-4))
            return false;
    }
    return true;
}

bool BezierPointParam::operator!=(const Param& other) const
{
    const auto* o = dynamic_cast<const BezierPointParam*>(&other);
    return sameType(other) && o && !(*this == other);
}

std::string BezierPointParam::componentName(unsigned idx) const
{
    return idx < unsigned(NUM_COMPONENTS) ? names[idx] : std::string();
}

bool BezierPointParam::componentHasCurve(unsigned idx) const
{
    return idx == 2 || idx == 3;
}

QColor BezierPointParam::componentColour(unsigned idx) const
{
    return idx < unsigned(NUM_COMPONENTS) ? colours_[idx] : Param::componentColour(idx);
}

void BezierPointParam::setComponentColour(unsigned idx, const QColor& colour)
{
    if (idx < unsigned(NUM_COMPONENTS))
        colours_[idx] = colour;
}

double BezierPointParam::getComponent(unsigned idx) const
{
    return idx < unsigned(NUM_COMPONENTS) ? values_[idx] : 0.0;
}

void BezierPointParam::setComponent(unsigned idx, double value)
{
    if (idx < unsigned(NUM_COMPONENTS))
        values_[idx] = value;
}

ParamRange& BezierPointParam::componentRange(unsigned idx)
{
    return ranges_[std::min(idx, unsigned(NUM_COMPONENTS - 1))];
}

ParamEditor* BezierPointParam::createEditor(QWidget*)
{
    KV_ASSERT(false);
    return nullptr;
}
