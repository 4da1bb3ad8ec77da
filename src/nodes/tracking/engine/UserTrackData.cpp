#include "nodes/tracking/engine/UserTrackData.h"

#include "geometry/MatrixUtils.h"
#include "nodes/tracking/engine/TrackClip.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double kTolerance = BezierParam::KEY_TOLERANCE;

// A curve of the same kind, id and interpolation as curve, holding the keys
// moved by delta frames (those landing below frame 0 dropped).
template <class Curve>
Curve shiftedCurve(const Curve& curve, int delta, int inPoint, int outPoint)
{
    Curve shifted(curve);
    shifted.removeAllKeys();
    shifted.setRange(inPoint, outPoint);
    for (unsigned c = 0; c < curve.numCurves(); ++c) {
        const BezierParam& from = curve.curve(c);
        BezierParam& to = shifted.curve(c);
        for (int k = 0; k < from.size(); ++k) {
            const BezierCurve::Point& key = from.point(k);
            const double t = key.anchor_.x + delta;
            if (t >= 0.0)
                to.setKey(t, key.anchor_.y, int(key.flags_), 0);
        }
    }
    return shifted;
}

} // namespace

UserTrackData::UserTrackData() : patternTransform_(mat3Identity()) {}

UserTrackData::UserTrackData(const TrackClip& clip, float patternScale, float searchScale) : UserTrackData()
{
    clipId_ = clip.trackClipId();
    int first = -1, last = -1;
    clip.getTrackFrameRange(first, last);
    inPoint_ = first;
    outPoint_ = last;
    positionCurve_.setRange(inPoint_, outPoint_);
    initWindows(clip, patternScale, searchScale);
}

UserTrackData::~UserTrackData() = default;

bool UserTrackData::isValidWindow(const FloatRectangle& w)
{
    return w.xmin < w.xmax && w.ymin < w.ymax && w.xmax - w.xmin >= 3.0f && w.ymax - w.ymin >= 3.0f && w.xmin < 0.0f &&
           w.ymin < 0.0f && w.xmax > 0.0f && w.ymax > 0.0f;
}

void UserTrackData::setKey(int frame, int flags, const Point2& position, float score, const Vector3& adjust)
{
    positionCurve_.setKey(frame, Point2Param(position), flags, 0);
    scoreCurve_.setValue(frame, FloatParam(score));
    adjustCurve_.setValue(frame, Point3Param(float(adjust.x), float(adjust.y), float(adjust.z)));
}

Point2 UserTrackData::getPosition(int frame) const
{
    Point2 p;
    positionCurve_.evaluate(frame).get(p.x, p.y);
    return p;
}

Point2 UserTrackData::getPosition(double t) const
{
    const double base = std::floor(t);
    const double w = t - base;
    const Point2 a = getPosition(int(base));
    if (w == 0.0)
        return a;
    const Point2 b = getPosition(int(base) + 1);
    return a + (b - a) * w;
}

float UserTrackData::getScore(int frame) const
{
    return float(scoreCurve_.evaluate(frame).getComponent(0));
}

float UserTrackData::getScore(double t) const
{
    const double base = std::floor(t);
    const double w = t - base;
    const float a = getScore(int(base));
    if (w == 0.0)
        return a;
    const float b = getScore(int(base) + 1);
    return float(a + (b - a) * w);
}

Vector3 UserTrackData::getPositionAndScore(int frame) const
{
    const Point2 p = getPosition(frame);
    return Vector3(p.x, p.y, getScore(frame));
}

void UserTrackData::setScore(int frame, float score)
{
    scoreCurve_.setValue(frame, FloatParam(score));
}

Vector3 UserTrackData::getAdjust(int frame) const
{
    Vector3 v;
    adjustCurve_.evaluate(frame).get(v.x, v.y, v.z);
    return Vector3(float(v.x), float(v.y), float(v.z));
}

void UserTrackData::removeKeys(int frame, int direction)
{
    double from = 0.0, to = 0.0;
    switch (direction) {
    case 0:
        positionCurve_.removeKey(frame);
        scoreCurve_.removeKey(frame);
        adjustCurve_.removeKey(frame);
        return;
    case -1:
        from = inPoint_ - kTolerance;
        to = frame - kTolerance;
        break;
    case 1:
        from = frame + kTolerance;
        to = outPoint_ + kTolerance;
        break;
    default:
        return;
    }
    positionCurve_.removeKeysBetween(from, to);
    scoreCurve_.removeKeysBetween(from, to);
    adjustCurve_.removeKeysBetween(from, to);
}

