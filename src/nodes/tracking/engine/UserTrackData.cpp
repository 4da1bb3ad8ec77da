#include "nodes/tracking/engine/UserTrackData.h"

#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "geometry/MatrixUtils.h"
#include "geometry/TextNumbers.h"
#include "nodes/tracking/engine/CentreWeightParams.h"
#include "raster/RasterSampler.h"
#include "nodes/tracking/engine/TrackClip.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "utils/ApplicationLog.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/KvAssert.h"
#include "utils/MultiThreader.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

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

// Reads one value and stores it only while the record is intact, so a
// damaged record leaves the fields after the damage at their defaults.
template <class T, class Read>
void take(IOReadBuffer& buffer, T& field, Read read)
{
    T value = read();
    if (!buffer.failed())
        field = std::move(value);
}

bool readCurve(IOReadBuffer& buffer, BezierAnimParam& curve)
{
    if (buffer.failed())
        return false;
    BezierAnimParam read(curve);
    if (!read.read(buffer)) {
        buffer.markFailed();
        return false;
    }
    curve = read;
    return true;
}

bool readPairs(IOReadBuffer& buffer, std::vector<FramePair>& pairs)
{
    const int32_t count = buffer.getCount(8);
    std::vector<FramePair> read;
    for (int32_t i = 0; i < count && !buffer.failed(); ++i) {
        FramePair pair;
        pair.start_ = buffer.getInt();
        pair.end_ = buffer.getInt();
        read.push_back(pair);
    }
    if (buffer.failed())
        return false;
    pairs = std::move(read);
    return true;
}

void writePairs(IOWriteBuffer& buffer, const std::vector<FramePair>& pairs)
{
    buffer.putInt(int32_t(pairs.size()));
    for (const FramePair& pair : pairs) {
        buffer.putInt(pair.start_);
        buffer.putInt(pair.end_);
    }
}

FloatRectangle readWindow(IOReadBuffer& buffer)
{
    FloatRectangle w;
    w.xmin = buffer.getFloat();
    w.xmax = buffer.getFloat();
    w.ymin = buffer.getFloat();
    w.ymax = buffer.getFloat();
    return w;
}

void writeWindow(IOWriteBuffer& buffer, const FloatRectangle& w)
{
    buffer.putFloat(w.xmin);
    buffer.putFloat(w.xmax);
    buffer.putFloat(w.ymin);
    buffer.putFloat(w.ymax);
}

} // namespace

UserTrackData::UserTrackData() : patternTransform_(mat3Identity()) {}

UserTrackData::UserTrackData(IOReadBuffer& buffer, int version, std::string* error) : UserTrackData()
{
    std::string message;
    read(buffer, version, message);
    if (error)
        *error = message;
    else if (!message.empty())
        ApplicationLog::log(message);
}

