#include "nodes/tracking/engine/AutoCornerMap.h"

#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/RasterType.h"
#include "utils/ApplicationLog.h"
#include "utils/KvAssert.h"
#include "utils/MultiThreader.h"
#include "utils/MultiThreaderParam.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

AutoCornerMap::AutoCornerMap(int target, const IntRectangle& region, bool divide)
    : target_(target)
    , region_(region)
{
    const int64_t w = int64_t(region.xmax) - region.xmin + 1;
    const int64_t h = int64_t(region.ymax) - region.ymin + 1;
    if (!region.isDefined() || w < 1 || h < 1)
        return;
    if (!divide) {
        blocks_.push_back(std::make_unique<AutoCornerBlock>(region));
        return;
    }
    const int rows = int(std::ceil(double(h) * 8.0 / double(w)));
    const int64_t bw = int64_t(std::ceil(float(w) * 0.125f));
    const int64_t bh = int64_t(std::ceil(float(h) / float(rows)));
    blocks_.reserve(size_t(rows) * 8);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 8; ++c) {
            // Bounds beyond the region (a region narrower than 8 pixels)
            // leave x0 > x1 or y0 > y1: the block stays and never scans.
            const int64_t x0 = region.xmin + c * bw, y0 = region.ymin + r * bh;
            const int64_t x1 = std::min<int64_t>(region.xmax, x0 + bw - 1);
            const int64_t y1 = std::min<int64_t>(region.ymax, y0 + bh - 1);
            blocks_.push_back(std::make_unique<AutoCornerBlock>(
                IntRectangle(int32_t(std::min<int64_t>(x0, INT32_MAX)), int32_t(x1),
                             int32_t(std::min<int64_t>(y0, INT32_MAX)), int32_t(y1))));
        }
}

AutoCornerMap::~AutoCornerMap() = default;

void AutoCornerMap::addExistingFeature(double x, double y)
{
    const double fx = std::floor(x + 0.5), fy = std::floor(y + 0.5);
    // Beyond int range (or NaN) no block can hold it.
    if (!(fx >= double(INT32_MIN) && fx <= double(INT32_MAX) && fy >= double(INT32_MIN) && fy <= double(INT32_MAX)))
        return;
    for (auto& block : blocks_)
        if (block->contains(int32_t(fx), int32_t(fy)))
            block->addExistingFeature();
}

double AutoCornerMap::meanBlockStrength() const
{
    if (blocks_.empty())
        return 0.0;
    double sum = 0.0;
    for (const auto& block : blocks_)
        sum += double(block->strength());
    return sum / double(blocks_.size());
}

void AutoCornerMap::trimToTarget(float separation, float threshold)
{
    const int64_t w = int64_t(region_.xmax) - region_.xmin + 1;
    const int64_t h = int64_t(region_.ymax) - region_.ymin + 1;
    if (!blocks_.empty() && target_ > 0) {
        std::vector<uint8_t> occupancy(size_t(w * h), 0);
        // A margin wider than the region already rejects every candidate;
        // clamping keeps the bounds arithmetic in range. NaN counts as 0.
        const double wanted = std::ceil(double(separation));
        const int margin = wanted > 0.0 ? int(std::min<double>(wanted, double(std::max(w, h)))) : 0;
        int selected = 0;
        std::vector<AutoCornerBlock*> live;
        while (selected < target_) {
            live.clear();
            for (auto& block : blocks_) {
                const bool exhausted =
                    block->getNumCandidates() == 0 || !(block->strongestCandidate().strength > threshold);
                block->setExhausted(exhausted);
                if (!exhausted)
                    live.push_back(block.get());
            }
            const int num = int(live.size());
            if (num == 0)
                break;
            if (selected + num <= target_) {
                for (AutoCornerBlock* block : live)
                    if (block->takeBestCandidate(region_, occupancy, margin))
                        ++selected;
                continue;
            }
            const int N = target_ - selected;
            KV_ASSERT(N <= num);
            // Stable, so that blocks that compare equal keep map order.
            std::stable_sort(live.begin(), live.end(), [](const AutoCornerBlock* a, const AutoCornerBlock* b) {
                return sortBlockPointers(&a, &b) < 0;
            });
            for (int i = 0; i < std::min(N, num); ++i)
                if (live[size_t(i)]->takeBestCandidate(region_, occupancy, margin))
                    ++selected;
        }
    }
    for (auto& block : blocks_)
        block->candidates().clear();
}

std::vector<AutoCorner> AutoCornerMap::selectedCorners() const
{
    std::vector<AutoCorner> corners;
    for (const auto& block : blocks_)
        corners.insert(corners.end(), block->selected().begin(), block->selected().end());
    return corners;
}

