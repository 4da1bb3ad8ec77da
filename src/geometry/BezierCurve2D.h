#pragma once

#include "geometry/BezierCurve.h"

// A planar outline made of cubic Bezier segments, open or closed, as the roto
// and ellipse masks draw it. Key i sits at curve parameter i; an open curve
// of n keys has n - 1 segments and runs on in straight lines past its ends,
// a closed one has n, the last joining key n - 1 back to key 0. Distances in
// the picking operations are compared in single precision, as the masks'
// screen-space hit tests have always been.
class BezierCurve2D : public BezierCurve
{
public:
    // Handle-linking modes of adjustHandle.
    enum HandleLink { Independent = 0, Mirrored = 1, Aligned = 2 };

    // `size` keys at the origin with zero tangents, open.
    explicit BezierCurve2D(int size = 0);
    BezierCurve2D(const BezierCurve2D& other);
    BezierCurve2D& operator=(const BezierCurve2D& other);
    ~BezierCurve2D() override;

    // "bezier2d".
    std::string typeString() const override;
    // The same as evaluate(u).
    Point2 pointAt(double u) const override;
    using BezierCurve::evaluate;
    // The point at curve parameter x: (0, 0) with no keys, the key with
    // one; an open curve is extended before its first key along the first
    // in-tangent and after its last along the last out-tangent (the chord to
    // the neighbour where that tangent is zero), a closed one wraps. A
    // parameter that is not finite gives a point that is not a number.
    Point2 evaluate(double x) const;

    // Element "curve" of type "bezier2d": a "point" per key (position, then
    // the absolute in- and out-handle ends, "%f") and "closed".
    XMLElement* getXML() const override;
    // Empties the curve, then reads the keys of such an element; points that
    // scan neither 2 nor 6 numbers, or hold a value that is not finite, are
    // skipped. True when a key was read.
    bool setXML(const XMLElement& element) override;
    // int32 version 1, one byte closed flag, then the base record. A newer
    // version is read as version 1 with a logged warning. False on damaged
    // or short data; the curve is then unchanged.
    bool read(IOReadBuffer& buffer) override;
    void write(IOWriteBuffer& buffer) const override;

    // Same keys (positions, tangents and flags exactly) and the same closed
    // flag; colour, sampling and extrapolation are not compared.
    virtual bool operator==(const BezierCurve2D& other) const;
    virtual bool operator!=(const BezierCurve2D& other) const;

    // (1-t)^3 p0 + 3t(1-t)^2 p1 + 3t^2(1-t) p2 + t^3 p3, weights in single
    // precision.
    static Point2 bezierPoint2D(float t, const Point2& p0, const Point2& p1, const Point2& p2, const Point2& p3);

    // Moves key idx's anchor (which 0, handles follow), in-handle end (1) or
    // out-handle end (2) onto target. Dragging a handle in Mirrored mode
    // puts the opposite handle at the mirror image through the anchor; in
    // Aligned mode it points the opposite way with the dragged handle's
    // length before the drag. False, and nothing changed, for a key that
    // does not exist.
    bool adjustHandle(int idx, const Point2& target, int which, int mode);
    // The key owning the anchor or handle end nearest p (anchor, in, out of
    // each key in order; the first of equals wins); which receives 0, 1 or 2
    // and out its position. -1 and which -1 with no keys.
    int findNearestHandle(const Point2& p, Point2& out, int& which) const;
    // The key whose anchor is nearest p, ignoring key skip; -1 when none.
    int findNearestPoint(const Point2& p, Point2& out, int skip) const;
    // The first of the parameters 0, step, 2 step, ... (summed in single
    // precision) up to the segment count whose point is nearest p; -1 for an
    // open curve without keys, or a step that is not positive and finite.
    float findNearestParameter(const Point2& p, float step) const;
    // The segment holding the point of the curve nearest p (straight
    // segments exactly, curved ones sampled every 0.025); closest receives
    // it. -1 when the curve has no segment.
    int findNearestOnCurve(const Point2& p, Point2& closest) const;
    // Half the shoelace sum over the closed polygon of the key positions
    // (positive counter-clockwise with y up); 0 for an open curve or fewer
    // than 3 keys. Tangents play no part.
    double signedArea() const;
    // Appends a key with zero tangents.
    bool addPoint(const Point2& position);

    bool isClosed() const { return closed_; }
    void setClosed(bool closed) { closed_ = closed; }
    // The number of segments: n when closed, n - 1 when open.
    int numSegments() const { return closed_ ? size() : size() - 1; }

    static constexpr int BINARY_VERSION_2D = 1;

private:
    bool closed_ = false;
};
