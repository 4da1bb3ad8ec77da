#pragma once

#include "geometry/BezierAnimParam.h"

#include <memory>
#include <string>

// One named animated curve of a curves group, held as its own copy, with
// whether the curve editor shows it and whether it takes part in edits.
class CurvesGroupCurve
{
public:
    CurvesGroupCurve(const std::string& name, const BezierAnimParam& curve, bool shown, bool active);
    CurvesGroupCurve(const CurvesGroupCurve& other);
    CurvesGroupCurve& operator=(const CurvesGroupCurve& other);
    CurvesGroupCurve(CurvesGroupCurve&&) noexcept = default;
    CurvesGroupCurve& operator=(CurvesGroupCurve&&) noexcept = default;
    ~CurvesGroupCurve();

    const std::string& name() const { return name_; }
    const BezierAnimParam& curve() const { return *curve_; }
    BezierAnimParam& curve() { return *curve_; }

    std::string name_;
    bool shown_ = true;
    bool active_ = true;

private:
    std::unique_ptr<BezierAnimParam> curve_;
};
