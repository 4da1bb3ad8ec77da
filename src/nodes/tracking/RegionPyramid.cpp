#include "nodes/tracking/RegionPyramid.h"

#include "nodes/tracking/RegionBlock.h"

#include <algorithm>
#include <array>
#include <cmath>

int32_t RegionPyramid::levelCount(int32_t width, int32_t levelParam)
{
    int32_t levels = 1;
    for (int32_t w = width, p = levelParam; p > 2 && w > 8; p /= 2, w /= 2)
        ++levels;
    return levels;
}

const float* RegionPyramid::weightTable()
{
    static const std::array<float, 511> table = [] {
        std::array<float, 511> t{};
        for (int d = -255; d <= 255; ++d)
            t[size_t(d + 255)] = float(0.1 + 0.9 * std::exp(-std::abs(d) / 20.0));
        return t;
    }();
    return table.data();
}

RegionPyramid::RegionPyramid(int32_t frame, const uint8_t* rgba, int32_t width, int32_t height, int32_t levelParam)
    : frame_(frame)
{
    if (!rgba || width < 1 || height < 1) {
        widths_.assign(1, 0);
        heights_.assign(1, 0);
        data_.resize(1);
        return;
    }
    const int32_t levels = levelCount(width, levelParam);
    widths_.resize(size_t(levels));
    heights_.resize(size_t(levels));
    data_.resize(size_t(levels));
    widths_[0] = width;
    heights_[0] = height;
    for (int32_t i = 1; i < levels; ++i) {
        widths_[size_t(i)] = widths_[size_t(i) - 1] - widths_[size_t(i) - 1] / 2;
        heights_[size_t(i)] = heights_[size_t(i) - 1] - heights_[size_t(i) - 1] / 2;
    }
    boxFilter(rgba);
    for (int32_t i = 1; i < levels; ++i)
        halve(i);
}

void RegionPyramid::boxFilter(const uint8_t* rgba)
{
    const int32_t w = widths_[0];
    const int32_t h = heights_[0];
    std::vector<uint8_t>& out = data_[0];
    out.resize(size_t(w) * size_t(h) * 3);
    if (w < 3 || h < 3) {
        // No inner pixel to smooth towards: the picture as it is.
        for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i)
            std::copy_n(rgba + i * 4, 3, out.data() + i * 3);
        return;
    }
    const size_t inRow = size_t(w) * 4;
    const size_t outRow = size_t(w) * 3;
    // Sums of three rows per column and channel, then of three columns.
    std::vector<uint16_t> columns(outRow);
    for (int32_t y = 1; y <= h - 2; ++y) {
        const uint8_t* a = rgba + size_t(y - 1) * inRow;
        const uint8_t* b = a + inRow;
        const uint8_t* c = b + inRow;
        for (int32_t x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                columns[size_t(x) * 3 + size_t(k)] =
                    uint16_t(a[size_t(x) * 4 + size_t(k)] + b[size_t(x) * 4 + size_t(k)] + c[size_t(x) * 4 + size_t(k)]);
        uint8_t* row = out.data() + size_t(y) * outRow;
        for (size_t i = 3; i < outRow - 3; ++i)
            row[i] = uint8_t((columns[i - 3] + columns[i] + columns[i + 3]) / 9);
    }
    // The border repeats the nearest smoothed pixel: rows first, then
    // columns, so the corners take the inner corner pixel.
    std::copy_n(out.data() + outRow + 3, outRow - 6, out.data() + 3);
    std::copy_n(out.data() + size_t(h - 2) * outRow + 3, outRow - 6, out.data() + size_t(h - 1) * outRow + 3);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = out.data() + size_t(y) * outRow;
        std::copy_n(row + 3, 3, row);
        std::copy_n(row + outRow - 6, 3, row + outRow - 3);
    }
}

