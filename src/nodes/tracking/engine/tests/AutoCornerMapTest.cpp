#include "nodes/tracking/engine/AutoCornerMap.h"
#include "nodes/tracking/engine/TrackingPyramid.h"
#include "nodes/tracking/engine/tests/ReferenceBytes.h"

#include "testsupport/AssertionCapture.h"
#include "testsupport/ScopedEnv.h"

#include "raster/PixelStructures.h"
#include "raster/RasterType.h"

#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{

using Gradient = RasterType<PixelRGBF>;
using Mask = RasterType<PixelA8>;

// A picture of bright and dark rectangles and discs over a gentle ramp with
// noise: real corners, straight edges and flat areas, as footage has.
std::unique_ptr<Gradient> makeGradient(int w, int h, unsigned seed)
{
    RasterType<PixelRGBA8> picture("picture", w, h, true);
    std::mt19937 random(seed);
    std::vector<int> value(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            value[size_t(y) * size_t(w) + size_t(x)] = 60 + (x + y) / 8;
    for (int shape = 0; shape < (w * h) / 400 + 3; ++shape) {
        const int cx = int(random() % unsigned(w)), cy = int(random() % unsigned(h));
        const int rx = 2 + int(random() % 12), ry = 2 + int(random() % 12);
        const int level = int(random() % 200);
        const bool disc = random() % 3 == 0;
        for (int y = std::max(0, cy - ry); y <= std::min(h - 1, cy + ry); ++y)
            for (int x = std::max(0, cx - rx); x <= std::min(w - 1, cx + rx); ++x)
                if (!disc || (x - cx) * (x - cx) * ry * ry + (y - cy) * (y - cy) * rx * rx <= rx * rx * ry * ry)
                    value[size_t(y) * size_t(w) + size_t(x)] = level;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = std::clamp(value[size_t(y) * size_t(w) + size_t(x)] + int(random() % 9) - 4, 0, 255);
            *picture.pixel(x, y) = PixelRGBA8{uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(v)};
        }
    auto gradient = std::make_unique<Gradient>("gradient", w, h, true);
    EXPECT_TRUE(TrackingPyramid::computeGradient(picture, *gradient));
    return gradient;
}

// Bytes 0 with rectangles of 1, 2 and 3, as marked features leave them.
std::unique_ptr<Mask> makeMask(int w, int h, unsigned seed)
{
    auto mask = std::make_unique<Mask>("mask", w, h, true);
    mask->clear();
    std::mt19937 random(seed);
    for (int i = 0; i < 12; ++i) {
        const int cx = int(random() % unsigned(w)), cy = int(random() % unsigned(h)), r = 3 + int(random() % 10);
        for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y)
            for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x)
                mask->pixel(x, y)->a = uint8_t(std::min(3, mask->pixel(x, y)->a + 1));
    }
    return mask;
}

struct CornerCase
{
    const char* name;
    int width, height;
    IntRectangle region;
    bool divide;
    int target;
    bool withMask;
    int maskValue;
    int border;
    bool absolute;
    float factor;
    float separation;
    int existing;
    unsigned seed;
};

void PrintTo(const CornerCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string runReference(const CornerCase& c, const Gradient& gradient, const Mask* mask,
                         const std::vector<std::pair<double, double>>& existing)
{
    const QString python = ReferencePython::find("numpy");
    EXPECT_FALSE(python.isEmpty()) << "python3 with numpy is needed (scripts/install-deps.sh)";
    if (python.isEmpty())
        return {};
    std::string in;
    for (int32_t v : {c.width, c.height, c.region.xmin, c.region.xmax, c.region.ymin, c.region.ymax, int(c.divide),
                      c.target, int(mask != nullptr), c.maskValue, c.border, int(c.absolute), int(existing.size())})
        appendBytes(in, v);
    appendBytes(in, c.factor);
    appendBytes(in, c.separation);
    for (const auto& [x, y] : existing) {
        appendBytes(in, x);
        appendBytes(in, y);
    }
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            appendBytes(in, gradient.pixel(x, y)->r);
            appendBytes(in, gradient.pixel(x, y)->g);
        }
    if (mask)
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                appendBytes(in, mask->pixel(x, y)->a);
    return runReferenceScript(python, "autocorner_reference.py", in);
}

