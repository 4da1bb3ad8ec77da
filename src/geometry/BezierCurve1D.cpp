#include "geometry/BezierCurve1D.h"

#include "geometry/CubicHalving.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>

namespace {

// Samples of a value-range scan at most; wider curves are sampled coarser.
constexpr double maxRangeSamples = 4.0e6;

Point2 plus(const Point2& a, const Point2& b)
{
    return Point2(a.x + b.x, a.y + b.y);
}

// The value at x beyond an end key: the key's own with Constant, along its
// outer handle with Linear (the key's own where the handle is upright);
// false where the curve does not extend.
bool extrapolate(int mode, const Point2& anchor, const Point2& handle, float x, float& value)
{
    if (mode == BezierCurve::Constant) {
        value = float(anchor.y);
        return true;
    }
    if (mode == BezierCurve::Linear) {
        if (std::fabs(handle.x) > 1e-6)
            value = float(anchor.y + (double(x) - anchor.x) * (handle.y / handle.x));
        else
            value = float(anchor.y);
        return true;
    }
    return false;
}

// The value range of a curve with no key (0 to 0) or one key (its value);
// false for a curve of two or more keys, whose range must be sampled.
bool fewKeysRange(const std::vector<BezierCurve::Point>& points, float& min, float& max)
{
    if (points.empty()) {
        min = max = 0.0f;
        return true;
    }
    if (points.size() == 1) {
        min = max = float(points.front().anchor_.y);
        return true;
    }
    return false;
}

} // namespace

BezierCurve1D::BezierCurve1D(int size)
    : BezierCurve(size)
{
}

BezierCurve1D::BezierCurve1D(const std::vector<Point2>& positions)
    : BezierCurve(positions)
{
}

BezierCurve1D::BezierCurve1D(const std::vector<Point>& points)
    : BezierCurve(points)
{
}

BezierCurve1D::BezierCurve1D(const BezierCurve1D& other) = default;

BezierCurve1D& BezierCurve1D::operator=(const BezierCurve1D& other) = default;

BezierCurve1D::~BezierCurve1D() = default;

std::string BezierCurve1D::typeString() const
{
    return "bezier1d";
}

bool BezierCurve1D::evaluate(float x, float& value) const
{
    if (points_.empty())
        return false;
    const Point& first = points_.front();
    const Point& last = points_.back();
    if (double(x) < first.anchor_.x)
        return extrapolate(startExtrapolation_, first.anchor_, first.inHandle_, x, value);
    if (double(x) > last.anchor_.x)
        return extrapolate(endExtrapolation_, last.anchor_, last.outHandle_, x, value);
    if (points_.size() == 1) {
        value = float(first.anchor_.y);
        return true;
    }
    for (size_t i = 0; i + 1 < points_.size(); ++i) {
        const Point& a = points_[i];
        const Point& b = points_[i + 1];
        if (a.anchor_.x <= double(x) && double(x) <= b.anchor_.x) {
            Point2 out;
            solve(x, a.anchor_, plus(a.anchor_, a.outHandle_), plus(b.anchor_, b.inHandle_), b.anchor_, out, 1e-4f);
            value = float(out.y);
            return true;
        }
    }
    return false;
}