bool UserTrackData::read(IOReadBuffer& buffer, int version, std::string& error)
{
    if (version > UserTrack::FILE_VERSION || version < 0) {
        error = "User track data of version " + std::to_string(version) + " not read: this program reads versions up to " +
                std::to_string(UserTrack::FILE_VERSION);
        buffer.markFailed();
        return false;
    }
    const int64_t start = buffer.position();
    take(buffer, clipId_, [&] { return buffer.getUniqueId(); });
    int32_t in = buffer.getInt();
    int32_t out = buffer.getInt();
    if (!buffer.failed()) {
        inPoint_ = in;
        outPoint_ = out;
    }

    struct Mark
    {
        int frame;
        int flags;
    };
    std::vector<Mark> marks;
    if (version <= 15) {
        const int32_t count = buffer.getCount(version >= 2 ? 24 : 20);
        for (int32_t i = 0; i < count && !buffer.failed(); ++i) {
            const int32_t frame = buffer.getInt();
            const int32_t flags = version >= 2 ? buffer.getInt() : 0;
            const float score = buffer.getFloat();
            Vector3 adjust;
            buffer.getPoint3f(adjust);
            if (buffer.failed())
                break;
            scoreCurve_.setValue(frame, FloatParam(score));
            adjustCurve_.setValue(frame, Point3Param(adjust.x, adjust.y, adjust.z));
            marks.push_back(Mark{frame, flags == 0 ? TRACKED : flags});
        }
    }
    readCurve(buffer, positionCurve_);
    if (version >= 16) {
        readCurve(buffer, scoreCurve_);
        readCurve(buffer, adjustCurve_);
    }
    for (const Mark& mark : marks) {
        if (mark.flags & TRACKED)
            setTracked(mark.frame);
        else if (mark.flags & KEYED)
            setKeyed(mark.frame);
    }

    const int32_t layerCount = buffer.getCount(4);
    std::vector<UniqueId> layers;
    for (int32_t i = 0; i < layerCount && !buffer.failed(); ++i)
        layers.push_back(buffer.getUniqueId());
    if (!buffer.failed())
        layers_ = std::move(layers);
    take(buffer, trackingParams_, [&] {
        TrackingParams params;
        params.read(buffer, version);
        return params;
    });
    take(buffer, searchWindow_, [&] { return readWindow(buffer); });
    take(buffer, patternWindow_, [&] { return readWindow(buffer); });
    take(buffer, offset_, [&] {
        Point2 offset;
        buffer.getPoint2(offset);
        return offset;
    });
    if (version >= 3)
        readPairs(buffer, hidden_);
    if (version >= 20)
        readPairs(buffer, trimmed_);

    bool intact = true;
    if (buffer.failed()) {
        error = "User track data for clip [" + clipId_.toString() + "] is damaged (record from byte " +
                std::to_string(start) + ", version " + std::to_string(version) + ")";
        intact = false;
    }
    if (inPoint_ > MAX_FRAME || outPoint_ > MAX_FRAME) {
        if (intact)
            error = "User track data for clip [" + clipId_.toString() + "] refused: frame range " +
                    std::to_string(inPoint_) + " to " + std::to_string(outPoint_) + " is out of bounds";
        inPoint_ = -1;
        outPoint_ = -1;
    }
    return intact;
}

void UserTrackData::write(IOWriteBuffer& buffer) const
{
    buffer.putUniqueId(clipId_);
    buffer.putInt(inPoint_);
    buffer.putInt(outPoint_);
    positionCurve_.write(buffer);
    scoreCurve_.write(buffer);
    adjustCurve_.write(buffer);
    buffer.putInt(int32_t(layers_.size()));
    for (const UniqueId& layer : layers_)
        buffer.putUniqueId(layer);
    trackingParams_.write(buffer);
    writeWindow(buffer, searchWindow_);
    writeWindow(buffer, patternWindow_);
    buffer.putPoint2(offset_);
    writePairs(buffer, hidden_);
    writePairs(buffer, trimmed_);
}

