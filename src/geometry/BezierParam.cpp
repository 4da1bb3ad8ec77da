#include "geometry/BezierParam.h"

#include "geometry/CubicHalving.h"
#include "geometry/TextNumbers.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <cmath>

BezierParam::BezierParam() = default;

BezierParam::BezierParam(const BezierParam& other) = default;

BezierParam::BezierParam(const std::vector<Point2>& positions)
    : BezierCurve1D(positions)
{
    if (!positions.empty()) {
        inPoint_ = positions.front().x;
        outPoint_ = positions.back().x;
    }
}

BezierParam& BezierParam::operator=(const BezierParam& other) = default;

BezierParam::~BezierParam() = default;

XMLElement* BezierParam::getXML() const
{
    XMLElement* element = BezierCurve::getXML();
    element->addChild(new XMLElement("interpMode", cFormat("%d", interpMode_)));
    element->addChild(new XMLElement("inPoint", cFormat("%f", inPoint_)));
    element->addChild(new XMLElement("outPoint", cFormat("%f", outPoint_)));
    return element;
}

bool BezierParam::setXML(const XMLElement& element)
{
    if (!BezierCurve::setXML(element))
        return false;
    int mode = 0;
    const XMLElement* child = element.findChild("interpMode", 0);
    if (!child || cScan(child->getValue(), "%d", &mode) != 1)
        mode = 0;
    interpMode_ = mode;
    double value = 0.0;
    child = element.findChild("inPoint", 0);
    if (!child || cScan(child->getValue(), "%lf", &value) != 1)
        value = 0.0;
    inPoint_ = value;
    value = 0.0;
    child = element.findChild("outPoint", 0);
    if (!child || cScan(child->getValue(), "%lf", &value) != 1)
        value = 0.0;
    outPoint_ = value;
    return true;
}

void BezierParam::write(IOWriteBuffer& buffer) const
{
    buffer.putInt(int32_t(points_.size()));
    for (const Point& p : points_) {
        buffer.putPoint2(p.anchor_.x + p.inHandle_.x, p.anchor_.y + p.inHandle_.y);
        buffer.putPoint2(p.anchor_.x, p.anchor_.y);
        buffer.putPoint2(p.anchor_.x + p.outHandle_.x, p.anchor_.y + p.outHandle_.y);
        buffer.putInt(int32_t(p.flags_));
    }
    buffer.putInt(interpMode_);
    buffer.putDouble(inPoint_);
    buffer.putDouble(outPoint_);
}

void BezierParam::merge(const BezierParam& other)
{
    inPoint_ = std::min(inPoint_, other.inPoint_);
    outPoint_ = std::max(outPoint_, other.outPoint_);
    BezierCurve::merge(other);
}

bool BezierParam::read(IOReadBuffer& buffer, int version)
{
    points_.clear();
    const bool hasFlags = version > 0;
    const int count = buffer.getCount(hasFlags ? 6 * 4 + 4 : 6 * 4);
    if (count < 0)
        return false;
    points_.reserve(size_t(count));
    for (int i = 0; i < count && !buffer.failed(); ++i) {
        Point p;
        const auto in = buffer.getPoint2();
        const auto anchor = buffer.getPoint2();
        const auto out = buffer.getPoint2();
        p.anchor_ = Point2(anchor[0], anchor[1]);
        p.inHandle_ = Point2(in[0] - anchor[0], in[1] - anchor[1]);
        p.outHandle_ = Point2(out[0] - anchor[0], out[1] - anchor[1]);
        p.flags_ = hasFlags ? uint32_t(buffer.getInt()) : 0u;
        if (buffer.failed())
            break;
        // A key that is not a finite number would stall every lookup.
        if (std::isfinite(p.anchor_.x) && std::isfinite(p.anchor_.y) && std::isfinite(p.inHandle_.x) &&
            std::isfinite(p.inHandle_.y) && std::isfinite(p.outHandle_.x) && std::isfinite(p.outHandle_.y))
            points_.push_back(p);
    }
    interpMode_ = buffer.getInt();
    inPoint_ = buffer.getDouble();
    outPoint_ = buffer.getDouble();
    return !buffer.failed();
}

bool BezierParam::findKey(double x, int& index, double tolerance) const
{
    for (index = 0; index < size(); ++index) {
        const double kx = points_[size_t(index)].anchor_.x;
        if (std::fabs(kx - x) <= tolerance)
            return true;
        if (x < kx)
            return false;
    }
    return false;
}

bool BezierParam::isKey(double x, double tolerance) const
{
    int index = 0;
    return findKey(x, index, tolerance);
}

bool BezierParam::setKey(double x, double value)
{
    if (std::isnan(x))
        return false;
    bool created = false;
    const int index = keyIndexFor(x, created);
    if (index < 0)
        return false;
    Point& key = points_[size_t(index)];
    key.anchor_ = Point2(x, value);
    key.inHandle_ = Point2();
    key.outHandle_ = Point2();
    return created;
}