bool BezierCurve1D::operator==(const BezierCurve1D& other) const
{
    if (points_.size() != other.points_.size() || startExtrapolation_ != other.startExtrapolation_ ||
        endExtrapolation_ != other.endExtrapolation_)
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

bool BezierCurve1D::operator!=(const BezierCurve1D& other) const
{
    return !(*this == other);
}

float BezierCurve1D::solve(float x, const Point2& p0, const Point2& p1, const Point2& p2, const Point2& p3, Point2& out,
                           float tolerance)
{
    KV_ASSERT((p0.x <= x) && (p3.x >= x));
    const double t = halveCubicTo(p0.x, p1.x, p2.x, p3.x, double(x), double(tolerance));
    const double s = 1.0 - t;
    const double c0 = s * s * s, c1 = 3.0 * s * s * t, c2 = 3.0 * s * t * t, c3 = t * t * t;
    out = Point2(c0 * p0.x + c1 * p1.x + c2 * p2.x + c3 * p3.x, c0 * p0.y + c1 * p1.y + c2 * p2.y + c3 * p3.y);
    return float(t);
}

bool BezierCurve1D::adjustHandle(int idx, const Point2& target, int which, int mode)
{
    KV_ASSERT(idx < size());
    if (idx < 0 || idx >= size())
        return false;
    const Point2 current = getControlPoint(idx, which);
    Point2 d(target.x - current.x, target.y - current.y);
    Point& p = points_[size_t(idx)];
    const bool hasPrev = idx > 0;
    const bool hasNext = idx + 1 < size();

    if (which == 0) {
        if (hasPrev) {
            const Point& prev = points_[size_t(idx - 1)];
            const double inEnd = p.anchor_.x + p.inHandle_.x;
            if (!(prev.anchor_.x < inEnd + d.x))
                d.x = prev.anchor_.x - inEnd;
            const double prevOutEnd = prev.anchor_.x + prev.outHandle_.x;
            if (!(prevOutEnd < p.anchor_.x + d.x))
                d.x = prevOutEnd - p.anchor_.x;
        }
        if (hasNext) {
            const Point& next = points_[size_t(idx + 1)];
            const double outEnd = p.anchor_.x + p.outHandle_.x;
            if (!(outEnd + d.x < next.anchor_.x))
                d.x = next.anchor_.x - outEnd;
            const double nextInEnd = next.anchor_.x + next.inHandle_.x;
            if (!(p.anchor_.x + d.x < nextInEnd))
                d.x = nextInEnd - p.anchor_.x;
        }
        p.anchor_ = plus(p.anchor_, d);
        return true;
    }

    // The dragged handle and the one opposite it.
    Point2& dragged = which == 1 ? p.inHandle_ : p.outHandle_;
    Point2& opposite = which == 1 ? p.outHandle_ : p.inHandle_;
    const double h = p.anchor_.x + dragged.x;
    if (which == 1) {
        if (hasPrev && points_[size_t(idx - 1)].anchor_.x > h + d.x)
            d.x = points_[size_t(idx - 1)].anchor_.x - h;
        if (h + d.x > p.anchor_.x)
            d.x = p.anchor_.x - h;
    } else {
        if (hasNext && h + d.x > points_[size_t(idx + 1)].anchor_.x)
            d.x = points_[size_t(idx + 1)].anchor_.x - h;
        if (p.anchor_.x > h + d.x)
            d.x = p.anchor_.x - h;
    }
    dragged = plus(dragged, d);
    if (mode == Mirrored || mode == Aligned) {
        const float angle = std::atan2(float(dragged.y), float(dragged.x));
        const float length = mode == Mirrored
                                 ? std::sqrt(float(dragged.x) * float(dragged.x) + float(dragged.y) * float(dragged.y))
                                 : std::sqrt(float(opposite.x) * float(opposite.x) + float(opposite.y) * float(opposite.y));
        opposite = Point2(-double(length * std::cos(angle)), -double(length * std::sin(angle)));
    }
    return true;
}

int BezierCurve1D::insertKey(float x, float tolerance)
{
    if (std::isnan(x))
        return -1;
    Point key;
    key.anchor_.x = double(x);
    if (points_.empty()) {
        points_.push_back(key);
        return 0;
    }
    if (double(x) < points_.front().anchor_.x) {
        key.anchor_.y = double(float(points_.front().anchor_.y));
        points_.insert(points_.begin(), key);
        return 0;
    }
    if (double(x) > points_.back().anchor_.x) {
        key.anchor_.y = double(float(points_.back().anchor_.y));
        points_.push_back(key);
        return size() - 1;
    }
    for (const Point& p : points_) {
        if (std::fabs(p.anchor_.x - double(x)) < double(tolerance))
            return -1;
    }
    for (size_t i = 0; i + 1 < points_.size(); ++i) {
        const Point& a = points_[i];
        const Point& b = points_[i + 1];
        if (a.anchor_.x < double(x) && double(x) < b.anchor_.x) {
            Point2 out;
            const float t = solve(x, a.anchor_, plus(a.anchor_, a.outHandle_), plus(b.anchor_, b.inHandle_), b.anchor_,
                                  out, tolerance);
            return insertPoint(double(i) + double(t));
        }
    }
    return -1;
}

int BezierCurve1D::findNearestControlPoint(const Point2& p, Point2& out, int& which, bool pullHandle, float xScale,
                                           float yScale) const
{
    int best = -1;
    which = -1;
    float bestDistance = 0.0f;
    auto consider = [&](int idx, int candidate, const Point2& at) {
        const float dx = float(at.x - p.x) * xScale;
        const float dy = float(at.y - p.y) * yScale;
        const float distance = dx * dx + dy * dy;
        if (best < 0 || distance < bestDistance) {
            best = idx;
            which = candidate;
            bestDistance = distance;
        }
    };
    for (int i = 0; i < size(); ++i) {
        if (isInHandleZero(i) && isOutHandleZero(i)) {
            consider(i, pullHandle ? 2 : 0, anchor(i));
            continue;
        }
        consider(i, 0, getControlPoint(i, 0));
        consider(i, 1, getControlPoint(i, 1));
        consider(i, 2, getControlPoint(i, 2));
    }
    if (best >= 0)
        out = getControlPoint(best, which);
    return best;
}

bool BezierCurve1D::deletePointNear(float x, float tolerance)
{
    for (size_t i = 0; i < points_.size(); ++i) {
        if (std::fabs(points_[i].anchor_.x - double(x)) < double(tolerance)) {
            points_.erase(points_.begin() + std::ptrdiff_t(i));
            return true;
        }
    }
    return false;
}

void BezierCurve1D::sampleRange(float step, float& min, float& max) const
{
    const float first = float(points_.front().anchor_.x);
    const float last = float(points_.back().anchor_.x);
    float value = 0.0f;
    min = max = 0.0f;
    if (evaluate(first, value))
        min = max = value;
    if (!(last >= first))
        return;
    // Positions are counted from the first key rather than accumulated, so
    // a step below a float's spacing far from zero still ends the scan.
    double span = double(last) - double(first);
    double stride = double(step);
    if (span / stride > maxRangeSamples)
        stride = span / maxRangeSamples;
    const long count = long(span / stride);
    for (long k = 0; k <= count; ++k) {
        const float x = float(double(first) + double(k) * stride);
        if (x > last)
            break;
        if (evaluate(x, value)) {
            min = std::min(min, value);
            max = std::max(max, value);
        }
    }
}

void BezierCurve1D::valueRange(float& min, float& max) const
{
    if (fewKeysRange(points_, min, max))
        return;
    sampleRange(0.01f, min, max);
}

void BezierCurve1D::valueRangeCoarse(float& min, float& max) const
{
    if (fewKeysRange(points_, min, max))
        return;
    sampleRange(0.25f, min, max);
    for (size_t i = 1; i < points_.size(); ++i) {
        const float v = float(points_[i].anchor_.y);
        min = std::min(min, v);
        max = std::max(max, v);
    }
}

bool BezierCurve1D::reduceKeys(float tolerance, int first, int last)
{
    if (first < 0 || last >= size() || last - first + 1 < 3)
        return false;
    if (tolerance < 0.0f) {
        float lo = float(points_[size_t(first)].anchor_.y);
        float hi = lo;
        for (int i = first; i <= last; ++i) {
            lo = std::min(lo, float(points_[size_t(i)].anchor_.y));
            hi = std::max(hi, float(points_[size_t(i)].anchor_.y));
        }
        tolerance = -tolerance * (hi - lo);
    }

    BezierCurve1D working;
    working.startExtrapolation_ = startExtrapolation_;
    working.endExtrapolation_ = endExtrapolation_;
    for (int i = 0; i < size(); ++i) {
        if (i <= first || i >= last) {
            Point key;
            key.anchor_ = points_[size_t(i)].anchor_;
            key.flags_ = points_[size_t(i)].flags_;
            working.points_.push_back(key);
        }
    }

    const float xa = float(points_[size_t(first)].anchor_.x);
    const float xb = float(points_[size_t(last)].anchor_.x);
    for (;;) {
        float bar = tolerance;
        bool found = false;
        float worstX = 0.0f, worstValue = 0.0f;
        // Counted from xa so the scan ends even where x + 1 == x in floats.
        for (long k = 1;; ++k) {
            const float x = float(double(xa) + double(k));
            if (!(x <= xb - 1.0f) || double(k) > double(xb) - double(xa))
                break;
            float mine = 0.0f, theirs = 0.0f;
            if (!evaluate(x, mine) || !working.evaluate(x, theirs))
                continue;
            const float difference = std::fabs(mine - theirs);
            if (difference > bar) {
                bar = difference;
                found = true;
                worstX = x;
                worstValue = mine;
            }
        }
        if (!found)
            break;
        const int key = working.insertKey(worstX, 1e-4f);
        if (key < 0)
            break;
        working.adjustHandle(key, Point2(double(worstX), double(worstValue)), 0, Independent);
        working.points_[size_t(key)].flags_ = Keyed;
    }

    if (working.size() < size()) {
        points_ = working.points_;
        for (Point& p : points_) {
            if (p.anchor_.x >= double(xa) && p.anchor_.x <= double(xb))
                p.flags_ |= Selected;
        }
    }
    return true;
}

bool BezierCurve1D::reduceKeys(float tolerance, bool selectedOnly)
{
    if (!selectedOnly)
        return reduceKeys(tolerance, 0, size() - 1);
    std::vector<std::pair<int, int>> runs;
    for (int i = 0; i < size();) {
        if (!isSelected(i)) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < size() && isSelected(j + 1))
            ++j;
        runs.emplace_back(i, j);
        i = j + 1;
    }
    bool any = false;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        if (reduceKeys(tolerance, run->first, run->second))
            any = true;
    }
    return any;
}