bool UserTrackData::setXML(const XMLElement& element)
{
    hidden_.clear();
    trimmed_.clear();
    searchWindow_ = FloatRectangle(-102.4f, 102.4f, -102.4f, 102.4f);
    patternWindow_ = FloatRectangle(-51.2f, 51.2f, -51.2f, 51.2f);
    inPoint_ = -1;
    outPoint_ = -1;
    offset_ = Point2();

    if (const XMLElement* inOut = element.findChild("inOut", 0)) {
        int in = 0, out = 0;
        if (cScan(inOut->getValue(), "%d%d", &in, &out) == 2) {
            if (in > MAX_FRAME || out > MAX_FRAME) {
                ApplicationLog::log("User track data refused: frame range " + std::to_string(in) + " to " +
                                    std::to_string(out) + " is out of bounds");
            } else {
                inPoint_ = in;
                outPoint_ = out;
            }
        }
    }
    positionCurve_.removeAllKeys();
    scoreCurve_.removeAllKeys();
    adjustCurve_.removeAllKeys();
    if (0 <= inPoint_ && inPoint_ <= outPoint_) {
        positionCurve_.setRange(inPoint_, outPoint_);
        scoreCurve_.setRange(inPoint_, outPoint_);
        adjustCurve_.setRange(inPoint_, outPoint_);
    }

    std::vector<std::pair<int, int>> marks;
    for (int i = 0; i < element.getNumChildren(); ++i) {
        const XMLElement& child = *element.getChild(i);
        const std::string& name = child.getName();
        const std::string& text = child.getValue();
        if (name == "id") {
            clipId_.setFromString(text);
        } else if (name == "layer") {
            UniqueId layer;
            if (layer.setFromString(text) != 0)
                layer = UniqueId();
            layers_.push_back(layer);
        } else if (name == "trackingParams") {
            trackingParams_.setXML(child);
        } else if (name == "search" || name == "window") {
            float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
            if (cScan(text, "%g%g%g%g", &x0, &x1, &y0, &y1) == 4)
                (name == "search" ? searchWindow_ : patternWindow_) = FloatRectangle(x0, x1, y0, y1);
        } else if (name == "offset") {
            float x = 0, y = 0;
            if (cScan(text, "%g%g", &x, &y) == 2)
                offset_ = Point2(x, y);
        } else if (name == "hide" || name == "trim") {
            int start = 0, end = 0;
            if (cScan(text, "%d%d", &start, &end) == 2)
                (name == "hide" ? hidden_ : trimmed_).push_back(FramePair{start, end});
        } else if (name == "bezierAnimParam") {
            const std::string which = child.hasAttribute("name") ? child.getAttribute("name") : "path";
            if (which == "path")
                positionCurve_.setXML(child);
            else if (which == "residual")
                scoreCurve_.setXML(child);
            else if (which == "adjust")
                adjustCurve_.setXML(child);
        } else if (name == "utp") {
            int frame = 0, flags = 0;
            float score = 0, r = 0, g = 0, b = 0;
            const int n = cScan(text, "%d%g%g%g%g%d", &frame, &score, &r, &g, &b, &flags);
            if (n < 5)
                continue;
            if (n == 5)
                flags = 0;
            scoreCurve_.setValue(frame, FloatParam(score));
            adjustCurve_.setValue(frame, Point3Param(r, g, b));
            if (flags & TRACKED)
                marks.emplace_back(frame, TRACKED);
            else if (flags & KEYED)
                marks.emplace_back(frame, KEYED);
        } else if (name == "utpos") {
            int frame = 0;
            float x = 0, y = 0, score = 0, a = 0;
            if (cScan(text, "%d%g%g%g%g", &frame, &x, &y, &score, &a) != 5)
                continue;
            positionCurve_.setValue(frame, Point2Param(x, y));
            scoreCurve_.setValue(frame, FloatParam(score));
            adjustCurve_.setValue(frame, Point3Param(a, a, a));
            marks.emplace_back(frame, TRACKED);
        }
    }
    for (const auto& [frame, mark] : marks) {
        if (mark == TRACKED)
            setTracked(frame);
        else
            setKeyed(frame);
    }
    return !clipId_.isNil();
}

void UserTrackData::merge(const UserTrackData& other)
{
    KV_ASSERT(clipId_ == other.clipId_);
    const int first = std::min(inPoint_, other.inPoint_);
    const int last = std::max(outPoint_, other.outPoint_);
    std::vector<uint8_t> hidden, trimmed;
    if (first <= last) {
        hidden.resize(size_t(int64_t(last) - first + 1));
        trimmed.resize(hidden.size());
        for (int f = first; f <= last; ++f) {
            hidden[size_t(f - first)] = isHidden(f) && other.isHidden(f);
            trimmed[size_t(f - first)] = isTrimmed(f) && other.isTrimmed(f);
        }
    }
    inPoint_ = first;
    outPoint_ = last;
    for (const UniqueId& layer : other.layers_)
        if (std::find(layers_.begin(), layers_.end(), layer) == layers_.end())
            layers_.push_back(layer);
    positionCurve_.merge(other.positionCurve_);
    scoreCurve_.merge(other.scoreCurve_);
    adjustCurve_.merge(other.adjustCurve_);
    setHiddenRanges(hidden);
    setTrimmedRanges(trimmed);
}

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

void UserTrackData::renderPairs(const std::vector<FramePair>& pairs, int fromFrame, int toFrame, uint8_t* array,
                                uint8_t value)
{
    const int nf = toFrame - fromFrame + 1;
    auto fill = [&](int first, int last) {
        for (int f = first; f <= last; ++f) {
            KV_ASSERT(f-fromFrame >= 0 && f-fromFrame < nf);
            if (f - fromFrame >= 0 && f - fromFrame < nf)
                array[f - fromFrame] = value;
        }
    };
    for (const FramePair& fp : pairs) {
        if (fp.start_ < 0) {
            KV_ASSERT(fp.end_ >= 0);
            fill(fromFrame, std::min(fp.end_, toFrame));
        } else if (fp.end_ < fp.start_) {
            if (fp.end_ < 0)
                fill(std::max(fp.start_, fromFrame), toFrame);
        } else {
            fill(std::max(fp.start_, fromFrame), std::min(fp.end_, toFrame));
        }
    }
}