const CornerCase kCases[] = {
    {"divided, few wanted", 160, 120, IntRectangle(0, 159, 0, 119), true, 30, false, 0, 3, false, 0.1f, 5.0f, 0, 1},
    {"mask and existing features", 200, 150, IntRectangle(0, 199, 0, 149), true, 60, true, 0, 4, false, 0.2f, 6.0f,
     25, 2},
    {"one block, everything wanted, absolute", 96, 80, IntRectangle(0, 95, 0, 79), false, 100000, false, 0, 0, true,
     0.0f, 0.0f, 0, 3},
    {"inner region, fractional separation", 180, 140, IntRectangle(13, 170, 9, 121), true, 25, false, 0, 2, false,
     0.3f, 8.5f, 6, 4},
    {"mask value 1, more blocks than wanted", 240, 90, IntRectangle(0, 239, 0, 89), true, 5, true, 1, 1, false, 0.05f,
     3.0f, 10, 5},
    {"tall region narrower than 8 blocks", 40, 200, IntRectangle(17, 22, 0, 199), true, 40, false, 0, 1, false,
     0.1f, 1.0f, 3, 6},
    {"many wanted, strict factor", 256, 256, IntRectangle(0, 255, 0, 255), true, 400, false, 0, 5, false, 1.5f,
     4.0f, 40, 7},
    {"nothing wanted", 64, 64, IntRectangle(0, 63, 0, 63), true, 0, false, 0, 2, false, 0.1f, 3.0f, 0, 8},
};

} // namespace

class CornerReference : public ::testing::TestWithParam<CornerCase>
{
};

// Blocks, their order and every selected corner with its strength, against
// the numpy transcription.
TEST_P(CornerReference, MatchesTranscription)
{
    const CornerCase& c = GetParam();
    auto gradient = makeGradient(c.width, c.height, c.seed);
    std::unique_ptr<Mask> mask = c.withMask ? makeMask(c.width, c.height, c.seed + 100) : nullptr;
    std::mt19937 random(c.seed + 200);
    std::vector<std::pair<double, double>> existing;
    for (int i = 0; i < c.existing; ++i)
        existing.emplace_back(c.region.xmin + double(random() % 100000) / 100000.0 * c.region.width(),
                              c.region.ymin + double(random() % 100000) / 100000.0 * c.region.height());

    ByteReader ref{runReference(c, *gradient, mask.get(), existing)};
    ASSERT_FALSE(ref.bytes.empty());

    AutoCornerMap map(c.target, c.region, c.divide);
    for (const auto& [x, y] : existing)
        map.addExistingFeature(x, y);
    ASSERT_TRUE(findAutoCorners(*gradient, mask.get(), c.maskValue, map, c.factor, c.separation, c.border,
                                c.absolute));

    ASSERT_EQ(map.numBlocks(), ref.get<int32_t>());
    int total = 0;
    for (int i = 0; i < map.numBlocks(); ++i) {
        const AutoCornerBlock& block = map.block(i);
        const IntRectangle& e = block.extents();
        EXPECT_EQ(e.xmin, ref.get<int32_t>()) << "block " << i;
        EXPECT_EQ(e.xmax, ref.get<int32_t>()) << "block " << i;
        EXPECT_EQ(e.ymin, ref.get<int32_t>()) << "block " << i;
        EXPECT_EQ(e.ymax, ref.get<int32_t>()) << "block " << i;
        EXPECT_EQ(block.getNumCandidates(), 0);
        const int n = ref.get<int32_t>();
        ASSERT_EQ(int(block.selected().size()), n) << "block " << i;
        for (const AutoCorner& corner : block.selected()) {
            EXPECT_EQ(corner.x, ref.get<float>()) << "block " << i;
            EXPECT_EQ(corner.y, ref.get<float>()) << "block " << i;
            EXPECT_FLOAT_EQ(corner.strength, ref.get<float>()) << "block " << i;
            EXPECT_FALSE(corner.getStereoValid());
        }
        total += n;
    }
    EXPECT_EQ(ref.at, ref.bytes.size());
    EXPECT_LE(total, std::max(0, c.target));
    if (c.target > 0)
        EXPECT_GT(total, 0) << "the case should select something";
}