namespace
{

// Job record of both cornerness passes; each worker writes only the pixels
// of its own rows and keeps its own maximum until its portion ends.
struct Cornerness1DParams : MultiThreaderParam
{
    const RasterType<PixelA8>* mask = nullptr;
    int maskValue = 0;
    RasterType<PixelAF>* corner = nullptr;
    RasterType<PixelRGBF>* hsum = nullptr;
    const RasterType<PixelRGBF>* gradient = nullptr;
    IntRectangle region;
    int border = 1;
    float verticalScale = 0.0625f;
    float* sharedMax = nullptr;
    float ownMax = 0.0f;
    std::mutex* lock = nullptr;
    MultiThreaderParam* clone() const override { return new Cornerness1DParams(*this); }
};

struct CornerLocalParams : MultiThreaderParam
{
    const RasterType<PixelAF>* corner = nullptr;
    AutoCornerMap* map = nullptr;
    float threshold = 0.0f;
    float strengthScale = 0.0f;
    MultiThreaderParam* clone() const override { return new CornerLocalParams(*this); }
};

inline bool maskedOut(const Cornerness1DParams& p, const PixelA8* maskRow, int x)
{
    return maskRow && int(maskRow[x].a) != p.maskValue;
}

// Horizontal [1 2 1] sums of gx^2, gx gy and gy^2.
void cornernessRowSums(int y, MultiThreaderParam* param)
{
    auto& p = *static_cast<Cornerness1DParams*>(param);
    const int x0 = p.region.xmin + p.border, x1 = p.region.xmax - p.border;
    const int gx0 = p.gradient->extents().x0;
    const PixelRGBF* g = p.gradient->pixel(gx0, y) - gx0;
    PixelRGBF* out = p.hsum->pixel(gx0, y) - gx0;
    const PixelA8* maskRow = p.mask ? p.mask->pixel(gx0, y) - gx0 : nullptr;
    for (int x = x0; x <= x1; ++x) {
        if (maskedOut(p, maskRow, x)) {
            // The vertical pass reads it: a masked pixel adds nothing.
            out[x] = PixelRGBF{0.0f, 0.0f, 0.0f};
            continue;
        }
        const float ax = g[x - 1].r, ay = g[x - 1].g;
        const float bx = g[x].r, by = g[x].g;
        const float cx = g[x + 1].r, cy = g[x + 1].g;
        out[x].r = ax * ax + 2.0f * bx * bx + cx * cx;
        out[x].g = ax * ay + 2.0f * bx * by + cx * cy;
        out[x].b = ay * ay + 2.0f * by * by + cy * cy;
    }
}

// Vertical [1 2 1] sums of the row sums and the smaller eigenvalue.
void cornernessColumnSums(int y, MultiThreaderParam* param)
{
    auto& p = *static_cast<Cornerness1DParams*>(param);
    const int x0 = p.region.xmin + p.border, x1 = p.region.xmax - p.border;
    const int gx0 = p.gradient->extents().x0;
    const PixelRGBF* above = p.hsum->pixel(gx0, y - 1) - gx0;
    const PixelRGBF* row = p.hsum->pixel(gx0, y) - gx0;
    const PixelRGBF* below = p.hsum->pixel(gx0, y + 1) - gx0;
    PixelAF* out = p.corner->pixel(gx0, y) - gx0;
    const PixelA8* maskRow = p.mask ? p.mask->pixel(gx0, y) - gx0 : nullptr;
    const float s = p.verticalScale;
    for (int x = x0; x <= x1; ++x) {
        if (maskedOut(p, maskRow, x))
            continue;
        const float a = (above[x].r + 2.0f * row[x].r + below[x].r) * s;
        const float b = (above[x].g + 2.0f * row[x].g + below[x].g) * s;
        const float c = (above[x].b + 2.0f * row[x].b + below[x].b) * s;
        const double ad = a, bd = b, cd = c;
        double e = ((ad + cd) - std::sqrt(4.0 * bd * bd + (ad - cd) * (ad - cd))) * 0.5;
        if (e < 0.0)
            e = 0.0;
        const float stored = float(e);
        out[x].a = stored;
        if (stored > p.ownMax)
            p.ownMax = stored;
    }
}

void cornernessPortionDone(MultiThreaderParam* param)
{
    auto& p = *static_cast<Cornerness1DParams*>(param);
    std::lock_guard<std::mutex> hold(*p.lock);
    if (p.ownMax > *p.sharedMax)
        *p.sharedMax = p.ownMax;
}

// Strict 3x3 maxima above the threshold within one block.
void findBlockCandidates(int index, MultiThreaderParam* param)
{
    auto& p = *static_cast<CornerLocalParams*>(param);
    AutoCornerBlock& block = p.map->block(index);
    const IntRectangle& e = block.extents();
    const Extents& window = p.corner->extents();
    const int gx0 = window.x0;
    for (int y = e.ymin; y <= e.ymax; ++y) {
        // The window's edge rows never pass the threshold; their missing
        // neighbour rows are stood in for by the row itself.
        const PixelAF* row = p.corner->pixel(gx0, y) - gx0;
        const PixelAF* above = y > window.y0 ? p.corner->pixel(gx0, y - 1) - gx0 : row;
        const PixelAF* below = y < window.y1 ? p.corner->pixel(gx0, y + 1) - gx0 : row;
        for (int x = e.xmin; x <= e.xmax; ++x) {
            // Only pixels that passed the cornerness passes can exceed the
            // threshold (>= 0), and those have all eight neighbours inside
            // the raster: nothing else reads them.
            const float v = row[x].a;
            if (!(v > p.threshold))
                continue;
            if (v > row[x - 1].a && v > row[x + 1].a && v > above[x - 1].a && v > above[x].a && v > above[x + 1].a &&
                v > below[x - 1].a && v > below[x].a && v > below[x + 1].a)
                block.candidates().emplace_back(float(x), float(y), v * p.strengthScale);
        }
    }
    block.rankCandidates();
}

void clearBlocks(AutoCornerMap& map)
{
    for (int i = 0; i < map.numBlocks(); ++i)
        map.block(i).clearLists();
}

bool refuse(AutoCornerMap& map, const char* why)
{
    clearBlocks(map);
    ApplicationLog::log(std::string("Corner detection skipped: ") + why);
    return false;
}

} // namespace