bool UserTrackData::fillRangeArray(int fromFrame, int toFrame, uint8_t* array, uint8_t inside) const
{
    KV_ASSERT(inPoint_ >= 0 && outPoint_ >= inPoint_);
    KV_ASSERT(fromFrame >= 0 && toFrame >= fromFrame);
    if (toFrame < fromFrame)
        return false;
    const uint8_t outside = inside ? 0 : 1;
    const int nf = toFrame - fromFrame + 1;
    if (outPoint_ < fromFrame || toFrame < inPoint_) {
        std::fill(array, array + nf, outside);
        return false;
    }
    for (int i = 0; i < nf; ++i) {
        const int f = fromFrame + i;
        array[i] = (f < inPoint_ || f > outPoint_) ? outside : inside;
    }
    return true;
}

void UserTrackData::fillMeasurementArray(int fromFrame, int toFrame, uint8_t* array) const
{
    if (!fillRangeArray(fromFrame, toFrame, array, 1))
        return;
    renderPairs(hidden_, fromFrame, toFrame, array, 0);
    renderPairs(trimmed_, fromFrame, toFrame, array, 0);
}

void UserTrackData::fillTrimArray(int fromFrame, int toFrame, uint8_t* array) const
{
    if (fillRangeArray(fromFrame, toFrame, array, 0))
        renderPairs(hidden_, fromFrame, toFrame, array, 1);
}

namespace
{

IntRectangle rectangleOf(const Extents& e)
{
    return IntRectangle(e.x0, e.x1, e.y0, e.y1);
}

// Sets the position at every key time of the x curve to what map makes of
// the position there.
template <class Map>
void mapPositions(BezierAnimParamType<Point2Param>& curve, Map map)
{
    const BezierParam& x = curve.curve(0);
    std::vector<double> times;
    for (int k = 0; k < x.size(); ++k)
        times.push_back(x.point(k).anchor_.x);
    for (double t : times) {
        Point2 p;
        curve.evaluate(t).get(p.x, p.y);
        curve.setValue(t, Point2Param(map(t, p)));
    }
}

// v -> v · scale + offset for an axis lo..hi onto 0..1 (0 for an empty
// axis), or back.
void axisToFraction(double lo, double hi, double& scale, double& offset)
{
    const double span = hi - lo;
    scale = span != 0.0 ? 1.0 / span : 0.0;
    offset = span != 0.0 ? -lo / span : 0.0;
}

void mapWindow(FloatRectangle& w, double sx, double ox, double sy, double oy)
{
    w.xmin = float(w.xmin * sx + ox);
    w.xmax = float(w.xmax * sx + ox);
    w.ymin = float(w.ymin * sy + oy);
    w.ymax = float(w.ymax * sy + oy);
}

} // namespace

void UserTrackData::inverseLensTransform(const Camera& camera, const LensModel& lens, const Extents& extentsA,
                                         const Extents& extentsB)
{
    mapPositions(positionCurve_, [&](double t, const Point2& p) {
        return lens.inverseTransformPoint(t, camera.getFocalLength(t, 1), rectangleOf(extentsB),
                                          rectangleOf(extentsA), p);
    });
}

void UserTrackData::lensTransform(const Camera& camera, const LensModel& lens, const Extents& extentsA,
                                  const Extents& extentsB, const Extents& crop)
{
    if (!crop.isDefined()) {
        mapPositions(positionCurve_, [&](double t, const Point2& p) {
            return lens.transformPoint(t, camera.getFocalLength(t, 1), rectangleOf(extentsB), rectangleOf(extentsA),
                                       p);
        });
        return;
    }
    const Point2 shift((extentsA.x0 + extentsA.x1) / 2.0 - (crop.x0 + crop.x1) / 2.0,
                       (extentsA.y0 + extentsA.y1) / 2.0 - (crop.y0 + crop.y1) / 2.0);
    mapPositions(positionCurve_, [&](double t, const Point2& p) {
        return lens.transformPoint(t, camera.getFocalLength(t, 1), rectangleOf(crop), rectangleOf(extentsA), p) +
               shift;
    });
}

void UserTrackData::rescale(const Extents& from, const Extents& to)
{
    mapPositions(positionCurve_, [&](double, const Point2& p) {
        return Point2((p.x - from.x0) * double(to.x1 - to.x0) / double(from.x1 - from.x0) + to.x0,
                      (p.y - from.y0) * double(to.y1 - to.y0) / double(from.y1 - from.y0) + to.y0);
    });
}