INSTANTIATE_TEST_SUITE_P(Cases, CornerReference, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CornerCase>& info) {
                             return caseTestName(info.param.name);
                         });

// The same corners on one thread as on many.
TEST(AutoCornerMap, ThreadCountDoesNotChangeTheResult)
{
    auto gradient = makeGradient(300, 200, 11);
    std::vector<std::vector<AutoCorner>> results;
    for (const char* threads : {"1", "7"}) {
        ScopedEnv env("MULTI_THREADER_NUM_THREADS", threads);
        AutoCornerMap map(80, IntRectangle(0, 299, 0, 199), true);
        ASSERT_TRUE(findAutoCorners(*gradient, nullptr, 0, map, 0.1f, 4.0f, 2, false));
        results.push_back(map.selectedCorners());
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    ASSERT_FALSE(results[0].empty());
    for (size_t i = 0; i < results[0].size(); ++i) {
        EXPECT_EQ(results[0][i].x, results[1][i].x);
        EXPECT_EQ(results[0][i].y, results[1][i].y);
        EXPECT_EQ(results[0][i].strength, results[1][i].strength);
    }
}

TEST(AutoCornerMap, BlockLayout)
{
    struct Row
    {
        IntRectangle region;
        bool divide;
        int blocks;
        IntRectangle first, last;
    };
    const Row rows[] = {
        {IntRectangle(1920, 1080), true, 40, IntRectangle(0, 239, 0, 215), IntRectangle(1680, 1919, 864, 1079)},
        {IntRectangle(1920, 1080), false, 1, IntRectangle(1920, 1080), IntRectangle(1920, 1080)},
        {IntRectangle(10, 109, 20, 49), true, 24, IntRectangle(10, 22, 20, 29), IntRectangle(101, 109, 40, 49)},
        // Narrower than 8: 13 rows of 1-pixel blocks; columns 5 to 7 and
        // rows 8 to 12 start beyond the region.
        {IntRectangle(5, 8), true, 104, IntRectangle(0, 0, 0, 0), IntRectangle(7, 4, 12, 7)},
        {IntRectangle(0, -1, 0, 10), true, 0, {}, {}},
    };
    for (const Row& row : rows) {
        AutoCornerMap map(10, row.region, row.divide);
        ASSERT_EQ(map.numBlocks(), row.blocks) << row.region.width() << "x" << row.region.height();
        if (row.blocks == 0)
            continue;
        const IntRectangle& first = map.block(0).extents();
        const IntRectangle& last = map.block(row.blocks - 1).extents();
        EXPECT_EQ(first, row.first);
        EXPECT_EQ(last, row.last);
        if (row.region.width() == 1920 && row.divide)
            for (int i = 0; i < map.numBlocks(); ++i) {
                EXPECT_EQ(map.block(i).extents().width(), 240);
                EXPECT_EQ(map.block(i).extents().height(), 216);
            }
    }
}

// Features count into the block of their nearest pixel (halves round up),
// and nowhere when that pixel lies beyond the region.
TEST(AutoCornerMap, ExistingFeaturesGoToTheBlockOfTheirNearestPixel)
{
    AutoCornerMap map(10, IntRectangle(0, 63, 0, 7), true);
    ASSERT_EQ(map.numBlocks(), 8);
    map.addExistingFeature(7.49, 3.0);
    map.addExistingFeature(7.5, 3.0);
    map.addExistingFeature(-0.5, 0.0);
    map.addExistingFeature(-0.51, 0.0);
    map.addExistingFeature(63.4, 7.4);
    map.addExistingFeature(std::nan(""), 1.0);
    EXPECT_EQ(map.block(0).existingFeatures(), 2);
    EXPECT_EQ(map.block(1).existingFeatures(), 1);
    EXPECT_EQ(map.block(7).existingFeatures(), 1);
}

namespace
{

// A map of 8 blocks of 8 x 8 in a row whose candidates are given per block,
// weakest first, on the block's middle row.
std::unique_ptr<AutoCornerMap> rowOfBlocks(int target, const std::vector<std::vector<float>>& strengths)
{
    auto map = std::make_unique<AutoCornerMap>(target, IntRectangle(0, 63, 0, 7), true);
    EXPECT_EQ(map->numBlocks(), 8);
    for (size_t b = 0; b < strengths.size(); ++b)
        for (size_t i = 0; i < strengths[b].size(); ++i)
            map->block(int(b)).candidates().emplace_back(float(b * 8 + 1 + 2 * i), 4.0f, strengths[b][i]);
    return map;
}

std::vector<float> selectedStrengths(const AutoCornerMap& map, int block)
{
    std::vector<float> out;
    for (const AutoCorner& c : map.block(block).selected())
        out.push_back(c.strength);
    return out;
}

} // namespace

TEST(AutoCornerMap, FewLiveBlocksEachGiveOneCornerPerPass)
{
    auto owned = rowOfBlocks(5, {{0.2f, 0.5f, 0.9f}, {}, {0.3f, 0.4f}, {0.6f}});
    AutoCornerMap& map = *owned;
    map.trimToTarget(0.0f, 0.1f);
    EXPECT_EQ(selectedStrengths(map, 0), (std::vector<float>{0.9f, 0.5f}));
    EXPECT_EQ(selectedStrengths(map, 2), (std::vector<float>{0.4f, 0.3f}));
    EXPECT_EQ(selectedStrengths(map, 3), (std::vector<float>{0.6f}));
    for (int i = 0; i < map.numBlocks(); ++i)
        EXPECT_EQ(map.block(i).getNumCandidates(), 0);
}

TEST(AutoCornerMap, ManyLiveBlocksServeFreeBlocksThenTheStrongest)
{
    auto owned = rowOfBlocks(2, {{0.99f}, {0.5f}, {0.7f}, {0.6f}});
    AutoCornerMap& map = *owned;
    map.addExistingFeature(2.0, 2.0); // block 0 holds a feature already
    map.trimToTarget(0.0f, 0.1f);
    EXPECT_TRUE(map.block(0).selected().empty());
    EXPECT_TRUE(map.block(1).selected().empty());
    EXPECT_EQ(selectedStrengths(map, 2), (std::vector<float>{0.7f}));
    EXPECT_EQ(selectedStrengths(map, 3), (std::vector<float>{0.6f}));
}

TEST(AutoCornerMap, CandidateEqualToTheThresholdIsExhausted)
{
    auto owned = rowOfBlocks(10, {{0.25f, 0.5f}, {0.5000001f}});
    AutoCornerMap& map = *owned;
    map.trimToTarget(0.0f, 0.5f);
    EXPECT_TRUE(map.block(0).selected().empty());
    EXPECT_EQ(selectedStrengths(map, 1), (std::vector<float>{0.5000001f}));
}

TEST(AutoCornerMap, NoTargetSelectsNothing)
{
    for (int target : {0, -3}) {
        auto owned = rowOfBlocks(target, {{0.9f}, {0.8f}});
        AutoCornerMap& map = *owned;
        map.trimToTarget(0.0f, 0.0f);
        EXPECT_TRUE(map.selectedCorners().empty());
        EXPECT_EQ(map.block(0).getNumCandidates(), 0);
    }
}

// The margin and the occupied squares are those of the map's region, tested
// at the nearest pixel: a corner 2.4 from a neighbour's column (rounding to
// 2) is inside a margin of 2, at 2.6 (rounding to 3) outside.
TEST(AutoCornerMap, SeparationSquareAndRegionMargin)
{
    AutoCornerMap map(10, IntRectangle(0, 63, 0, 7), false);
    auto& candidates = map.block(0).candidates();
    candidates = {AutoCorner(1.4f, 4.0f, 0.1f),  AutoCorner(62.0f, 4.0f, 0.2f), AutoCorner(30.0f, 5.6f, 0.3f),
                  AutoCorner(32.6f, 4.0f, 0.4f), AutoCorner(27.6f, 4.0f, 0.5f), AutoCorner(30.0f, 4.0f, 0.9f)};
    map.trimToTarget(1.5f, 0.0f);
    // m = 2: 30,4 first; 27.6 (28: |dx| 2) and 30,5.6 (6: |dy| 2) fall in its
    // square; 32.6 (33: |dx| 3) is free; 62 and 1.4 lie within 2 of the
    // region's sides (61 and 2 are the last allowed columns).
    EXPECT_EQ(selectedStrengths(map, 0), (std::vector<float>{0.9f, 0.4f}));
}

// A plateau of equal cornerness has no strict maximum, so a picture made of
// one gives no corner however many are wanted.
TEST(AutoCornerMap, PlateauGivesNoCandidate)
{
    // gx = 1 and gy = +-1 alternating by column: the row sums of gx gy
    // cancel, so the tensor is the identity and the cornerness 1 everywhere
    // inside the band (lower at its edges).
    Gradient gradient("gradient", 40, 30, true);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            *gradient.pixel(x, y) = PixelRGBF{1.0f, (x % 2) ? -1.0f : 1.0f, 0.0f};
    AutoCornerMap map(50, IntRectangle(0, 39, 0, 29), false);
    ASSERT_TRUE(findAutoCorners(gradient, nullptr, 0, map, 0.0f, 0.0f, 1, true));
    EXPECT_TRUE(map.selectedCorners().empty());

    // The 3x3 window of one pixel at twice the gradient (four times the
    // cornerness) makes that pixel a maximum, and the only one.
    for (int y = 14; y <= 16; ++y)
        for (int x = 19; x <= 21; ++x) {
            gradient.pixel(x, y)->r *= 2.0f;
            gradient.pixel(x, y)->g *= 2.0f;
        }
    AutoCornerMap peak(50, IntRectangle(0, 39, 0, 29), false);
    ASSERT_TRUE(findAutoCorners(gradient, nullptr, 0, peak, 0.0f, 0.0f, 1, true));
    const std::vector<AutoCorner> corners = peak.selectedCorners();
    ASSERT_EQ(corners.size(), 1u);
    EXPECT_EQ(corners[0].x, 20.0f);
    EXPECT_EQ(corners[0].y, 15.0f);
    EXPECT_EQ(corners[0].strength, 1.0f);
}

// However strong, a corner whose nearest pixel lies closer to the region's
// side than the separation (rounded up) is never selected; and no two
// selected corners lie in each other's square.
TEST(AutoCornerMap, SelectedCornersKeepTheirDistance)
{
    auto gradient = makeGradient(220, 160, 21);
    for (float separation : {0.0f, 2.0f, 3.3f, 7.0f}) {
        const int m = int(std::ceil(separation));
        AutoCornerMap map(1000, IntRectangle(0, 219, 0, 159), true);
        ASSERT_TRUE(findAutoCorners(*gradient, nullptr, 0, map, 0.0f, separation, 1, true));
        const std::vector<AutoCorner> corners = map.selectedCorners();
        ASSERT_GT(corners.size(), 20u);
        for (size_t i = 0; i < corners.size(); ++i) {
            const int xi = int(std::floor(corners[i].x + 0.5)), yi = int(std::floor(corners[i].y + 0.5));
            EXPECT_TRUE(xi >= m && xi <= 219 - m && yi >= m && yi <= 159 - m) << xi << "," << yi;
            for (size_t j = 0; j < i; ++j) {
                const int xj = int(std::floor(corners[j].x + 0.5)), yj = int(std::floor(corners[j].y + 0.5));
                EXPECT_TRUE(std::abs(xi - xj) > m || std::abs(yi - yj) > m)
                    << separation << ": " << xi << "," << yi << " and " << xj << "," << yj;
            }
        }
    }
}

TEST(AutoCornerMap, CornerNearTheBorderIsNotSelected)
{
    // One bright square whose top-left corner lies 4 pixels inside the left
    // side: found with no separation, dropped with a separation of 4.5.
    RasterType<PixelRGBA8> picture("picture", 60, 40, true);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const uint8_t v = (x >= 4 && x < 30 && y >= 10 && y < 30) ? 220 : 30;
            *picture.pixel(x, y) = PixelRGBA8{v, v, v, v};
        }
    Gradient gradient("gradient", 60, 40, true);
    ASSERT_TRUE(TrackingPyramid::computeGradient(picture, gradient));
    auto nearLeft = [](const std::vector<AutoCorner>& corners) {
        int n = 0;
        for (const AutoCorner& c : corners)
            n += c.x < 8.0f;
        return n;
    };
    AutoCornerMap loose(10, IntRectangle(0, 59, 0, 39), false);
    ASSERT_TRUE(findAutoCorners(gradient, nullptr, 0, loose, 0.0f, 0.0f, 1, false));
    EXPECT_GE(nearLeft(loose.selectedCorners()), 1);
    AutoCornerMap strict(10, IntRectangle(0, 59, 0, 39), false);
    ASSERT_TRUE(findAutoCorners(gradient, nullptr, 0, strict, 0.0f, 4.5f, 1, false));
    EXPECT_EQ(nearLeft(strict.selectedCorners()), 0);
    EXPECT_GE(strict.selectedCorners().size(), 2u);
}

