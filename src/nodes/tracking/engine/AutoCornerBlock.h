#pragma once

#include "nodes/tracking/engine/AutoCorner.h"

#include "geometry/types/IntRectangle.h"

#include <cstdint>
#include <vector>

// One tile of an AutoCornerMap. The corner search fills its candidates,
// sorted weakest first so that selection pops the strongest from the back;
// selection moves them to the selected list. Blocks that lie wholly beyond
// the map's region (extents with x0 > x1 or y0 > y1) stay empty.
class AutoCornerBlock
{
public:
    explicit AutoCornerBlock(const IntRectangle& extents)
        : extents_(extents)
    {
    }

    const IntRectangle& extents() const { return extents_; }
    bool contains(int32_t x, int32_t y) const
    {
        return extents_.xmin <= x && x <= extents_.xmax && extents_.ymin <= y && y <= extents_.ymax;
    }

    int existingFeatures() const { return existing_; }
    void addExistingFeature() { ++existing_; }

    int getNumCandidates() const { return int(candidates_.size()); }
    const std::vector<AutoCorner>& candidates() const { return candidates_; }
    std::vector<AutoCorner>& candidates() { return candidates_; }
    const AutoCorner& strongestCandidate() const { return candidates_.back(); }
    // Sorts the candidates weakest first (ties keep their scan order) and
    // adds the 90th-percentile strength to the block's strength.
    void rankCandidates();

    const std::vector<AutoCorner>& selected() const { return selected_; }
    std::vector<AutoCorner>& selected() { return selected_; }

    float strength() const { return strength_; }
    void addStrength(float s) { strength_ += s; }

    bool exhausted() const { return exhausted_; }
    void setExhausted(bool exhausted) { exhausted_ = exhausted; }

    // Moves the strongest candidate whose nearest pixel lies at least margin
    // inside region and on a free occupancy byte (a region-sized array, row
    // by row) to the selected list, and occupies the square of half-size
    // margin around it. Candidates that fail are dropped. False when none
    // was left.
    bool takeBestCandidate(const IntRectangle& region, std::vector<uint8_t>& occupancy, int margin);

    void clearLists()
    {
        candidates_.clear();
        selected_.clear();
    }

private:
    IntRectangle extents_;
    int existing_ = 0;
    std::vector<AutoCorner> candidates_;
    std::vector<AutoCorner> selected_;
    float strength_ = 0.0f;
    bool exhausted_ = false;
};

// Three-way order of two AutoCornerBlock* (given as pointers to them, as
// qsort passes) for serving blocks: blocks without existing features first,
// then the stronger strongest candidate. Both blocks must have candidates.
int sortBlockPointers(const void* a, const void* b);
