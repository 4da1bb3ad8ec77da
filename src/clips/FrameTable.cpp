#include "clips/FrameTable.h"

#include <algorithm>
#include <cstddef>

FrameTable::Record* FrameTable::record(int frame)
{
    const int64_t index = int64_t(frame) - first_;
    return index >= 0 && index < int64_t(records_.size()) ? &records_[std::size_t(index)] : nullptr;
}

const FrameTable::Record* FrameTable::record(int frame) const
{
    return const_cast<FrameTable*>(this)->record(frame);
}

void FrameTable::setRange(int first, int last)
{
    if (last < first) {
        first_ = 0;
        records_.clear();
        records_.shrink_to_fit();
        return;
    }
    // Only the records of frames in both ranges move over: padding the
    // front first would, for a range far below the old one, build records
    // for every frame in between before cutting them off again. 64-bit
    // arithmetic keeps ranges near the ends of int from wrapping.
    std::vector<Record> records(std::size_t(int64_t(last) - first + 1));
    const int64_t oldLast = int64_t(first_) + int64_t(records_.size()) - 1;
    const int64_t from = std::max<int64_t>(first, first_);
    const int64_t to = std::min<int64_t>(last, oldLast);
    for (int64_t frame = from; frame <= to; ++frame)
        records[std::size_t(frame - first)] = records_[std::size_t(frame - first_)];
    first_ = first;
    records_.swap(records);
}