// Rasters that do not fit are refused with every list emptied, never read
// out of bounds.
TEST(AutoCornerMap, UnfitInputIsRefused)
{
    auto gradient = makeGradient(50, 40, 31);
    Mask smallMask("mask", 49, 40, true);
    smallMask.clear();
    RasterType<PixelAF> wrongType("wrong", 50, 40, true);
    wrongType.clear();
    Gradient noPixels("empty", 50, 40, false);
    struct Row
    {
        const char* what;
        const Raster* gradient;
        const Raster* mask;
        IntRectangle region;
    };
    const Row rows[] = {
        {"mask of another size", gradient.get(), &smallMask, IntRectangle(0, 49, 0, 39)},
        {"mask of another type", gradient.get(), &wrongType, IntRectangle(0, 49, 0, 39)},
        {"gradient of another type", &wrongType, nullptr, IntRectangle(0, 49, 0, 39)},
        {"gradient without pixels", &noPixels, nullptr, IntRectangle(0, 49, 0, 39)},
        {"region beyond the gradient", gradient.get(), nullptr, IntRectangle(0, 50, 0, 39)},
        {"region before the gradient", gradient.get(), nullptr, IntRectangle(-1, 49, 0, 39)},
    };
    for (const Row& row : rows) {
        AutoCornerMap map(10, row.region, true);
        map.block(0).selected().emplace_back(1.0f, 1.0f, 1.0f);
        map.block(1).candidates().emplace_back(1.0f, 1.0f, 1.0f);
        EXPECT_FALSE(findAutoCorners(*row.gradient, row.mask, 0, map, 0.1f, 2.0f, 1, false)) << row.what;
        EXPECT_TRUE(map.selectedCorners().empty()) << row.what;
        EXPECT_EQ(map.block(1).getNumCandidates(), 0) << row.what;
    }
}