void UserTrackData::mapKeys(BezierAnimParam& curve, double timeScale, double timeOffset,
                            const std::vector<double>& valueScale, const std::vector<double>& valueOffset, bool clamp,
                            double lo, double hi)
{
    auto mapTime = [&](double t) {
        const double mapped = t * timeScale + timeOffset;
        return clamp ? std::clamp(mapped, lo, hi) : mapped;
    };
    for (unsigned c = 0; c < curve.numCurves(); ++c) {
        BezierParam& component = curve.curve(c);
        const double vs = c < valueScale.size() ? valueScale[c] : 1.0;
        const double vo = c < valueOffset.size() ? valueOffset[c] : 0.0;
        // Built directly rather than key by key: fractions of a long range
        // lie closer together than the curves' key tolerance.
        std::vector<BezierCurve::Point> keys;
        for (const BezierCurve::Point& p : component.points()) {
            BezierCurve::Point q = p;
            q.anchor_ = Point2(mapTime(p.anchor_.x), p.anchor_.y * vs + vo);
            q.inHandle_ = Point2(p.inHandle_.x * timeScale, p.inHandle_.y * vs);
            q.outHandle_ = Point2(p.outHandle_.x * timeScale, p.outHandle_.y * vs);
            if (!keys.empty() && q.anchor_.x <= keys.back().anchor_.x)
                keys.back() = q;
            else
                keys.push_back(q);
        }
        component.points() = std::move(keys);
        component.setInPoint(mapTime(component.inPoint()));
        component.setOutPoint(mapTime(component.outPoint()));
    }
}

void UserTrackData::toFractions(const Extents& extents, int first, int last)
{
    const bool hasRange = last > first;
    auto frameFraction = [&](int32_t f) {
        if (!hasRange)
            return 0;
        return int(std::floor(float(f - first) / float(last - first) * 100000.0f + 0.5f));
    };
    const double positionRange[2] = {positionCurve_.inPoint(), positionCurve_.outPoint()};
    inPoint_ = frameFraction(inPoint_);
    outPoint_ = frameFraction(outPoint_);
    double sx = 0, ox = 0, sy = 0, oy = 0;
    axisToFraction(extents.x0, extents.x1, sx, ox);
    axisToFraction(extents.y0, extents.y1, sy, oy);
    mapWindow(searchWindow_, sx, ox, sy, oy);
    mapWindow(patternWindow_, sx, ox, sy, oy);
    offset_ = Point2(offset_.x * sx + ox, offset_.y * sy + oy);

    const double ts = hasRange ? 1.0 / double(last - first) : 0.0;
    const double to = hasRange ? -double(first) / double(last - first) : 0.0;
    mapKeys(positionCurve_, ts, to, {sx, sy}, {ox, oy}, false, 0, 0);
    mapKeys(scoreCurve_, ts, to, {}, {}, false, 0, 0);
    mapKeys(adjustCurve_, ts, to, {}, {}, false, 0, 0);
    for (BezierAnimParam* curve : {static_cast<BezierAnimParam*>(&positionCurve_),
                                   static_cast<BezierAnimParam*>(&scoreCurve_),
                                   static_cast<BezierAnimParam*>(&adjustCurve_)})
        curve->setRange(positionRange[0] * ts + to, positionRange[1] * ts + to);
}

void UserTrackData::fromFractions(const Extents& extents, int first, int last, int clampFirst, int clampLast)
{
    auto frameOf = [&](int32_t fraction) {
        const int f = int(std::floor(float(fraction) / 100000.0f * float(last - first) + float(first) + 0.5f));
        return std::clamp(f, clampFirst, std::max(clampFirst, clampLast));
    };
    const double positionRange[2] = {positionCurve_.inPoint(), positionCurve_.outPoint()};
    inPoint_ = frameOf(inPoint_);
    outPoint_ = frameOf(outPoint_);
    const double sx = double(extents.x1 - extents.x0), ox = extents.x0;
    const double sy = double(extents.y1 - extents.y0), oy = extents.y0;
    mapWindow(searchWindow_, sx, ox, sy, oy);
    mapWindow(patternWindow_, sx, ox, sy, oy);
    offset_ = Point2(offset_.x * sx + ox, offset_.y * sy + oy);

    const double ts = double(last - first), to = first;
    const double lo = clampFirst, hi = std::max(clampFirst, clampLast);
    mapKeys(positionCurve_, ts, to, {sx, sy}, {ox, oy}, true, lo, hi);
    mapKeys(scoreCurve_, ts, to, {}, {}, true, lo, hi);
    mapKeys(adjustCurve_, ts, to, {}, {}, true, lo, hi);
    const double in = std::clamp(positionRange[0] * ts + to, lo, hi);
    const double out = std::clamp(positionRange[1] * ts + to, lo, hi);
    positionCurve_.setRange(in, out);
    scoreCurve_.setRange(in, out);
    adjustCurve_.setRange(in, out);
}

