#include "geometry/BezierCurve2D.h"

#include "geometry/Line2.h"
#include "geometry/TextNumbers.h"
#include "utils/ApplicationLog.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <cmath>
#include <limits>

namespace {

// The chord replaces a tangent this short when an open curve is extended.
constexpr double kExtensionTangentEpsilon = 1e-6;
// The curved segments are sampled this finely when picking.
constexpr double kCurveSampleStep = 0.025;
constexpr int kCurveSamples = 40;

float squaredDistance(const Point2& a, const Point2& b)
{
    const float dx = float(a.x) - float(b.x);
    const float dy = float(a.y) - float(b.y);
    return dx * dx + dy * dy;
}

bool isTiny(const Point2& d)
{
    return std::fabs(d.x) < kExtensionTangentEpsilon && std::fabs(d.y) < kExtensionTangentEpsilon;
}

bool isFinite(const Point2& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Tracks the best candidate of a pick: the first one, then only candidates
// strictly nearer, so the first of equals wins.
struct NearestPick
{
    int index = -1;
    float distance = std::numeric_limits<float>::infinity();

    bool offer(int candidate, float d)
    {
        if (index >= 0 && !(d < distance))
            return false;
        index = candidate;
        distance = d;
        return true;
    }
};

} // namespace

BezierCurve2D::BezierCurve2D(int size)
    : BezierCurve(size)
{
}

BezierCurve2D::BezierCurve2D(const BezierCurve2D& other) = default;

BezierCurve2D& BezierCurve2D::operator=(const BezierCurve2D& other) = default;

BezierCurve2D::~BezierCurve2D() = default;

std::string BezierCurve2D::typeString() const
{
    return "bezier2d";
}

Point2 BezierCurve2D::pointAt(double u) const
{
    return evaluate(u);
}

Point2 BezierCurve2D::evaluate(double x) const
{
    const int n = size();
    if (n == 0)
        return Point2();
    if (n == 1)
        return points_[0].anchor_;
    if (!closed_) {
        if (x <= 0.0) {
            const Point& first = points_[0];
            const Point2 d = isTiny(first.inHandle_) ? first.anchor_ - points_[1].anchor_ : first.inHandle_;
            return first.anchor_ - d * x;
        }
        const double lastX = double(n - 1);
        if (x >= lastX) {
            const Point& last = points_[size_t(n - 1)];
            const Point2 d = isTiny(last.outHandle_) ? last.anchor_ - points_[size_t(n - 2)].anchor_ : last.outHandle_;
            return last.anchor_ + d * (x - lastX);
        }
    }
    if (!std::isfinite(x)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return Point2(nan, nan);
    }
    // fmod keeps the wrap exact however far outside the curve x lies.
    const double s = std::floor(x);
    double wrapped = std::fmod(s, double(n));
    if (wrapped < 0.0)
        wrapped += double(n);
    const int k = int(wrapped);
    const int k1 = (k + 1) % n;
    const Point& a = points_[size_t(k)];
    const Point& b = points_[size_t(k1)];
    return bezierPoint2D(float(x - s), a.anchor_, a.anchor_ + a.outHandle_, b.anchor_ + b.inHandle_, b.anchor_);
}

Point2 BezierCurve2D::bezierPoint2D(float t, const Point2& p0, const Point2& p1, const Point2& p2, const Point2& p3)
{
    const float s = 1.0f - t;
    const double c0 = s * s * s;
    const double c1 = 3.0f * t * s * s;
    const double c2 = 3.0f * t * t * s;
    const double c3 = t * t * t;
    return Point2(c0 * p0.x + c1 * p1.x + c2 * p2.x + c3 * p3.x, c0 * p0.y + c1 * p1.y + c2 * p2.y + c3 * p3.y);
}

XMLElement* BezierCurve2D::getXML() const
{
    auto* element = new XMLElement("curve");
    element->setAttribute("type", typeString());
    for (const Point& p : points_) {
        const Point2 in = p.anchor_ + p.inHandle_;
        const Point2 out = p.anchor_ + p.outHandle_;
        element->addChild(
            new XMLElement("point", cFormat("%f %f %f %f %f %f", p.anchor_.x, p.anchor_.y, in.x, in.y, out.x, out.y)));
    }
    element->addChild(new XMLElement("closed", closed_ ? "true" : "false"));
    return element;
}

bool BezierCurve2D::setXML(const XMLElement& element)
{
    points_.clear();
    if (element.getName() != "curve" || !element.hasAttribute("type") || element.getAttribute("type") != typeString())
        return false;
    for (int i = 0; i < element.getNumChildren(); ++i) {
        const XMLElement* child = element.getChild(i);
        if (child->getName() == "point") {
            double v[6] = {};
            const int n =
                cScan(child->getValue(), "%lf %lf %lg %lg %lg %lg", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
            if (n != 2 && n != 6)
                continue;
            Point p;
            p.anchor_ = Point2(v[0], v[1]);
            if (n == 6) {
                p.inHandle_ = Point2(v[2], v[3]) - p.anchor_;
                p.outHandle_ = Point2(v[4], v[5]) - p.anchor_;
            }
            // A key at infinity or not a number would poison every pick.
            if (!isFinite(p.anchor_) || !isFinite(p.inHandle_) || !isFinite(p.outHandle_))
                continue;
            points_.push_back(p);
        } else if (child->getName() == "closed") {
            closed_ = child->getValue() == "true" || child->getValue() == "1";
        }
    }
    return !points_.empty();
}

bool BezierCurve2D::read(IOReadBuffer& buffer)
{
    const int version = buffer.getInt();
    const bool closed = buffer.getChar() == 1;
    if (buffer.failed())
        return false;
    if (version > BINARY_VERSION_2D)
        ApplicationLog::log(cFormat("Warning: 2-D curve record version %d is newer than %d; read as version %d",
                                    version, BINARY_VERSION_2D, BINARY_VERSION_2D));
    // Read into a copy so that damaged data leaves this curve as it was.
    BezierCurve2D fresh(*this);
    if (!fresh.BezierCurve::read(buffer))
        return false;
    fresh.closed_ = closed;
    *this = fresh;
    return true;
}

void BezierCurve2D::write(IOWriteBuffer& buffer) const
{
    buffer.putInt(BINARY_VERSION_2D);
    buffer.putChar(closed_ ? 1 : 0);
    BezierCurve::write(buffer);
}

bool BezierCurve2D::operator==(const BezierCurve2D& other) const
{
    if (closed_ != other.closed_ || size() != other.size())
        return false;
    for (size_t i = 0; i < points_.size(); ++i) {
        const Point& a = points_[i];
        const Point& b = other.points_[i];
        if (a.anchor_ != b.anchor_ || a.inHandle_ != b.inHandle_ || a.outHandle_ != b.outHandle_ ||
            a.flags_ != b.flags_)
            return false;
    }
    return true;
}

bool BezierCurve2D::operator!=(const BezierCurve2D& other) const
{
    return !(*this == other);
}

bool BezierCurve2D::adjustHandle(int idx, const Point2& target, int which, int mode)
{
    KV_ASSERT(idx < size());
    if (idx < 0 || idx >= size())
        return false;
    Point& p = points_[size_t(idx)];
    if (which == 0) {
        // Handles are relative to the anchor, so they follow it.
        p.anchor_ = target;
        return true;
    }
    if (which != 1 && which != 2)
        return true;

    Point2& dragged = which == 1 ? p.inHandle_ : p.outHandle_;
    Point2& opposite = which == 1 ? p.outHandle_ : p.inHandle_;
    const float oldLength = std::sqrt(float(dragged.x) * float(dragged.x) + float(dragged.y) * float(dragged.y));
    dragged = target - p.anchor_;
    if (mode != Mirrored && mode != Aligned)
        return true;
    const float angle = std::atan2(float(dragged.y), float(dragged.x));
    const float length = mode == Mirrored
                             ? std::sqrt(float(dragged.x) * float(dragged.x) + float(dragged.y) * float(dragged.y))
                             : oldLength;
    const Point2 mirrored(-double(length * std::cos(angle)), -double(length * std::sin(angle)));
    // A handle too long for single precision gives no direction to follow.
    if (isFinite(mirrored))
        opposite = mirrored;
    return true;
}

int BezierCurve2D::findNearestHandle(const Point2& p, Point2& out, int& which) const
{
    NearestPick pick;
    which = -1;
    for (int i = 0; i < size(); ++i) {
        for (int w = 0; w < 3; ++w) {
            const Point2 candidate = getControlPoint(i, w);
            if (pick.offer(i, squaredDistance(candidate, p))) {
                which = w;
                out = candidate;
            }
        }
    }
    return pick.index;
}

int BezierCurve2D::findNearestPoint(const Point2& p, Point2& out, int skip) const
{
    NearestPick pick;
    for (int i = 0; i < size(); ++i) {
        if (i != skip && pick.offer(i, squaredDistance(points_[size_t(i)].anchor_, p)))
            out = points_[size_t(i)].anchor_;
    }
    return pick.index;
}

float BezierCurve2D::findNearestParameter(const Point2& p, float step) const
{
    const int segments = numSegments();
    if (segments < 0)
        return -1.0f;
    KV_ASSERT(step > 0.0f && std::isfinite(step));
    if (!(step > 0.0f) || !std::isfinite(step))
        return -1.0f;
    float best = 0.0f;
    float bestDistance = std::numeric_limits<float>::infinity();
    bool found = false;
    for (float x = 0.0f; x <= float(segments);) {
        const float d = squaredDistance(evaluate(double(x)), p);
        if (!found || d < bestDistance) {
            best = x;
            bestDistance = d;
            found = true;
        }
        const float next = x + step;
        // A step below the resolution of x would never reach the end.
        if (!(next > x))
            break;
        x = next;
    }
    return best;
}

int BezierCurve2D::findNearestOnCurve(const Point2& p, Point2& closest) const
{
    const int n = size();
    const int segments = numSegments();
    NearestPick pick;
    for (int j = 0; j < segments; ++j) {
        const int j1 = (j + 1) % n;
        if (isOutHandleZero(j) && isInHandleZero(j1)) {
            const Point2 q = Line2(points_[size_t(j)].anchor_, points_[size_t(j1)].anchor_).closestPoint(p, false);
            if (pick.offer(j, squaredDistance(q, p)))
                closest = q;
            continue;
        }
        for (int i = 0; i <= kCurveSamples; ++i) {
            const Point2 q = evaluate(double(j) + double(i) * kCurveSampleStep);
            if (pick.offer(j, squaredDistance(q, p)))
                closest = q;
        }
    }
    return pick.index;
}

double BezierCurve2D::signedArea() const
{
    const int n = size();
    if (!closed_ || n < 3)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const Point2& a = points_[size_t(i)].anchor_;
        const Point2& b = points_[size_t((i + 1) % n)].anchor_;
        sum += a.x * b.y - b.x * a.y;
    }
    return 0.5 * sum;
}

bool BezierCurve2D::addPoint(const Point2& position)
{
    Point p;
    p.anchor_ = position;
    points_.push_back(p);
    return true;
}