// A border that leaves no band, and a region of one pixel, select nothing.
TEST(AutoCornerMap, NoBandSelectsNothing)
{
    auto gradient = makeGradient(50, 40, 41);
    for (const auto& [region, border] : {std::pair{IntRectangle(0, 49, 0, 39), 20},
                                         std::pair{IntRectangle(0, 49, 0, 39), 1000000},
                                         std::pair{IntRectangle(10, 10, 10, 10), 0}}) {
        AutoCornerMap map(10, region, true);
        EXPECT_TRUE(findAutoCorners(*gradient, nullptr, 0, map, 0.1f, 0.0f, border, true));
        EXPECT_TRUE(map.selectedCorners().empty());
    }
}

TEST(AutoCornerMap, SortingBlocksWithoutCandidatesIsReported)
{
    AutoCornerBlock a(IntRectangle(0, 7, 0, 7)), b(IntRectangle(8, 15, 0, 7));
    a.candidates().emplace_back(1.0f, 1.0f, 0.5f);
    const AutoCornerBlock* pa = &a;
    const AutoCornerBlock* pb = &b;
    AssertionCapture capture;
    EXPECT_EQ(sortBlockPointers(&pa, &pb), -1);
    EXPECT_NE(capture.text().find("a->getNumCandidates() > 0 && b->getNumCandidates() > 0"), std::string::npos);
}
