#pragma once

#include "nodes/tracking/engine/AutoCornerBlock.h"

#include "geometry/types/IntRectangle.h"

#include <memory>
#include <vector>

class Raster;

// Where new features start on one frame: the detection region cut into
// blocks so that the chosen corners spread over the picture, the number of
// corners still wanted, and per block the features that already exist
// there. Fill it with addExistingFeature(), run findAutoCorners() on it,
// then read every block's selected() in block order.
class AutoCornerMap
{
public:
    // With divide, 8 columns of blocks and as many rows as keep them about
    // square, in row-major order (top row first); trailing blocks of a small
    // region may lie beyond it and stay empty. Without, one block. A region
    // with a side below 1 gets no blocks and selects nothing.
    AutoCornerMap(int target, const IntRectangle& region, bool divide);
    ~AutoCornerMap();

    AutoCornerMap(const AutoCornerMap&) = delete;
    AutoCornerMap& operator=(const AutoCornerMap&) = delete;

    int target() const { return target_; }
    const IntRectangle& region() const { return region_; }
    int numBlocks() const { return int(blocks_.size()); }
    AutoCornerBlock& block(int index) { return *blocks_[size_t(index)]; }
    const AutoCornerBlock& block(int index) const { return *blocks_[size_t(index)]; }

    // Counts a feature at the nearest pixel of (x, y) into every block that
    // holds that pixel.
    void addExistingFeature(double x, double y);

    // Mean of the blocks' strengths; 0 without blocks.
    double meanBlockStrength() const;

    // Selects up to target() candidates stronger than threshold, each at
    // least ceil(separation) pixels inside the region and outside the square
    // of that half-size around every corner selected before. While no more
    // blocks have candidates left than corners are wanted each takes one in
    // turn; otherwise blocks without existing features and then the
    // strongest go first. Empties every candidate list.
    void trimToTarget(float separation, float threshold);

    // The selected corners of every block, in block order.
    std::vector<AutoCorner> selectedCorners() const;

private:
    int target_;
    IntRectangle region_;
    std::vector<std::unique_ptr<AutoCornerBlock>> blocks_;
};

// Finds strong, well separated corners of a gradient image (RGBF: red the
// horizontal, green the vertical derivative, as TrackingPyramid::gradient()
// gives) inside map.region() and fills the blocks' selected lists.
//
// Cornerness is the smaller eigenvalue of the structure tensor summed over
// a 3x3 binomial window; it is computed only at least border (at least 1)
// pixels inside the region and, with a mask (A8, the gradient's window),
// only where the mask byte equals maskValue. Candidates are strict 3x3 local
// maxima above 1% of the image's largest cornerness (above 0 with
// absoluteThreshold); selection keeps those above the mean 90th-percentile
// block strength times 1.5 x strengthFactor (see AutoCornerMap::trimToTarget
// for separation).
//
// False, with every block's lists emptied, when the gradient is not an RGBF
// raster with pixels, the mask is not an A8 raster of the same window, or
// the region does not lie inside the gradient; the reason goes to the log.
bool findAutoCorners(const Raster& gradient, const Raster* mask, int maskValue, AutoCornerMap& map,
                     float strengthFactor, float separation, int border, bool absoluteThreshold);
