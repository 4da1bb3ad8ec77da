#pragma once

#include "geometry/types/Point2.h"

#include <QColor>

#include <cstdint>
#include <string>
#include <vector>

class IOReadBuffer;
class IOWriteBuffer;
class XMLElement;
struct Matrix3;

// A piecewise cubic Bezier curve: an ordered list of points, segment i
// joining point i to point i + 1 through the control points anchor i,
// anchor i + out handle i, anchor i+1 + in handle i+1, anchor i+1. Handles
// are kept relative to their anchor; both stored forms hold the handle ends
// as absolute positions. This class does not sort its points; the
// one-dimensional curves keep them in ascending x, and the operations marked
// "ascending x" rely on that.
class BezierCurve
{
public:
    // Bit values of Point::flags_; higher bits belong to the owner.
    static constexpr uint32_t Selected = 1;
    static constexpr uint32_t Keyed = 2;

    // Extrapolation modes before the first and after the last point.
    enum Extrapolation { Constant = 0, Linear = 1, NoExtrapolation = 2 };

    struct Point
    {
        Point2 inHandle_;
        Point2 anchor_;
        Point2 outHandle_;
        uint32_t flags_ = 0;
    };

    // `size` default points (a negative size is reported and gives none).
    explicit BezierCurve(int size = 0);
    explicit BezierCurve(const std::vector<Point>& points);
    // One point per position with zero handles, then automatic handles.
    explicit BezierCurve(const std::vector<Point2>& positions);
    BezierCurve(const BezierCurve& other);
    BezierCurve& operator=(const BezierCurve& other);
    virtual ~BezierCurve();

    // "bezier"; the one- and two-dimensional curves have their own.
    virtual std::string typeString() const;
    // Maps every anchor and handle end through m with the projective divide.
    virtual void transform(const Matrix3& m);
    // The point at curve parameter u (segment index plus fraction); the ends
    // for u outside the curve, (0, 0) for an empty curve.
    virtual Point2 pointAt(double u) const;
    // The curve's value at x as a function y = f(x); none in this class.
    virtual bool evaluate(float x, float& value) const;
    // A new element "curve" (the caller owns it).
    virtual XMLElement* getXML() const;
    // True when the element is this type's "curve" and held a usable point.
    virtual bool setXML(const XMLElement& element);
    // Ascending x: folds other's points in (this curve must hold a point).
    virtual void merge(const BezierCurve& other);
    // The binary record. False when the data ran short, held a damaged count
    // or came from a newer format than this one; the curve is then left
    // with the points read so far.
    virtual bool read(IOReadBuffer& buffer);
    virtual void write(IOWriteBuffer& buffer) const;

    int size() const { return int(points_.size()); }
    const std::vector<Point>& points() const { return points_; }
    std::vector<Point>& points() { return points_; }
    const Point& point(int idx) const { return points_[size_t(idx)]; }
    Point& point(int idx) { return points_[size_t(idx)]; }

    // which 0 the anchor, 1 the in-handle end, anything else the out-handle
    // end.
    Point2 getControlPoint(int idx, int which) const;
    const Point2& anchor(int idx) const { return points_[size_t(idx)].anchor_; }
    void setInHandlePosition(int idx, const Point2& p);
    void setOutHandlePosition(int idx, const Point2& p);
    // which 1 the in handle, 2 the out handle, else 0.
    float handleLength(int idx, int which) const;
    bool isInHandleZero(int idx) const;
    bool isOutHandleZero(int idx) const;
    bool hasZeroHandles(int idx) const;
    // Ascending x: the index of the point whose anchor x lies within 1e-6 of
    // x, -1 when none.
    int findPoint(float x) const;

    // Splits the segment holding u; the new point's index.
    int insertPoint(double u);
    bool deletePoint(unsigned u);
    void calculateHandles(int pos);
    void calculateHandles(int first, int last);
    void calculateAllHandles();
    // linear: zero handles; otherwise automatic ones.
    void updateHandles(int idx, bool linear);

    void setSelected(int idx, bool selected);
    void setKeyed(int idx, bool keyed);
    bool isSelected(int idx) const;
    void clearSelection();
    void selectAll(bool select);
    bool isPointInside(int idx, const Point2& min, const Point2& max) const;
    // Orders the corners in place, gives the points inside `select` and the
    // others its opposite; the number inside.
    int selectInRect(Point2& min, Point2& max, bool select);
    float selectedMinX() const;
    float selectedMaxX() const;
    int selectedCount() const;

    // OpenGL immediate mode, in the caller's colour and line state: the part
    // of the curve with xmin <= x <= xmax, and extension lines where the
    // curve evaluates outside its keys.
    void draw(float xmin, float xmax, float density) const;
    void drawAll(float density) const;

    int samples() const { return samples_; }
    void setSamples(int samples) { samples_ = samples; }
    int startExtrapolation() const { return startExtrapolation_; }
    int endExtrapolation() const { return endExtrapolation_; }
    void setStartExtrapolation(int mode) { startExtrapolation_ = mode; }
    void setEndExtrapolation(int mode) { endExtrapolation_ = mode; }
    const QColor& colour() const { return colour_; }
    void setColour(const QColor& colour) { colour_ = colour; }

    // The version of the binary record written and the newest read.
    static constexpr int BINARY_VERSION = 1;

protected:
    std::vector<Point> points_;
    int samples_ = 100;
    int startExtrapolation_ = 0;
    int endExtrapolation_ = 0;
    QColor colour_ = QColor(255, 255, 255, 255);
};
