#include "geometry/LensGridRow.h"

#include "utils/KvAssert.h"

#include <cstddef>

namespace {

bool inRange(int i, const std::vector<int>& indices)
{
    return i >= 0 && size_t(i) < indices.size();
}

} // namespace

int LensGridRow::getIndex(int i) const
{
    KV_ASSERT(i >= 0 && size_t(i) < indices_.size());
    return inRange(i, indices_) ? indices_[size_t(i)] : -1;
}

void LensGridRow::setIndex(int i, int index)
{
    KV_ASSERT(i >= 0 && size_t(i) < indices_.size());
    if (inRange(i, indices_))
        indices_[size_t(i)] = index;
}

void LensGridRow::removeIndex(int i)
{
    KV_ASSERT(i >= 0 && size_t(i) < indices_.size());
    if (inRange(i, indices_))
        indices_.erase(indices_.begin() + i);
}