bool findAutoCorners(const Raster& gradient, const Raster* mask, int maskValue, AutoCornerMap& map,
                     float strengthFactor, float separation, int border, bool absoluteThreshold)
{
    if (gradient.pixelType() != Pix::RGBF_ || !gradient.hasPixels())
        return refuse(map, "the gradient image is not an RGB float image with pixels");
    if (mask && (mask->pixelType() != Pix::A8_ || !mask->hasPixels() || mask->extents() != gradient.extents()))
        return refuse(map, "the mask is not an 8-bit alpha image of the gradient's size");
    const IntRectangle& region = map.region();
    const Extents& window = gradient.extents();
    if (!region.isDefined() || region.xmin > region.xmax || region.ymin > region.ymax || region.xmin < window.x0 ||
        region.xmax > window.x1 || region.ymin < window.y0 || region.ymax > window.y1)
        return refuse(map, "the detection region does not lie inside the gradient image");

    auto hsum = std::make_unique<RasterType<PixelRGBF>>("hsum", window.x0, window.x1, window.y0, window.y1, true);
    auto corner = std::make_unique<RasterType<PixelAF>>("corner", window.x0, window.x1, window.y0, window.y1, true);
    if (!hsum->hasPixels() || !corner->hasPixels())
        return refuse(map, "no memory for the cornerness images");
    const int b = std::max(1, border);
    // Row sums are read only inside the band and on the row either side of
    // it; the band's pixels are all written by the first pass, so only those
    // two rows need clearing (25 MB of a 1080p frame stay untouched).
    corner->clear();
    for (const int64_t row : {int64_t(region.ymin) + b - 1, int64_t(region.ymax) - b + 1})
        if (row >= window.y0 && row <= window.y1)
            hsum->clear(Extents(window.x0, window.x1, int32_t(row), int32_t(row)));

    float sharedMax = 0.0f;
    std::mutex maxLock;
    Cornerness1DParams pass;
    pass.mask = static_cast<const RasterType<PixelA8>*>(mask);
    pass.maskValue = maskValue;
    pass.corner = corner.get();
    pass.hsum = hsum.get();
    pass.gradient = static_cast<const RasterType<PixelRGBF>*>(&gradient);
    pass.region = region;
    pass.border = b;
    pass.sharedMax = &sharedMax;
    pass.lock = &maxLock;
    // 64-bit, so that a border larger than the region gives an empty band.
    const int64_t firstRow = int64_t(region.ymin) + b, lastRow = int64_t(region.ymax) - b;
    if (firstRow <= lastRow) {
        MultiThreader threader(0, -1);
        threader.setCallback(cornernessRowSums);
        threader.run(int(firstRow), int(lastRow), &pass);
        threader.setCallback(cornernessColumnSums, nullptr, cornernessPortionDone);
        threader.run(int(firstRow), int(lastRow), &pass);
    }
    hsum.reset();
    clearBlocks(map);

    const float maximum = sharedMax;
    CornerLocalParams local;
    local.corner = corner.get();
    local.map = &map;
    local.threshold = absoluteThreshold ? 0.0f : 0.01f * maximum;
    local.strengthScale = maximum > 0.0f ? 1.0f / maximum : 0.0f;
    if (map.numBlocks() > 0) {
        MultiThreader threader(0, -1);
        threader.setCallback(findBlockCandidates);
        threader.run(0, map.numBlocks() - 1, &local);
    }

    const float threshold = float(map.meanBlockStrength() * (double(strengthFactor) * 1.5));
    map.trimToTarget(separation, threshold);
    return true;
}