bool BezierParam::setKey(double x, double value, int flags, int protectMask)
{
    if (std::isnan(x))
        return false;
    bool created = false;
    const int index = keyIndexFor(x, created);
    if (index < 0)
        return false;
    Point& key = points_[size_t(index)];
    if (protectMask != 0 && (key.flags_ & uint32_t(protectMask)) != 0)
        return created;
    key.anchor_ = Point2(x, value);
    key.inHandle_ = Point2();
    key.outHandle_ = Point2();
    key.flags_ = uint32_t(flags);
    return created;
}

int BezierParam::keyIndexFor(double x, bool& created)
{
    int index = 0;
    created = false;
    if (findKey(x, index, KEY_TOLERANCE))
        return index;
    index = insertKeyAt(x);
    created = index >= 0;
    return index;
}

int BezierParam::insertKeyAt(double x)
{
    Point key;
    key.anchor_.x = x;
    if (points_.empty()) {
        points_.push_back(key);
        return 0;
    }
    if (x < points_.front().anchor_.x) {
        key.anchor_.y = points_.front().anchor_.y;
        points_.insert(points_.begin(), key);
        return 0;
    }
    if (x > points_.back().anchor_.x) {
        key.anchor_.y = points_.back().anchor_.y;
        points_.push_back(key);
        return size() - 1;
    }
    for (const Point& p : points_) {
        if (std::fabs(p.anchor_.x - x) < KEY_TOLERANCE)
            return -1;
    }
    for (int i = 0; i + 1 < size(); ++i) {
        if (points_[size_t(i)].anchor_.x < x && x < points_[size_t(i + 1)].anchor_.x) {
            // solve() finds the segment and its parameter in double precision.
            const double u = solve(x, KEY_TOLERANCE);
            const double t = std::clamp(u - double(i), 0.0, std::nextafter(1.0, 0.0));
            return insertPoint(double(i) + t);
        }
    }
    return -1;
}

double BezierParam::keyPosition(int index) const
{
    if (points_.empty())
        return 0.0;
    index = std::clamp(index, 0, size() - 1);
    return points_[size_t(index)].anchor_.x;
}

void BezierParam::removeKey(int pos)
{
    KV_ASSERT((pos >= 0) && (pos < (int)points_.size()));
    if (pos >= 0 && pos < size())
        points_.erase(points_.begin() + pos);
}

void BezierParam::removeKeys(int startpos, int endpos)
{
    KV_ASSERT(startpos >= 0);
    KV_ASSERT(startpos <= endpos);
    KV_ASSERT(endpos < (int)points_.size());
    if (startpos < 0 || startpos > endpos || endpos >= size())
        return;
    points_.erase(points_.begin() + startpos, points_.begin() + endpos + 1);
}

void BezierParam::removeAllKeys()
{
    points_.clear();
}

void BezierParam::extendRange()
{
    if (points_.empty())
        return;
    inPoint_ = std::min(inPoint_, points_.front().anchor_.x);
    outPoint_ = std::max(outPoint_, points_.back().anchor_.x);
}

double BezierParam::solve(double t, double tolerance) const
{
    int index = 0;
    if (findKey(t, index, KEY_TOLERANCE))
        return double(index);
    const int npoints = size();
    KV_ASSERT(npoints > 0);
    if (npoints == 0)
        return 0.0;
    KV_ASSERT(t >= points_[0].anchor_.x);
    KV_ASSERT(t <= points_[npoints-1].anchor_.x);
    int c = -1;
    for (int i = 0; i + 1 < npoints; ++i) {
        if (points_[size_t(i)].anchor_.x <= t && t < points_[size_t(i + 1)].anchor_.x) {
            c = i;
            break;
        }
    }
    if (c < 0)
        return t < points_[0].anchor_.x || npoints == 1 ? 0.0 : double(npoints - 1);
    const Point& a = points_[size_t(c)];
    const Point& b = points_[size_t(c + 1)];
    double q0 = a.anchor_.x;
    double q1 = q0 + a.outHandle_.x;
    double q3 = b.anchor_.x;
    double q2 = q3 + b.inHandle_.x;
    return double(c) + halveCubicTo(q0, q1, q2, q3, t, tolerance);
}

double BezierParam::valueAt(double t) const
{
    if (points_.empty())
        return 0.0;
    if (interpMode_ == 0) {
        if (t < points_.front().anchor_.x)
            return points_.front().anchor_.y;
        if (t >= points_.back().anchor_.x)
            return points_.back().anchor_.y;
        if (std::isnan(t))
            return points_.front().anchor_.y;
        return pointAt(solve(t, KEY_TOLERANCE)).y;
    }
    for (int i = size() - 1; i >= 1; --i) {
        if (points_[size_t(i)].anchor_.x <= t)
            return points_[size_t(i)].anchor_.y;
    }
    return points_.front().anchor_.y;
}
