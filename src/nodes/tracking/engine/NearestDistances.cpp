#include "nodes/tracking/engine/NearestDistances.h"

#include <algorithm>

NearestDistances::NearestDistances(int k)
    : capacity_(size_t(k < 1 ? 1 : k))
{
    distances_.reserve(capacity_);
}

void NearestDistances::insert(double distance)
{
    // A point without a position is nobody's neighbour (and NaN would break
    // the ordering).
    if (distance != distance)
        return;
    if (distances_.size() < capacity_) {
        distances_.push_back(distance);
        if (distances_.size() == capacity_)
            std::sort(distances_.begin(), distances_.end());
        return;
    }
    if (distance < distances_.back()) {
        distances_.back() = distance;
        // One element out of place: slide it down.
        for (size_t i = distances_.size() - 1; i > 0 && distances_[i] < distances_[i - 1]; --i)
            std::swap(distances_[i], distances_[i - 1]);
    }
}
