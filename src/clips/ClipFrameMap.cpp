#include "clips/ClipFrameMap.h"

#include "clips/ClipFrameMapMapEntry.h"
#include "utils/KvAssert.h"

#include <cmath>

namespace {

// Whether the range [start, end] of clip continues entry's source after
// entry's last frame.
bool continuesAfter(const ClipFrameMap::MapEntry& entry, const ClipFrameMap::MapEntry& range)
{
    return range.clipOffset_ ==
           static_cast<long long>(entry.clipOffset_) +
               ClipFrameMap::MapEntry::advance(entry.length(), entry.direction_, entry.timeScale_);
}

bool sameSource(const ClipFrameMap::MapEntry& a, const ClipFrameMap::MapEntry& b)
{
    return a.clip_ == b.clip_ && a.direction_ == b.direction_ &&
           std::fabs(double(a.timeScale_) - double(b.timeScale_)) <= 1e-6 && a.panAndScan_.matches(b.panAndScan_);
}

ClipFrameMap::MapEntry gapEntry(int start, int end)
{
    ClipFrameMap::MapEntry gap;
    gap.start_ = start;
    gap.end_ = end;
    gap.clipOffset_ = 0;
    gap.direction_ = 0;
    return gap;
}

} // namespace

ClipFrameMap::ClipFrameMap() = default;
ClipFrameMap::ClipFrameMap(const ClipFrameMap& other) = default;
ClipFrameMap& ClipFrameMap::operator=(const ClipFrameMap& other) = default;
ClipFrameMap::~ClipFrameMap() = default;

int ClipFrameMap::numEntries() const
{
    return int(entries_.size());
}

void ClipFrameMap::clear()
{
    current_ = -1;
    entries_.clear();
    sequence_ = nullptr;
}

bool ClipFrameMap::addFrameRange(int start, int end, RasterClip* clip, int clipOffset, int direction,
                                 float timeScale, const PanAndScan& panAndScan, const std::string& name,
                                 const UniqueId& id)
{
    // A reversed range would break the map's order for every later lookup.
    if (start > end) {
        kvAssertionFailed(__FILE__, __LINE__, "ClipFrameMap::addFrameRange", "start <= end");
        return true;
    }

    MapEntry entry;
    entry.start_ = start;
    entry.end_ = end;
    entry.clip_ = clip;
    entry.clipOffset_ = clipOffset;
    entry.direction_ = direction;
    entry.timeScale_ = timeScale;
    entry.panAndScan_ = panAndScan;
    entry.name_ = name;
    entry.id_ = id;

    if (entries_.empty()) {
        entries_.push_back(entry);
        return true;
    }

    const int first = entries_.front().start_;
    const int lastEnd = entries_.back().end_;

    if (start > lastEnd) {
        if (!clip) {
            entry.start_ = lastEnd + 1;
            entry.clipOffset_ = 0;
            entry.direction_ = 0;
        } else if (start > lastEnd + 1) {
            if (!entries_.back().clip_)
                entries_.back().end_ = start - 1;
            else
                entries_.push_back(gapEntry(lastEnd + 1, start - 1));
        }
        MapEntry& last = entries_.back();
        if (!last.clip_ && !entry.clip_)
            last.end_ = end;
        else if (last.clip_ && sameSource(last, entry) && continuesAfter(last, entry))
            last.end_ = end;
        else
            entries_.push_back(entry);
        return true;
    }

    if (end < first) {
        if (!clip) {
            entry.end_ = first - 1;
            entry.clipOffset_ = 0;
            entry.direction_ = 0;
        } else if (end < first - 1) {
            if (!entries_.front().clip_)
                entries_.front().start_ = end + 1;
            else
                entries_.insert(entries_.begin(), gapEntry(end + 1, first - 1));
        }
        MapEntry& front = entries_.front();
        if (!front.clip_ && !entry.clip_) {
            front.start_ = start;
        } else if (front.clip_ && sameSource(front, entry) && continuesAfter(entry, front)) {
            front.start_ = start;
            front.clipOffset_ = clipOffset;
        } else {
            entries_.insert(entries_.begin(), entry);
        }
        // Indices moved by one; the remembered lookup would point elsewhere.
        current_ = -1;
        return true;
    }

    kvAssertionFailed(__FILE__, __LINE__, "ClipFrameMap::addFrameRange", "false");
    return true;
}

bool ClipFrameMap::getMapEntry(int frame, MapEntry& entry)
{
    const int count = int(entries_.size());
    if (count == 0)
        return false;

    if (current_ >= 0 && current_ < count) {
        const MapEntry& here = entries_[size_t(current_)];
        if (here.holds(frame)) {
            entry = here;
            return true;
        }
        const int next = frame > here.end_ ? current_ + 1 : current_ - 1;
        if (next >= 0 && next < count) {
            current_ = next;
            if (entries_[size_t(next)].holds(frame)) {
                entry = entries_[size_t(next)];
                return true;
            }
        }
    }

    current_ = -1;
    if (frame < entries_.front().start_ || frame > entries_.back().end_)
        return false;
    for (int i = 0; i < count; ++i) {
        if (entries_[size_t(i)].holds(frame)) {
            current_ = i;
            entry = entries_[size_t(i)];
            return true;
        }
    }
    return false;
}

ClipFrameMap::MapEntry* ClipFrameMap::entryHolding(int frame)
{
    for (MapEntry& entry : entries_) {
        if (entry.holds(frame))
            return &entry;
    }
    return nullptr;
}

bool ClipFrameMap::updatePanAndScanXTranslate(int frame, float value)
{
    MapEntry* entry = entryHolding(frame);
    if (!entry) {
        kvAssertionFailed(__FILE__, __LINE__, "ClipFrameMap::updatePanAndScanXTranslate", "false");
        return false;
    }
    return entry->updatePanAndScanXTranslate(frame, value);
}

bool ClipFrameMap::updatePanAndScanYTranslate(int frame, float value)
{
    MapEntry* entry = entryHolding(frame);
    if (!entry) {
        kvAssertionFailed(__FILE__, __LINE__, "ClipFrameMap::updatePanAndScanYTranslate", "false");
        return false;
    }
    return entry->updatePanAndScanYTranslate(frame, value);
}

bool ClipFrameMap::updatePanAndScanScale(int frame, float value)
{
    MapEntry* entry = entryHolding(frame);
    if (!entry) {
        kvAssertionFailed(__FILE__, __LINE__, "ClipFrameMap::updatePanAndScanScale", "false");
        return false;
    }
    return entry->updatePanAndScanScale(frame, value);
}

bool ClipFrameMap::updatePanAndScanAspect(int frame, float value)
{
    MapEntry* entry = entryHolding(frame);
    if (!entry) {
        kvAssertionFailed(__FILE__, __LINE__, "ClipFrameMap::updatePanAndScanAspect", "false");
        return false;
    }
    return entry->updatePanAndScanAspect(frame, value);
}

bool ClipFrameMap::updatePanAndScanRotate(int frame, float value)
{
    MapEntry* entry = entryHolding(frame);
    if (!entry) {
        kvAssertionFailed(__FILE__, __LINE__, "ClipFrameMap::updatePanAndScanRotate", "false");
        return false;
    }
    return entry->updatePanAndScanRotate(frame, value);
}
