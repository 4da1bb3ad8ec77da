#include "geometry/TransformKeys.h"

#include "geometry/BezierAnimParam.h"
#include "geometry/BezierParam.h"
#include "geometry/MatrixUtils.h"
#include "utils/IOReadBuffer.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace TransformKeys {

namespace {

constexpr unsigned kLocked = 8;

const BezierParam& curveOf(const BezierAnimParam& channel, unsigned component)
{
    return channel.curve(component);
}

BezierParam& curveOf(BezierAnimParam& channel, unsigned component)
{
    return channel.curve(component);
}

// Calls visit(frame, flags) for every key of every component whose frame
// is finite, with the frame rounded to the nearest whole one.
template <class Visit>
void forEachRoundedKey(const BezierAnimParam& channel, Visit&& visit)
{
    for (unsigned c = 0; c < channel.numCurves(); ++c) {
        const BezierParam& curve = curveOf(channel, c);
        for (int k = 0; k < curve.size(); ++k) {
            const double x = curve.point(k).anchor_.x;
            if (!std::isfinite(x))
                continue;
            visit(std::floor(x + 0.5), curve.point(k).flags_);
        }
    }
}

} // namespace

int keyCount(const BezierAnimParam& channel, unsigned component)
{
    return channel.numKeys(component);
}

double keyFrame(const BezierAnimParam& channel, int key, unsigned component)
{
    return channel.keyFrame(key, component);
}

unsigned keyFlags(const BezierAnimParam& channel, int key, unsigned component)
{
    if (component >= channel.numCurves())
        return 0;
    const BezierParam& curve = curveOf(channel, component);
    if (key < 0 || key >= curve.size())
        return 0;
    return curve.point(key).flags_;
}

unsigned componentFlagsAt(const BezierAnimParam& channel, unsigned component, double frame)
{
    if (component >= channel.numCurves())
        return 0;
    const BezierParam& curve = curveOf(channel, component);
    int index = 0;
    if (!curve.findKey(static_cast<float>(frame), index, kFlagTolerance))
        return 0;
    return curve.point(index).flags_;
}

unsigned flagsAt(const BezierAnimParam& channel, double frame)
{
    unsigned flags = 0;
    for (unsigned c = 0; c < channel.numCurves(); ++c)
        flags |= componentFlagsAt(channel, c, frame);
    return flags;
}

void orRoundedFlags(const BezierAnimParam& channel, int from, std::vector<int>& flags)
{
    const int count = static_cast<int>(flags.size());
    forEachRoundedKey(channel, [&](double f, uint32_t keyFlags) {
        if (f >= from && f < static_cast<double>(from) + count)
            flags[static_cast<size_t>(f - from)] |= static_cast<int>(keyFlags);
    });
}

void orRoundedFlags(const BezierAnimParam& channel, int from, int to, std::map<int, unsigned>& flags)
{
    forEachRoundedKey(channel, [&](double f, uint32_t keyFlags) {
        if (f >= from && f <= to)
            flags[static_cast<int>(f)] |= keyFlags;
    });
}

unsigned flagsAt(const std::vector<const BezierAnimParam*>& channels, double frame)
{
    unsigned flags = 0;
    for (const BezierAnimParam* channel : channels)
        flags |= flagsAt(*channel, frame);
    return flags;
}

bool isKeyAt(const std::vector<const BezierAnimParam*>& channels, double frame)
{
    for (const BezierAnimParam* channel : channels)
        if (channel->isKey(frame, 0))
            return true;
    return false;
}

std::vector<int> fetchFlags(const std::vector<const BezierAnimParam*>& channels, int from, int to)
{
    std::vector<int> flags(static_cast<size_t>(static_cast<int64_t>(to) - from + 1), 0);
    for (const BezierAnimParam* channel : channels)
        orRoundedFlags(*channel, from, flags);
    return flags;
}

std::vector<int> keyFramesIn(const std::vector<const BezierAnimParam*>& channels, int from, int to, unsigned mask)
{
    // The frames that hold keys, so a long range costs no more than a short
    // one.
    std::map<int, unsigned> flags;
    for (const BezierAnimParam* channel : channels)
        orRoundedFlags(*channel, from, to, flags);
    std::vector<int> frames;
    for (const auto& [frame, bits] : flags)
        if (bits & mask)
            frames.push_back(frame);
    return frames;
}

