#pragma once

#include "geometry/BezierCurve1D.h"

// The key curve of one component of an animated parameter: frames on x,
// the component's value on y, with smooth (mode 0) or held interpolation
// and the in and out points of the parameter's frame range (kept with the
// curve; lookups do not clamp to them).
class BezierParam : public BezierCurve1D
{
public:
    // Keys are found and set within this many frames.
    static constexpr double KEY_TOLERANCE = 1e-4;

    BezierParam();
    BezierParam(const BezierParam& other);
    // Anchors with automatic handles, mode 0, in and out points at the
    // first and last position's x.
    explicit BezierParam(const std::vector<Point2>& positions);
    BezierParam& operator=(const BezierParam& other);
    ~BezierParam() override;

    // The base element followed by "interpMode", "inPoint" and "outPoint".
    XMLElement* getXML() const override;
    bool setXML(const XMLElement& element) override;
    // The key record: count, keys (in-handle end, anchor, out-handle end,
    // flags), interpolation mode, in point, out point.
    void write(IOWriteBuffer& buffer) const override;
    using BezierCurve::merge;
    using BezierCurve::read;
    // Widens the in and out points to cover both curves, then merges keys.
    virtual void merge(const BezierParam& other);
    // The key record of a data file of the given version (flags from
    // version 1 on). False when the data ran short or held a damaged count;
    // the curve then keeps the keys read so far.
    virtual bool read(IOReadBuffer& buffer, int version);

    // True when a key lies within tolerance of x; index is that key, or the
    // position a key at x would take.
    bool findKey(double x, int& index, double tolerance) const;
    bool isKey(double x, double tolerance) const;
    // Keys (x, value) with zero handles; true when a new key was made.
    bool setKey(double x, double value);
    // The same, giving the key flags; a key whose flags share a bit with a
    // non-zero protectMask is left as it is.
    bool setKey(double x, double value, int flags, int protectMask);
    // x of the key at index clamped into the keys; 0 without keys.
    double keyPosition(int index) const;
    void removeKey(int pos);
    void removeKeys(int startpos, int endpos);
    void removeAllKeys();
    void extendRange();

    // The curve parameter at which the curve's x equals t (t within the
    // keys); a bounded halving like BezierCurve1D::solve.
    double solve(double t, double tolerance) const;
    // The value at time t: 0 without keys, the end values outside them.
    double valueAt(double t) const;

    int interpMode() const { return interpMode_; }
    void setInterpMode(int mode) { interpMode_ = mode; }
    double inPoint() const { return inPoint_; }
    double outPoint() const { return outPoint_; }
    void setInPoint(double x) { inPoint_ = x; }
    void setOutPoint(double x) { outPoint_ = x; }

protected:
    // insertKey in double precision: the index of a new key at x (shape
    // kept), or -1 when a key lies within KEY_TOLERANCE. Frame numbers far
    // from zero would otherwise round onto a neighbouring key in single
    // precision and the key would silently not be set.
    int insertKeyAt(double x);
    // The index of the key within KEY_TOLERANCE of x, or of a key made
    // there (created set); -1 when none could be made.
    int keyIndexFor(double x, bool& created);

    int interpMode_ = 0;
    double inPoint_ = 0.0;
    double outPoint_ = 0.0;
};