void UserTrackData::centreWeight(const Raster& raster, int frame)
{
    const Point2 position = getPosition(frame);
    const Point2 centre = position + offset_;
    FloatRectangle window = patternWindow_;
    window.translate(float(centre.x), float(centre.y));
    const int n = int(std::floor(window.xmax - window.xmin + 0.5f));
    const int m = int(std::floor(window.ymax - window.ymin + 0.5f));

    RasterSampler sampler;
    sampler.setFilter(RasterSampler::BILINEAR);
    sampler.setEdgeMode(RasterSampler::EDGE_NONE);

    std::vector<std::array<float, 3>> border;
    auto addBorder = [&](float x, float y) {
        std::array<float, 3> c{};
        if (!sampler.sampleRGB(raster, x, y, c[0], c[1], c[2]))
            return;
        if (!border.empty()) {
            const std::array<float, 3>& last = border.back();
            const float d = std::sqrt((c[0] - last[0]) * (c[0] - last[0]) + (c[1] - last[1]) * (c[1] - last[1]) +
                                      (c[2] - last[2]) * (c[2] - last[2]));
            if (!(d > 0.025f))
                return;
        }
        border.push_back(c);
    };
    for (int j = 0; j < m; ++j)
        addBorder(window.xmin + 0.5f, window.ymin + float(j) + 0.5f);
    for (int j = 0; j < n; ++j)
        addBorder(window.xmin + float(j) + 0.5f, window.ymax + 0.5f);
    for (int j = m - 1; j >= 0; --j)
        addBorder(window.xmax + 0.5f, window.ymin + float(j) + 0.5f);
    for (int j = n - 1; j >= 0; --j)
        addBorder(window.xmin + float(j) + 0.5f, window.ymin + 0.5f);

    float similarity[256];
    for (int k = 0; k < 256; ++k) {
        const float v = float(k) * 0.003921569f;
        similarity[k] = std::exp(-(v * v) * 49.999996f);
    }
    const int hx = std::max(int(std::ceil(std::fabs(patternWindow_.xmin))), int(std::ceil(std::fabs(patternWindow_.xmax))));
    const int hy = std::max(int(std::ceil(std::fabs(patternWindow_.ymin))), int(std::ceil(std::fabs(patternWindow_.ymax))));

    double W = 0.0, X = 0.0, Y = 0.0;
    if (n > 0 && m > 0 && hx > 0 && hy > 0) {
        std::vector<float> weights(size_t(n) * size_t(m), 0.0f);
        CentreWeightParams job;
        job.absoluteWindow = window;
        job.relativeWindow = patternWindow_;
        job.width = n;
        job.height = m;
        job.sampler = &sampler;
        job.raster = &raster;
        job.borderColours = &border;
        job.trackingParams = &trackingParams_;
        job.similarity = similarity;
        job.weights = weights.data();
        job.gaussX = 1.0f / (2.0f * float(hx) * float(hx) / 2.25f);
        job.gaussY = 1.0f / (2.0f * float(hy) * float(hy) / 2.25f);
        MultiThreader threader(0, -1);
        threader.setCallback(&CentreWeightParams::centreWeightRow);
        threader.run(0, m - 1, &job);
        for (int r = 0; r < m; ++r)
            for (int i = 0; i < n; ++i) {
                const float w = weights[size_t(r) * size_t(n) + size_t(i)];
                if (w > 0.25f) {
                    W += w;
                    X += w * (window.xmin + float(i));
                    Y += w * (window.ymin + float(r));
                }
            }
    }
    const Point2 keyed = W > 0.0 ? Point2(X / W - offset_.x, Y / W - offset_.y) : position;
    setKey(frame, KEYED, keyed, 0.0f, Vector3());
}
