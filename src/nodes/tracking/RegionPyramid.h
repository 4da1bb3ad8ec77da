#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A halving pyramid of one whole frame for the viewer's region tracker:
// 8-bit red, green and blue, level 0 smoothed by a 3 x 3 box, each further
// level half the size of the one before (rounded up). The frame is seen as
// rows of width RGBA8 pixels; positions are pixel indices in that order.
class RegionPyramid
{
public:
    // levelParam sets the depth (levelCount). A frame without pixels gives
    // a pyramid of one empty level.
    RegionPyramid(int32_t frame, const uint8_t* rgba, int32_t width, int32_t height, int32_t levelParam);

    RegionPyramid(const RegionPyramid&) = delete;
    RegionPyramid& operator=(const RegionPyramid&) = delete;

    // Levels for a frame width: one, and one more for each halving of
    // levelParam that stays above 2 while the width stays above 8.
    static int32_t levelCount(int32_t width, int32_t levelParam);

    // Similarity of two channel values d apart: 0.1 + 0.9 exp(-|d| / 20),
    // for d in -255 .. 255.
    static float similarity(int d) { return weightTable()[d + 255]; }

    int32_t frame() const { return frame_; }
    int32_t levels() const { return int32_t(widths_.size()); }
    int32_t width(int level) const { return widths_[size_t(level)]; }
    int32_t height(int level) const { return heights_[size_t(level)]; }
    // Red, green, blue of pixel (x, y) of a level.
    const uint8_t* pixel(int level, int x, int y) const
    {
        return data_[size_t(level)].data() + (size_t(y) * size_t(widths_[size_t(level)]) + size_t(x)) * 3;
    }

    // Where the box (x0, y0) .. (x1, y1) of this frame lies in next,
    // searched from the coarsest level to the finest in tiles of tileSize
    // (at least 1) level pixels: the displacement (dx, dy) in frame pixels.
    // False, with (0, 0), for a box of fewer than two pixels.
    bool search(const RegionPyramid& next, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t tileSize,
                int32_t& dx, int32_t& dy) const;

private:
    static const float* weightTable();
    void boxFilter(const uint8_t* rgba);
    void halve(int level);

    int32_t frame_;
    std::vector<int32_t> widths_;
    std::vector<int32_t> heights_;
    std::vector<std::vector<uint8_t>> data_;
};
