#pragma once

#include "geometry/BezierCurve.h"

// A Bezier curve read as a function y = f(x): keys in ascending anchor x,
// one value per x. Its operations keep that order (insertions go between
// the right neighbours, handle edits are limited in x) and its lookups rely
// on it. The curve editors call the editing operations on a curve mapped
// into screen space, so distances apply in the caller's space.
class BezierCurve1D : public BezierCurve
{
public:
    // Handle-linking modes of adjustHandle.
    enum HandleLink { Independent = 0, Mirrored = 1, Aligned = 2 };

    explicit BezierCurve1D(int size = 0);
    explicit BezierCurve1D(const std::vector<Point2>& positions);
    explicit BezierCurve1D(const std::vector<Point>& points);
    BezierCurve1D(const BezierCurve1D& other);
    BezierCurve1D& operator=(const BezierCurve1D& other);
    ~BezierCurve1D() override;

    std::string typeString() const override;
    // The value at x with the extrapolation modes outside the keys; false
    // when the curve gives none there.
    bool evaluate(float x, float& value) const override;

    // Same points (all six coordinates and flags exactly) and the same
    // extrapolation modes; colour and sampling are not compared.
    virtual bool operator==(const BezierCurve1D& other) const;
    virtual bool operator!=(const BezierCurve1D& other) const;

    // The parameter t in [0, 1] at which the cubic p0..p3 has x within
    // tolerance of x, found by halving; out is the cubic's point at t. The
    // halving stops after a bounded number of steps, so an x outside
    // p0.x..p3.x, a tolerance below the precision of the values, or a value
    // that is not a number cannot stall it.
    static float solve(float x, const Point2& p0, const Point2& p1, const Point2& p2, const Point2& p3, Point2& out,
                       float tolerance);

    // Moves the anchor (which 0), in-handle end (1) or out-handle end (2) of
    // point idx towards target, limited so that x keeps running forwards.
    bool adjustHandle(int idx, const Point2& target, int which, int mode);
    // A new key on the curve at x (shape kept), or -1 when a key lies within
    // tolerance of x or x is not a number.
    int insertKey(float x, float tolerance);
    // The point owning the control point nearest to p (distances scaled per
    // axis); -1 on an empty curve.
    int findNearestControlPoint(const Point2& p, Point2& out, int& which, bool pullHandle, float xScale,
                                float yScale) const;
    bool deletePointNear(float x, float tolerance);
    // Lowest and highest value between the first and last key, sampled
    // every 0.01 (coarse: every 0.25, plus the keys).
    void valueRange(float& min, float& max) const;
    void valueRangeCoarse(float& min, float& max) const;
    // Key reduction over keys first..last; a negative tolerance is relative
    // to the span of the key values.
    bool reduceKeys(float tolerance, int first, int last);
    // The whole curve, or each run of selected keys on its own.
    bool reduceKeys(float tolerance, bool selectedOnly);

private:
    void sampleRange(float step, float& min, float& max) const;
};