void UserTrackData::setPositionCurve(unsigned component, const BezierParam& curve)
{
    positionCurve_.setCurve(component, curve);
}

void UserTrackData::setScoreCurve(unsigned component, const BezierParam& curve)
{
    scoreCurve_.setCurve(component, curve);
}

void UserTrackData::setStartFrame(int frame)
{
    inPoint_ = frame;
    positionCurve_.setInPoint(frame);
    scoreCurve_.setInPoint(frame);
    adjustCurve_.setInPoint(frame);
}

void UserTrackData::setEndFrame(int frame)
{
    outPoint_ = frame;
    positionCurve_.setOutPoint(frame);
    scoreCurve_.setOutPoint(frame);
    adjustCurve_.setOutPoint(frame);
}

void UserTrackData::offsetFrames(int delta)
{
    inPoint_ = std::max(0, inPoint_ + delta);
    outPoint_ = std::max(0, outPoint_ + delta);
    positionCurve_ = shiftedCurve(positionCurve_, delta, inPoint_, outPoint_);
    scoreCurve_ = shiftedCurve(scoreCurve_, delta, inPoint_, outPoint_);
    adjustCurve_ = shiftedCurve(adjustCurve_, delta, inPoint_, outPoint_);
    auto shift = [delta](int32_t& value) {
        if (value >= 0)
            value = std::max(0, value + delta);
    };
    for (std::vector<FramePair>* ranges : {&hidden_, &trimmed_})
        for (FramePair& pair : *ranges) {
            shift(pair.start_);
            shift(pair.end_);
        }
}

void UserTrackData::copyPath(const UserTrackData& other)
{
    positionCurve_ = other.positionCurve_;
    inPoint_ = other.inPoint_;
    outPoint_ = other.outPoint_;
}

void UserTrackData::copyTrimmedRanges(const UserTrackData& other)
{
    trimmed_ = other.trimmed_;
}

int UserTrackData::keyFlags(int frame) const
{
    const BezierParam& x = positionCurve_.curve(0);
    int index = 0;
    if (!x.findKey(frame, index, kTolerance))
        return 0;
    return int(x.point(index).flags_);
}

void UserTrackData::setKeyFlags(int frame, int flags)
{
    for (unsigned c = 0; c < positionCurve_.numCurves(); ++c) {
        BezierParam& curve = positionCurve_.curve(c);
        int index = 0;
        if (curve.findKey(frame, index, kTolerance))
            curve.point(index).flags_ = uint32_t(flags);
    }
}

bool UserTrackData::isKeyed(int frame) const
{
    return (keyFlags(frame) & KEYED) != 0;
}

bool UserTrackData::isTracked(int frame) const
{
    return (keyFlags(frame) & TRACKED) != 0;
}

void UserTrackData::setKeyed(int frame)
{
    setKeyFlags(frame, KEYED);
}

void UserTrackData::setTracked(int frame)
{
    setKeyFlags(frame, TRACKED);
}

bool UserTrackData::setSearchWindow(const FloatRectangle& w, bool force)
{
    if (!isValidWindow(w))
        return false;
    const FloatRectangle& p = patternWindow_;
    if (!force && !(w.xmin < p.xmin && p.xmax < w.xmax && w.ymin < p.ymin && p.ymax < w.ymax))
        return false;
    searchWindow_ = w;
    return true;
}

bool UserTrackData::setPatternWindow(const FloatRectangle& w, bool force)
{
    if (!isValidWindow(w))
        return false;
    const FloatRectangle& s = searchWindow_;
    if (!force && !(s.xmin < w.xmin && w.xmax < s.xmax && s.ymin < w.ymin && w.ymax < s.ymax))
        return false;
    patternWindow_ = w;
    return true;
}

void UserTrackData::initWindows(const TrackClip& clip, float patternScale, float searchScale)
{
    const Extents image = clip.getTrackImageExtents();
    const int largest = std::max(image.x1 - image.x0 + 1, image.y1 - image.y0 + 1);
    float p = float(largest) / (40.0f / patternScale);
    if (p < 7.0f)
        p = 7.0f;
    patternWindow_ = FloatRectangle(-p, p, -p, p);
    float s = 2.0f * (float(largest) / (40.0f / searchScale));
    if (s < 2.0f * p)
        s = 2.0f * p;
    searchWindow_ = FloatRectangle(-s, s, -s, s);
}

bool UserTrackData::isHidden(int frame) const
{
    if (inPoint_ < 0 || outPoint_ < inPoint_ || frame < inPoint_ || frame > outPoint_)
        return true;
    return std::any_of(hidden_.begin(), hidden_.end(), [frame](const FramePair& p) { return p.covers(frame); });
}

