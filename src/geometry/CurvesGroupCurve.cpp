#include "geometry/CurvesGroupCurve.h"

namespace
{

std::unique_ptr<BezierAnimParam> copyOf(const BezierAnimParam& curve)
{
    // clone keeps the curve's own kind (and its id, which editors match on).
    return std::unique_ptr<BezierAnimParam>(static_cast<BezierAnimParam*>(curve.clone()));
}

} // namespace

CurvesGroupCurve::CurvesGroupCurve(const std::string& name, const BezierAnimParam& curve, bool shown, bool active)
    : name_(name), shown_(shown), active_(active), curve_(copyOf(curve))
{
}

CurvesGroupCurve::CurvesGroupCurve(const CurvesGroupCurve& other)
    : name_(other.name_), shown_(other.shown_), active_(other.active_), curve_(copyOf(*other.curve_))
{
}

CurvesGroupCurve& CurvesGroupCurve::operator=(const CurvesGroupCurve& other)
{
    if (this != &other) {
        name_ = other.name_;
        shown_ = other.shown_;
        active_ = other.active_;
        curve_ = copyOf(*other.curve_);
    }
    return *this;
}

CurvesGroupCurve::~CurvesGroupCurve() = default;