void RegionPyramid::halve(int level)
{
    const int32_t sw = widths_[size_t(level) - 1];
    const int32_t sh = heights_[size_t(level) - 1];
    const int32_t w = widths_[size_t(level)];
    const int32_t h = heights_[size_t(level)];
    const std::vector<uint8_t>& in = data_[size_t(level) - 1];
    std::vector<uint8_t>& out = data_[size_t(level)];
    out.assign(size_t(w) * size_t(h) * 3, 0);
    if (sw == 2 * w && sh == 2 * h) {
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* a = in.data() + size_t(2 * y) * size_t(sw) * 3;
            const uint8_t* b = a + size_t(sw) * 3;
            uint8_t* o = out.data() + size_t(y) * size_t(w) * 3;
            for (int32_t x = 0; x < w; ++x, a += 6, b += 6, o += 3)
                for (int k = 0; k < 3; ++k)
                    o[k] = uint8_t((a[k] + a[k + 3] + b[k] + b[k + 3]) >> 2);
        }
        return;
    }
    // An odd side: every source pixel goes to the pixel its scaled position
    // falls on, and each pixel is the mean of what fell on it.
    const float rx = float(w) / float(sw);
    const float ry = float(h) / float(sh);
    std::vector<uint32_t> sums(out.size(), 0);
    std::vector<uint32_t> counts(size_t(w) * size_t(h), 0);
    std::vector<int32_t> column(static_cast<size_t>(sw));
    for (int32_t x = 0; x < sw; ++x)
        column[size_t(x)] = std::min(int32_t(std::floor(float(x) * rx)), w - 1);
    for (int32_t y = 0; y < sh; ++y) {
        const size_t row = size_t(std::min(int32_t(std::floor(float(y) * ry)), h - 1)) * size_t(w);
        const uint8_t* s = in.data() + size_t(y) * size_t(sw) * 3;
        for (int32_t x = 0; x < sw; ++x, s += 3) {
            const size_t d = row + size_t(column[size_t(x)]);
            ++counts[d];
            for (int k = 0; k < 3; ++k)
                sums[d * 3 + size_t(k)] += s[k];
        }
    }
    for (size_t d = 0; d < counts.size(); ++d)
        if (counts[d])
            for (size_t k = 0; k < 3; ++k)
                out[d * 3 + k] = uint8_t(sums[d * 3 + k] / counts[d]);
}

bool RegionPyramid::search(const RegionPyramid& next, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           int32_t tileSize, int32_t& dx, int32_t& dy) const
{
    dx = 0;
    dy = 0;
    // An inverted box is empty, whatever the product of its sides says.
    if (x1 < x0 || y1 < y0 || (int64_t(y1) - y0 + 1) * (int64_t(x1) - x0 + 1) < 2)
        return false;
    if (next.widths_ != widths_ || next.heights_ != heights_ || widths_[0] < 1)
        return false;
    const int32_t tile = std::max(tileSize, 1);
    int32_t gx = 0;
    int32_t gy = 0;
    std::vector<RegionBlock> blocks;
    for (int n = levels() - 1; n >= 0; --n) {
        const int32_t wn = width(n);
        const int32_t hn = height(n);
        const float sx = float(wn) / float(widths_[0]);
        const float sy = float(hn) / float(heights_[0]);
        const int32_t px = int32_t(std::floor(float(gx) * sx + 0.5f));
        const int32_t py = int32_t(std::floor(float(gy) * sy + 0.5f));
        const int32_t bx0 = std::max(int32_t(std::floor(float(x0) * sx)), 1);
        const int32_t by0 = std::max(int32_t(std::floor(float(y0) * sy)), 1);
        int32_t bx1 = int32_t(std::ceil(float(x1) * sx));
        int32_t by1 = int32_t(std::ceil(float(y1) * sy));
        if (bx1 >= wn - 1)
            bx1 = wn - 2;
        if (by1 >= hn - 1)
            by1 = hn - 2;
        const int32_t cx = (bx0 + bx1) / 2;
        const int32_t cy = (by0 + by1) / 2;
        int32_t bw = bx1 - bx0 + 1;
        int32_t bh = by1 - by0 + 1;
        if (bw < 16 || bh < 16)
            bw = bh = 16;
        const int32_t ax0 = std::max(cx - bw / 2, 1);
        const int32_t ax1 = std::min(cx + bw / 2, wn - 2);
        const int32_t ay0 = std::max(cy - bh / 2, 1);
        const int32_t ay1 = std::min(cy + bh / 2, hn - 2);

        blocks.clear();
        for (int32_t ty = ay0; ty <= ay1; ty += tile)
            for (int32_t tx = ax0; tx <= ax1; tx += tile) {
                RegionBlock block(*this, n, tx, ty, std::min(tx + tile - 1, ax1), std::min(ty + tile - 1, ay1));
                if (!block.empty())
                    blocks.push_back(std::move(block));
            }
        int32_t bx = px;
        int32_t by = py;
        if (!blocks.empty()) {
            // The displacement the tiles agree on: every tile votes with its
            // score for each candidate, poor scores counting as 0.5 so that
            // one tile cannot veto.
            std::array<float, RegionBlock::CANDIDATES> votes{};
            for (RegionBlock& block : blocks) {
                block.computeStats();
                block.setCandidates(next, px, py);
                block.scoreCandidates();
                for (int k = 0; k < RegionBlock::CANDIDATES; ++k) {
                    const float s = std::max(block.candidates()[size_t(k)].score, 0.5f);
                    votes[size_t(k)] += s * s;
                }
            }
            const size_t k = size_t(std::max_element(votes.begin(), votes.end()) - votes.begin());
            bx = blocks.front().candidates()[k].dx;
            by = blocks.front().candidates()[k].dy;
        }
        gx = int32_t(std::floor(float(bx) / sx + 0.5f));
        gy = int32_t(std::floor(float(by) / sy + 0.5f));
    }
    dx = gx;
    dy = gy;
    return true;
}