bool UserTrackData::isTrimmed(int frame) const
{
    if (inPoint_ < 0 || outPoint_ < inPoint_ || frame < inPoint_ || frame > outPoint_ || trimmed_.empty())
        return false;
    return std::any_of(trimmed_.begin(), trimmed_.end(), [frame](const FramePair& p) { return p.covers(frame); });
}

bool UserTrackData::isValidFrame(int frame) const
{
    return 0 <= inPoint_ && inPoint_ <= outPoint_ && inPoint_ <= frame && frame <= outPoint_ && !isHidden(frame) &&
           !isTrimmed(frame);
}

bool UserTrackData::hasVisibleFrame(int frame, int direction) const
{
    if (inPoint_ < 0 || outPoint_ < inPoint_ || frame < inPoint_ || frame > outPoint_)
        return false;
    if (direction == 0)
        return !isHidden(frame);
    if (direction < 0) {
        for (int f = frame - 1; f >= inPoint_; --f)
            if (!isHidden(f))
                return true;
        return false;
    }
    for (int f = frame + 1; f <= outPoint_; ++f)
        if (!isHidden(f))
            return true;
    return false;
}

void UserTrackData::setHideShow(int frame, bool hide, int direction)
{
    int first = frame, last = frame;
    if (direction == 0) {
        if (isHidden(frame) == hide)
            return;
    } else if (direction == -1) {
        first = inPoint_;
        for (int k = frame - 1; k >= inPoint_; --k)
            if (isKeyed(k)) {
                first = k + 1;
                break;
            }
    } else if (direction == 1) {
        last = outPoint_;
        for (int k = frame + 1; k <= outPoint_; ++k)
            if (isKeyed(k)) {
                last = k - 1;
                break;
            }
    }
    const int start = first, stop = last;
    KV_ASSERT(start != -1 && stop != -1);
    if (first == -1)
        first = inPoint_;
    if (last == -1)
        last = outPoint_;
    if (inPoint_ < 0 || outPoint_ < inPoint_)
        return;
    std::vector<uint8_t> flags(size_t(outPoint_ - inPoint_) + 1);
    for (int f = inPoint_; f <= outPoint_; ++f)
        flags[size_t(f - inPoint_)] = isHidden(f) ? 1 : 0;
    for (int f = std::max(first, inPoint_); f <= std::min(last, outPoint_); ++f)
        flags[size_t(f - inPoint_)] = hide ? 1 : 0;
    setHiddenRanges(flags);
}

void UserTrackData::rebuildRanges(std::vector<FramePair>& ranges, const std::vector<uint8_t>& flags, int inPoint,
                                  int outPoint)
{
    ranges.clear();
    if (flags.empty())
        return;
    bool open = false;
    int runStart = 0;
    for (size_t i = 0; i < flags.size() && int64_t(inPoint) + int64_t(i) <= outPoint; ++i) {
        const int frame = inPoint + int(i);
        if (flags[i]) {
            if (!open) {
                open = true;
                runStart = frame;
            }
        } else if (open) {
            ranges.push_back(FramePair{runStart, frame - 1});
            open = false;
        }
    }
    if (open)
        ranges.push_back(FramePair{runStart, outPoint});
}

void UserTrackData::setHiddenRanges(const std::vector<uint8_t>& flags)
{
    rebuildRanges(hidden_, flags, inPoint_, outPoint_);
}

void UserTrackData::setTrimmedRanges(const std::vector<uint8_t>& flags)
{
    rebuildRanges(trimmed_, flags, inPoint_, outPoint_);
}

bool UserTrackData::hasLayer(const UniqueId& id) const
{
    return !id.isNil() && std::find(layers_.begin(), layers_.end(), id) != layers_.end();
}

void UserTrackData::addLayer(const UniqueId& id)
{
    if (!id.isNil() && !hasLayer(id))
        layers_.push_back(id);
}

void UserTrackData::removeLayer(const UniqueId& id)
{
    if (id.isNil())
        return;
    const auto it = std::find(layers_.begin(), layers_.end(), id);
    if (it != layers_.end())
        layers_.erase(it);
}

void UserTrackData::remapIds(const std::map<UniqueId, UniqueId>& idMap)
{
    auto remap = [&idMap](UniqueId& id) {
        const auto it = idMap.find(id);
        if (it != idMap.end() && !it->second.isNil())
            id = it->second;
    };
    remap(clipId_);
    for (UniqueId& layer : layers_)
        remap(layer);
}
