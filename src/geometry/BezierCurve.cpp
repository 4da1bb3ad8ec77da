#include "geometry/BezierCurve.h"

#include "geometry/MatrixUtils.h"
#include "geometry/TextNumbers.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <cmath>

namespace {

Point2 add(const Point2& a, const Point2& b)
{
    return Point2(a.x + b.x, a.y + b.y);
}

Point2 sub(const Point2& a, const Point2& b)
{
    return Point2(a.x - b.x, a.y - b.y);
}

Point2 scale(const Point2& a, double s)
{
    return Point2(a.x * s, a.y * s);
}

double squaredLength(const Point2& p)
{
    return p.x * p.x + p.y * p.y;
}

bool hasHandles(const BezierCurve::Point& p)
{
    return squaredLength(p.inHandle_) > 0.0 || squaredLength(p.outHandle_) > 0.0;
}

bool isFinite(const Point2& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

int channel(int value)
{
    return std::clamp(value, 0, 255);
}

} // namespace

BezierCurve::BezierCurve(int size)
{
    KV_ASSERT(size >= 0);
    if (size > 0)
        points_.resize(size_t(size));
}

BezierCurve::BezierCurve(const std::vector<Point>& points)
    : points_(points)
{
}

BezierCurve::BezierCurve(const std::vector<Point2>& positions)
{
    points_.reserve(positions.size());
    for (const Point2& p : positions) {
        Point point;
        point.anchor_ = p;
        points_.push_back(point);
    }
    calculateAllHandles();
}

BezierCurve::BezierCurve(const BezierCurve& other) = default;

BezierCurve& BezierCurve::operator=(const BezierCurve& other) = default;

BezierCurve::~BezierCurve() = default;

std::string BezierCurve::typeString() const
{
    return "bezier";
}

void BezierCurve::transform(const Matrix3& m)
{
    for (Point& p : points_) {
        const Point2 anchor = mat3ProjectPoint(p.anchor_, m);
        const Point2 in = mat3ProjectPoint(add(p.anchor_, p.inHandle_), m);
        const Point2 out = mat3ProjectPoint(add(p.anchor_, p.outHandle_), m);
        p.anchor_ = anchor;
        p.inHandle_ = sub(in, anchor);
        p.outHandle_ = sub(out, anchor);
    }
}

Point2 BezierCurve::pointAt(double u) const
{
    if (points_.empty())
        return Point2();
    if (!(u > 0.0))
        return points_.front().anchor_;
    if (u >= double(points_.size() - 1))
        return points_.back().anchor_;
    const size_t i = size_t(u);
    const double t = u - double(i);
    const Point& a = points_[i];
    const Point& b = points_[i + 1];
    const Point2 p0 = a.anchor_;
    const Point2 p1 = add(a.anchor_, a.outHandle_);
    const Point2 p2 = add(b.anchor_, b.inHandle_);
    const Point2 p3 = b.anchor_;
    const double s = 1.0 - t;
    const double c0 = s * s * s, c1 = 3.0 * s * s * t, c2 = 3.0 * s * t * t, c3 = t * t * t;
    return Point2(c0 * p0.x + c1 * p1.x + c2 * p2.x + c3 * p3.x, c0 * p0.y + c1 * p1.y + c2 * p2.y + c3 * p3.y);
}

bool BezierCurve::evaluate(float, float&) const
{
    return false;
}

XMLElement* BezierCurve::getXML() const
{
    auto* element = new XMLElement("curve");
    element->setAttribute("type", typeString());
    element->addChild(new XMLElement("extrapolation", cFormat("%d %d", startExtrapolation_, endExtrapolation_)));
    element->addChild(
        new XMLElement("colour", cFormat("%d %d %d", colour_.red(), colour_.green(), colour_.blue())));
    for (const Point& p : points_) {
        const int flags = int(p.flags_);
        if (!hasHandles(p)) {
            element->addChild(new XMLElement("pA", cFormat("%f %f %d", p.anchor_.x, p.anchor_.y, flags)));
        } else {
            const Point2 in = add(p.anchor_, p.inHandle_);
            const Point2 out = add(p.anchor_, p.outHandle_);
            element->addChild(new XMLElement(
                "point", cFormat("%f %f %f %f %f %f %d", p.anchor_.x, p.anchor_.y, in.x, in.y, out.x, out.y, flags)));
        }
    }
    return element;
}

bool BezierCurve::setXML(const XMLElement& element)
{
    points_.clear();
    if (element.getName() != "curve" || !element.hasAttribute("type") ||
        element.getAttribute("type") != typeString())
        return false;

    startExtrapolation_ = 0;
    endExtrapolation_ = 0;
    if (const XMLElement* child = element.findChild("extrapolation", 0)) {
        int start = 0, end = 0;
        if (cScan(child->getValue(), "%d %d", &start, &end) == 2) {
            startExtrapolation_ = start;
            endExtrapolation_ = end;
        }
    }
    colour_ = QColor(255, 255, 255, 255);
    if (const XMLElement* child = element.findChild("colour", 0)) {
        int r = 0, g = 0, b = 0;
        if (cScan(child->getValue(), "%d %d %d", &r, &g, &b) == 3)
            colour_ = QColor(channel(r), channel(g), channel(b), 255);
    }

    for (int i = 0; i < element.getNumChildren(); ++i) {
        const XMLElement* child = element.getChild(i);
        const std::string& name = child->getName();
        Point p;
        if (name == "point") {
            double v[6] = {};
            int flags = 0;
            const int n = cScan(child->getValue(), "%lg %lg %lg %lg %lg %lg %d", &v[0], &v[1], &v[2], &v[3], &v[4],
                                &v[5], &flags);
            if (n != 2 && n != 6 && n != 7)
                continue;
            p.anchor_ = Point2(v[0], v[1]);
            if (n >= 6) {
                p.inHandle_ = sub(Point2(v[2], v[3]), p.anchor_);
                p.outHandle_ = sub(Point2(v[4], v[5]), p.anchor_);
            }
            p.flags_ = n == 7 ? uint32_t(flags) : 0u;
        } else if (name == "pA" || name == "pointA") {
            double x = 0.0, y = 0.0;
            int flags = 0;
            if (cScan(child->getValue(), "%lg %lg %d", &x, &y, &flags) != 3)
                continue;
            p.anchor_ = Point2(x, y);
            p.flags_ = uint32_t(flags);
        } else {
            continue;
        }
        // A point at infinity or not a number would stall every lookup.
        if (!isFinite(p.anchor_) || !isFinite(p.inHandle_) || !isFinite(p.outHandle_))
            continue;
        points_.push_back(p);
    }
    return !points_.empty();
}

void BezierCurve::merge(const BezierCurve& other)
{
    if (points_.empty()) {
        // Nothing to fold into: the other's points in their order.
        KV_ASSERT(!points_.empty());
        points_ = other.points_;
        return;
    }
    const double lo = points_.front().anchor_.x;
    const double hi = points_.back().anchor_.x;
    for (const Point& q : other.points_) {
        const double x = q.anchor_.x;
        if (lo <= x && x <= hi) {
            auto match = std::find_if(points_.begin(), points_.end(),
                                      [x](const Point& p) { return std::fabs(p.anchor_.x - x) <= 1e-6; });
            if (match != points_.end()) {
                match->inHandle_ = scale(add(match->inHandle_, q.inHandle_), 0.5);
                match->anchor_ = scale(add(match->anchor_, q.anchor_), 0.5);
                match->outHandle_ = scale(add(match->outHandle_, q.outHandle_), 0.5);
                match->flags_ |= q.flags_;
                continue;
            }
        }
        if (x < points_.front().anchor_.x) {
            points_.insert(points_.begin(), q);
        } else if (x > points_.back().anchor_.x) {
            points_.push_back(q);
        } else {
            for (size_t j = 0; j + 1 < points_.size(); ++j) {
                if (points_[j].anchor_.x < x && x < points_[j + 1].anchor_.x) {
                    points_.insert(points_.begin() + std::ptrdiff_t(j + 1), q);
                    break;
                }
            }
        }
    }
}

bool BezierCurve::read(IOReadBuffer& buffer)
{
    const int version = buffer.getInt();
    if (version > BINARY_VERSION || buffer.failed())
        return false;
    startExtrapolation_ = buffer.getInt();
    endExtrapolation_ = buffer.getInt();
    const int r = buffer.getInt();
    const int g = buffer.getInt();
    const int b = buffer.getInt();
    colour_ = QColor(channel(r), channel(g), channel(b), 255);
    points_.clear();
    // The smallest point is its byte, two floats and its flags.
    const int count = buffer.getCount(1 + 2 * 4 + 4);
    if (count < 0)
        return false;
    points_.reserve(size_t(count));
    for (int i = 0; i < count && !buffer.failed(); ++i) {
        Point p;
        const bool full = buffer.getChar() == 1;
        p.anchor_.x = double(buffer.getFloat());
        p.anchor_.y = double(buffer.getFloat());
        if (full) {
            Point2 in, out;
            in.x = double(buffer.getFloat());
            in.y = double(buffer.getFloat());
            out.x = double(buffer.getFloat());
            out.y = double(buffer.getFloat());
            p.inHandle_ = sub(in, p.anchor_);
            p.outHandle_ = sub(out, p.anchor_);
        }
        p.flags_ = uint32_t(buffer.getInt());
        if (buffer.failed())
            break;
        if (isFinite(p.anchor_) && isFinite(p.inHandle_) && isFinite(p.outHandle_))
            points_.push_back(p);
    }
    return !buffer.failed();
}

void BezierCurve::write(IOWriteBuffer& buffer) const
{
    buffer.putInt(BINARY_VERSION);
    buffer.putInt(startExtrapolation_);
    buffer.putInt(endExtrapolation_);
    buffer.putInt(colour_.red());
    buffer.putInt(colour_.green());
    buffer.putInt(colour_.blue());
    buffer.putInt(int32_t(points_.size()));
    for (const Point& p : points_) {
        const bool full = hasHandles(p);
        buffer.putChar(full ? 1 : 0);
        buffer.putFloat(float(p.anchor_.x));
        buffer.putFloat(float(p.anchor_.y));
        if (full) {
            const Point2 in = add(p.anchor_, p.inHandle_);
            const Point2 out = add(p.anchor_, p.outHandle_);
            buffer.putFloat(float(in.x));
            buffer.putFloat(float(in.y));
            buffer.putFloat(float(out.x));
            buffer.putFloat(float(out.y));
        }
        buffer.putInt(int32_t(p.flags_));
    }
}

Point2 BezierCurve::getControlPoint(int idx, int which) const
{
    const Point& p = points_[size_t(idx)];
    if (which == 0)
        return p.anchor_;
    if (which == 1)
        return add(p.anchor_, p.inHandle_);
    return add(p.anchor_, p.outHandle_);
}

void BezierCurve::setInHandlePosition(int idx, const Point2& p)
{
    Point& point = points_[size_t(idx)];
    point.inHandle_ = sub(p, point.anchor_);
}

void BezierCurve::setOutHandlePosition(int idx, const Point2& p)
{
    Point& point = points_[size_t(idx)];
    point.outHandle_ = sub(p, point.anchor_);
}

float BezierCurve::handleLength(int idx, int which) const
{
    const Point& p = points_[size_t(idx)];
    if (which == 1)
        return std::sqrt(float(p.inHandle_.x) * float(p.inHandle_.x) + float(p.inHandle_.y) * float(p.inHandle_.y));
    if (which == 2)
        return std::sqrt(float(p.outHandle_.x) * float(p.outHandle_.x) +
                         float(p.outHandle_.y) * float(p.outHandle_.y));
    return 0.0f;
}

bool BezierCurve::isInHandleZero(int idx) const
{
    return handleLength(idx, 1) < 1e-5f;
}

bool BezierCurve::isOutHandleZero(int idx) const
{
    return handleLength(idx, 2) < 1e-5f;
}

bool BezierCurve::hasZeroHandles(int idx) const
{
    return isInHandleZero(idx) && isOutHandleZero(idx);
}

int BezierCurve::findPoint(float x) const
{
    for (size_t i = 0; i < points_.size(); ++i) {
        const double ax = points_[i].anchor_.x;
        if (!(ax < double(x) + 1e-6))
            return -1;
        if (std::fabs(ax - double(x)) <= 1e-6)
            return int(i);
    }
    return -1;
}

int BezierCurve::insertPoint(double u)
{
    // The new point goes at index k = integer part of u + 1, which must lie
    // within the point list.
    if (points_.empty() || !(u >= 0.0) || u >= double(points_.size())) {
        KV_ASSERT(!points_.empty() && u >= 0.0 && u < double(points_.size()));
        return -1;
    }
    const Point2 at = pointAt(u);
    const size_t k = size_t(u + 1.0);
    Point fresh;
    fresh.anchor_ = at;
    points_.insert(points_.begin() + std::ptrdiff_t(k), fresh);

    const size_t i = k - 1;
    const size_t j = (k + 1 == points_.size()) ? 0 : k + 1;
    const double t = u - std::floor(u);
    const double s = 1.0 - t;
    Point& pi = points_[i];
    Point& pj = points_[j];
    Point& pk = points_[k];
    const Point2 A = pi.anchor_;
    const Point2 B = add(A, pi.outHandle_);
    const Point2 E = pj.anchor_;
    const Point2 G = add(E, pj.inHandle_);
    pk.inHandle_ = sub(add(add(scale(A, s * s), scale(B, 2.0 * t * s)), scale(G, t * t)), at);
    pk.outHandle_ = sub(add(add(scale(B, s * s), scale(G, 2.0 * t * s)), scale(E, t * t)), at);
    pi.outHandle_ = scale(sub(B, A), t);
    pj.inHandle_ = sub(add(G, scale(sub(E, G), t)), E);
    return int(k);
}

bool BezierCurve::deletePoint(unsigned u)
{
    KV_ASSERT(u < points_.size());
    if (u >= points_.size())
        return false;
    points_.erase(points_.begin() + std::ptrdiff_t(u));
    return true;
}

void BezierCurve::calculateHandles(int pos)
{
    KV_ASSERT((pos >= 0) && (pos < (int)points_.size()));
    if (pos < 0 || pos >= int(points_.size()))
        return;
    Point& p = points_[size_t(pos)];
    const bool hasNext = pos + 1 < int(points_.size());
    if (pos == 0) {
        const Point2 d = hasNext ? scale(sub(points_[1].anchor_, p.anchor_), 1.0 / 3.0) : Point2(1.0, 0.0);
        if (startExtrapolation_ == Constant) {
            p.inHandle_ = Point2(-d.x, 0.0);
            p.outHandle_ = Point2(d.x, 0.0);
        } else {
            p.inHandle_ = scale(d, -1.0);
            p.outHandle_ = d;
        }
        return;
    }
    if (!hasNext) {
        const Point2 d = scale(sub(points_[size_t(pos - 1)].anchor_, p.anchor_), 1.0 / 3.0);
        if (endExtrapolation_ == Constant) {
            p.inHandle_ = Point2(d.x, 0.0);
            p.outHandle_ = Point2(-d.x, 0.0);
        } else {
            p.inHandle_ = d;
            p.outHandle_ = scale(d, -1.0);
        }
        return;
    }
    const Point2 forward = sub(points_[size_t(pos + 1)].anchor_, p.anchor_);
    const Point2 backward = sub(p.anchor_, points_[size_t(pos - 1)].anchor_);
    const double lf = std::sqrt(squaredLength(forward));
    const double lb = std::sqrt(squaredLength(backward));
    if (!(lf > 0.0) || !(lb > 0.0)) {
        // A neighbour on the point itself gives no direction: a corner.
        p.inHandle_ = Point2();
        p.outHandle_ = Point2();
        return;
    }
    const double s = std::min(lb, lf) / 3.0 * 0.5;
    p.outHandle_ = scale(add(scale(forward, 1.0 / lf), scale(backward, 1.0 / lb)), s);
    p.inHandle_ = scale(p.outHandle_, -1.0);
}

void BezierCurve::calculateHandles(int first, int last)
{
    for (int i = first; i <= last; ++i)
        calculateHandles(i);
}

void BezierCurve::calculateAllHandles()
{
    for (int i = 0; i < int(points_.size()); ++i)
        calculateHandles(i);
}

void BezierCurve::updateHandles(int idx, bool linear)
{
    if (linear) {
        points_[size_t(idx)].inHandle_ = Point2();
        points_[size_t(idx)].outHandle_ = Point2();
    } else {
        calculateHandles(idx);
    }
}

void BezierCurve::setSelected(int idx, bool selected)
{
    if (selected)
        points_[size_t(idx)].flags_ |= Selected;
    else
        points_[size_t(idx)].flags_ &= ~Selected;
}

void BezierCurve::setKeyed(int idx, bool keyed)
{
    if (keyed)
        points_[size_t(idx)].flags_ |= Keyed;
    else
        points_[size_t(idx)].flags_ &= ~Keyed;
}

bool BezierCurve::isSelected(int idx) const
{
    return (points_[size_t(idx)].flags_ & Selected) != 0;
}

void BezierCurve::clearSelection()
{
    for (Point& p : points_)
        p.flags_ &= ~Selected;
}

void BezierCurve::selectAll(bool select)
{
    for (int i = 0; i < int(points_.size()); ++i)
        setSelected(i, select);
}

bool BezierCurve::isPointInside(int idx, const Point2& min, const Point2& max) const
{
    const Point2& a = points_[size_t(idx)].anchor_;
    return a.x >= min.x && a.x <= max.x && a.y >= min.y && a.y <= max.y;
}

int BezierCurve::selectInRect(Point2& min, Point2& max, bool select)
{
    if (min.x > max.x)
        std::swap(min.x, max.x);
    if (min.y > max.y)
        std::swap(min.y, max.y);
    int inside = 0;
    for (int i = 0; i < int(points_.size()); ++i) {
        const bool in = isPointInside(i, min, max);
        setSelected(i, in ? select : !select);
        if (in)
            ++inside;
    }
    return inside;
}

float BezierCurve::selectedMinX() const
{
    bool any = false;
    float best = -1.0f;
    for (const Point& p : points_) {
        if ((p.flags_ & Selected) && (!any || float(p.anchor_.x) < best)) {
            best = float(p.anchor_.x);
            any = true;
        }
    }
    return best;
}

float BezierCurve::selectedMaxX() const
{
    bool any = false;
    float best = -1.0f;
    for (const Point& p : points_) {
        if ((p.flags_ & Selected) && (!any || float(p.anchor_.x) > best)) {
            best = float(p.anchor_.x);
            any = true;
        }
    }
    return best;
}

int BezierCurve::selectedCount() const
{
    return int(std::count_if(points_.begin(), points_.end(), [](const Point& p) { return (p.flags_ & Selected) != 0; }));
}
