#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class RegionPyramid;

// One square tile of a region at one pyramid level, with the 25
// displacements around an estimate that it scores against the next frame.
// The tile's pixels carry a Gaussian weight around its centre, so that a
// structure near the middle counts more than one at the edge.
class RegionBlock
{
public:
    struct Candidate
    {
        int32_t dx = 0;
        int32_t dy = 0;
        float score = 0.0f;
    };
    static constexpr int CANDIDATES = 25;
    // Every candidate keeps the tile inside the level.
    static constexpr int32_t INSIDE_ = 8;

    // The pixels x0 .. x1, y0 .. y1 of level `level` of `source` (the part
    // inside the level); an empty block when none is.
    RegionBlock(const RegionPyramid& source, int level, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    int32_t count() const { return int32_t(weights_.size()); }
    bool empty() const { return weights_.empty(); }

    // Centre (mean position, rounded) and the Gaussian weights around it.
    void computeStats();
    // The candidates (px + i, py + j), j outer and i inner from -2 to 2,
    // scored against the same level of target.
    void setCandidates(const RegionPyramid& target, int32_t px, int32_t py);
    void scoreCandidates();

    const std::array<Candidate, CANDIDATES>& candidates() const { return candidates_; }
    int32_t flags() const { return flags_; }
    int32_t bestIndex() const { return bestIndex_; }
    int32_t centreX() const { return centre_[0]; }
    int32_t centreY() const { return centre_[1]; }

private:
    float score(int dx, int dy) const;

    int32_t x0_ = 0, y0_ = 0, x1_ = -1, y1_ = -1;
    int level_;
    // Per pixel, row by row: weight, red, green.
    std::vector<float> weights_;
    std::vector<uint8_t> red_;
    std::vector<uint8_t> green_;
    const RegionPyramid* target_ = nullptr;
    int32_t centre_[2] = {0, 0};
    int32_t flags_ = 0;
    int32_t bestIndex_ = 0;
    std::array<Candidate, CANDIDATES> candidates_{};
};
