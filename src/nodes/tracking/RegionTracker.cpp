#include "nodes/tracking/RegionTracker.h"

#include "nodes/tracking/Image.h"
#include "nodes/tracking/RegionPyramid.h"

#include <algorithm>
#include <cstdlib>

RegionTracker::RegionTracker() = default;

RegionTracker::~RegionTracker() = default;

int32_t RegionTracker::levelParamFor(int32_t width)
{
    return width > 0 ? int32_t((int64_t(width) * 100 + 2047) / 2048) : 0;
}

int32_t RegionTracker::tileSizeFor(int32_t width)
{
    // Below 32 pixels the rounded side is 0, and tiles of no size would
    // never cover the region.
    return std::max(int32_t((int64_t(std::max(width, 0)) * 32 + 1024) / 2048), int32_t(1));
}

void RegionTracker::start(RasterClip* clip, int32_t frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    previous_.reset();
    next_.reset();
    image_ = std::make_unique<Image>(clip);
    levelParam_ = levelParamFor(image_->width());
    tileSize_ = tileSizeFor(image_->width());

    const auto side = [](int32_t a, int32_t b) {
        return int32_t(std::min<int64_t>(std::llabs(int64_t(b) - int64_t(a)) + 1, INT32_MAX));
    };
    boxWidth_ = side(x0, x1);
    boxHeight_ = side(y0, y1);
    const int32_t left = std::max(std::min(x0, x1), int32_t(1));
    const int32_t top = std::max(std::min(y0, y1), int32_t(1));

    previous_ = std::make_unique<RegionPyramid>(frame, image_->readFrame(frame), image_->width(), image_->height(),
                                                levelParam_);
    const int32_t index = findEntry(frame);
    if (index >= 0)
        entries_[size_t(index)] = Entry{frame, left, top, 0};
    else
        addEntry(Entry{frame, left, top, 0});
}

int32_t RegionTracker::trackTo(int32_t frame)
{
    const int32_t index = findEntry(frame);
    if (index >= 0) {
        current_ = index;
        return entries_[size_t(index)].lost;
    }
    if (!previous_ || std::llabs(int64_t(previous_->frame()) - frame) > 1)
        return 1;

    next_ = std::make_unique<RegionPyramid>(frame, image_->readFrame(frame), image_->width(), image_->height(),
                                            levelParam_);
    // Start from where the box was on the pyramid's own frame: after a step
    // back to an earlier stored frame the current entry belongs to another
    // picture than the pyramid.
    const int32_t from = findEntry(previous_->frame());
    const Entry& origin = entries_[size_t(from >= 0 ? from : current_)];
    const int32_t cx = origin.x;
    const int32_t cy = origin.y;
    const int64_t right = std::min(int64_t(cx) + boxWidth_, int64_t(image_->width()) - 2);
    const int64_t bottom = std::min(int64_t(cy) + boxHeight_, int64_t(image_->height()) - 2);
    int32_t dx = 0;
    int32_t dy = 0;
    const bool found = previous_->search(*next_, std::max(cx, int32_t(1)), std::max(cy, int32_t(1)),
                                         int32_t(std::max<int64_t>(right, INT32_MIN)),
                                         int32_t(std::max<int64_t>(bottom, INT32_MIN)), tileSize_, dx, dy);
    previous_ = std::move(next_);
    addEntry(Entry{frame, int32_t(std::clamp<int64_t>(int64_t(cx) + dx, INT32_MIN, INT32_MAX)),
                   int32_t(std::clamp<int64_t>(int64_t(cy) + dy, INT32_MIN, INT32_MAX)), found ? 0 : 1});
    return 0;
}

int32_t RegionTracker::currentX() const
{
    return current_ >= 0 ? entries_[size_t(current_)].x : 0;
}

int32_t RegionTracker::currentY() const
{
    return current_ >= 0 ? entries_[size_t(current_)].y : 0;
}

int32_t RegionTracker::findEntry(int32_t frame) const
{
    const auto it = firstEntry_.find(frame);
    return it == firstEntry_.end() ? -1 : it->second;
}

void RegionTracker::addEntry(const Entry& entry)
{
    entries_.push_back(entry);
    current_ = int32_t(entries_.size()) - 1;
    firstEntry_.emplace(entry.frame, current_);
}
