#pragma once

#include "geometry/BezierAnimParam.h"

// The typed face of an animated parameter of one kind T (FloatParam,
// RGBParam, Point2Param, Point3Param, BezierPointParam), built over T with
// every component 0.
template <class T>
class BezierAnimParamType : public BezierAnimParam
{
public:
    BezierAnimParamType() : BezierAnimParam(T()) {}
    BezierAnimParamType(const BezierAnimParamType& other) = default;
    BezierAnimParamType& operator=(const BezierAnimParamType& other) = default;
    ~BezierAnimParamType() override = default;

    AnimParam* clone() const override { return new BezierAnimParamType(*this); }

    // The value at time, starting from all components 0 (which is what a
    // disabled parameter gives).
    T evaluate(double time) const
    {
        T value;
        getValue(time, value);
        return value;
    }
};