void removeKeys(const std::vector<BezierAnimParam*>& channels, double frame)
{
    for (BezierAnimParam* channel : channels) {
        if (frame < 0.0)
            channel->removeAllKeys();
        else
            channel->removeKey(frame);
    }
}

void recalculateHandlesAt(BezierAnimParam& channel, double frame)
{
    for (unsigned c = 0; c < channel.numCurves(); ++c) {
        BezierParam& curve = curveOf(channel, c);
        int index = 0;
        if (!curve.findKey(static_cast<float>(frame), index, kFlagTolerance))
            continue;
        curve.calculateHandles(index);
        if (index > 0)
            curve.calculateHandles(index - 1);
        if (index + 1 < curve.size())
            curve.calculateHandles(index + 1);
    }
}

std::vector<double> keyedWholeFrames(const std::vector<const BezierAnimParam*>& channels)
{
    std::vector<double> frames;
    for (const BezierAnimParam* channel : channels) {
        for (unsigned c = 0; c < channel->numCurves(); ++c) {
            const BezierParam& curve = curveOf(*channel, c);
            for (int k = 0; k < curve.size(); ++k) {
                const double x = curve.point(k).anchor_.x;
                if (!std::isfinite(x))
                    continue;
                frames.push_back(std::floor(x));
                frames.push_back(std::ceil(x));
            }
        }
    }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

int findPreviousFrame(int frame, unsigned mask, double limit, const std::vector<double>& candidates,
                      const std::function<unsigned(double)>& flagsOf)
{
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        const double f = *it;
        if (f >= frame)
            continue;
        if (f < limit || f < std::numeric_limits<int>::min())
            break;
        if (flagsOf(f) & mask)
            return static_cast<int>(f);
    }
    return -1;
}

int findNextFrame(int frame, unsigned mask, double limit, const std::vector<double>& candidates,
                  const std::function<unsigned(double)>& flagsOf)
{
    for (const double f : candidates) {
        if (f <= frame)
            continue;
        if (f > limit || f > std::numeric_limits<int>::max())
            break;
        if (flagsOf(f) & mask)
            return static_cast<int>(f);
    }
    return -1;
}

Vector3 vectorAt(const BezierAnimParam& channel, double frame, const Vector3& unkeyed)
{
    Vector3 v = unkeyed;
    for (unsigned c = 0; c < 3 && c < channel.numCurves(); ++c) {
        const BezierParam& curve = curveOf(channel, c);
        if (curve.size() > 0)
            v[static_cast<int>(c)] = curve.valueAt(frame);
    }
    return v;
}

double floatAt(const BezierAnimParam& channel, double frame, double unkeyed)
{
    if (channel.numCurves() == 0 || curveOf(channel, 0).size() == 0)
        return unkeyed;
    // Float parameters hold single precision.
    return static_cast<double>(static_cast<float>(curveOf(channel, 0).valueAt(frame)));
}

void rationalize(BezierAnimParam& param)
{
    KV_ASSERT(param.numCurves() == 3);
    if (param.numCurves() != 3)
        return;

    for (unsigned c = 0; c < 3; ++c) {
        BezierParam& curve = curveOf(param, c);
        for (int k = 0; k < curve.size(); ++k)
            curve.point(k).anchor_.x = std::floor(curve.point(k).anchor_.x + 0.5);
        // Of keys on the same frame the first stays.
        for (int k = curve.size() - 1; k > 0; --k)
            if (std::fabs(curve.point(k).anchor_.x - curve.point(k - 1).anchor_.x) <= kKeyTolerance)
                curve.removeKey(k);
    }

    for (unsigned i = 0; i < 3; ++i) {
        for (int k = 0; k < curveOf(param, i).size(); ++k) {
            const double frame = curveOf(param, i).point(k).anchor_.x;
            const bool locked = (curveOf(param, i).point(k).flags_ & kLocked) != 0;
            for (unsigned j = 0; j < 3; ++j) {
                if (j == i)
                    continue;
                BezierParam& other = curveOf(param, j);
                int index = 0;
                if (other.findKey(frame, index, 0.001))
                    continue;
                // A new key holding the curve's value there, its handles
                // collapsed onto it.
                other.setKey(frame, other.valueAt(frame));
                int inserted = -1;
                if (!other.findKey(frame, inserted, kKeyTolerance))
                    continue;
                BezierCurve::Point& p = other.point(inserted);
                bool lock = locked;
                if (!lock && inserted > 0 && inserted + 1 < other.size())
                    lock = (other.point(inserted - 1).flags_ & kLocked) && (other.point(inserted + 1).flags_ & kLocked);
                p.flags_ = lock ? kLocked : 0u;
            }
        }
    }

    for (unsigned c = 0; c < 3; ++c) {
        BezierParam& curve = curveOf(param, c);
        if (curve.size() == 0)
            continue;
        const double first = curve.point(0).anchor_.x;
        const double last = curve.point(curve.size() - 1).anchor_.x;
        if (curve.inPoint() > first)
            curve.setInPoint(first);
        if (curve.outPoint() < last)
            curve.setOutPoint(last);
    }
}

