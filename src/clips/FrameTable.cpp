#include "clips/FrameTable.h"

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
    // 64-bit arithmetic: ranges near the ends of int must not wrap.
    const int64_t shift = int64_t(first) - first_;
    if (shift < 0) {
        records_.insert(records_.begin(), std::size_t(-shift), Record());
    } else if (shift < int64_t(records_.size())) {
        records_.erase(records_.begin(), records_.begin() + shift);
    } else {
        records_.clear();
    }
    first_ = first;
    records_.resize(std::size_t(int64_t(last) - first + 1));
    records_.shrink_to_fit();
}