void transformPoints(BezierAnimParam& param, const Matrix4& m)
{
    KV_ASSERT(param.numCurves() == 3);
    if (param.numCurves() != 3)
        return;
    BezierParam* curves[3] = {&curveOf(param, 0), &curveOf(param, 1), &curveOf(param, 2)};
    if (curves[0]->size() != curves[1]->size() || curves[0]->size() != curves[2]->size())
        rationalize(param);
    KV_ASSERT(curves[0]->size() == curves[1]->size());
    KV_ASSERT(curves[0]->size() == curves[2]->size());
    const int count = std::min(curves[0]->size(), std::min(curves[1]->size(), curves[2]->size()));

    for (int k = 0; k < count; ++k) {
        Vector3 p, in, out;
        for (int c = 0; c < 3; ++c) {
            const BezierCurve::Point& key = curves[c]->point(k);
            p[c] = key.anchor_.y;
            in[c] = key.anchor_.y + key.inHandle_.y;
            out[c] = key.anchor_.y + key.outHandle_.y;
        }
        const Vector3 mp = mat4TransformPoint(p, m);
        const Vector3 mi = mat4TransformPoint(in, m);
        const Vector3 mo = mat4TransformPoint(out, m);
        for (int c = 0; c < 3; ++c) {
            BezierCurve::Point& key = curves[c]->point(k);
            key.anchor_.y = mp[c];
            key.inHandle_.y = mi[c] - mp[c];
            key.outHandle_.y = mo[c] - mp[c];
        }
    }
}

void shiftChannel(BezierAnimParam& channel, int offset)
{
    const unsigned components = channel.numCurves();
    if (components == 0)
        return;
    struct Key
    {
        double frame;
        std::vector<double> values;
    };
    std::vector<Key> keys;
    const BezierParam& first = curveOf(channel, 0);
    for (int k = 0; k < first.size(); ++k) {
        const double f = first.point(k).anchor_.x;
        if (f + offset < 0.0)
            continue;
        Key key{f + offset, {}};
        for (unsigned c = 0; c < components; ++c)
            key.values.push_back(curveOf(channel, c).valueAt(f));
        keys.push_back(std::move(key));
    }
    channel.removeAllKeys();
    for (const Key& key : keys)
        for (unsigned c = 0; c < components; ++c)
            curveOf(channel, c).setKey(key.frame, key.values[c]);
}

void smoothChannel(BezierAnimParam& channel)
{
    const unsigned components = channel.numCurves();
    if (components == 0 || keyCount(channel) < 3)
        return;
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<BezierParam> copy;
        for (unsigned c = 0; c < components; ++c)
            copy.push_back(curveOf(channel, c));
        const int n = copy[0].size();
        for (int i = 1; i + 1 < n; ++i) {
            const double x = copy[0].point(i).anchor_.x;
            for (unsigned c = 0; c < components; ++c) {
                const double value =
                    0.5 * copy[c].valueAt(x) + 0.25 * copy[c].valueAt(x - 1.0) + 0.25 * copy[c].valueAt(x + 1.0);
                curveOf(channel, c).setKey(x, value, 2, 8);
            }
        }
    }
}

bool readChannel(BezierAnimParam& channel, IOReadBuffer& buffer)
{
    const unsigned components = channel.numCurves();
    const bool ok = channel.read(buffer);
    return ok && !buffer.failed() && channel.numCurves() == components;
}

} // namespace TransformKeys
