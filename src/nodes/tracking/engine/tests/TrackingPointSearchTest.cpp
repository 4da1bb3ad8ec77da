#include "nodes/tracking/engine/BilinearClampSampler8.h"
#include "nodes/tracking/engine/ForwardFlowField.h"
#include "nodes/tracking/engine/TrackSearchParams.h"
#include "nodes/tracking/engine/TrackingParams.h"
#include "nodes/tracking/engine/TrackingPoint.h"
#include "nodes/tracking/engine/TrackingPyramid.h"

#include "testsupport/AssertionCapture.h"
#include "testsupport/ReferencePython.h"
#include "testsupport/ScopedEnv.h"

#include "raster/PixelStructures.h"
#include "raster/RasterSampler.h"
#include "raster/RasterType.h"

#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using Picture = RasterType<PixelRGBA8>;

uint8_t clampByte(double v)
{
    return uint8_t(v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v));
}

// Smooth colour structure at a few scales plus noise: every level of a
// pyramid has something to match, and nothing repeats.
std::unique_ptr<Picture> makeTexture(int w, int h, unsigned seed)
{
    auto raster = std::make_unique<Picture>("texture", w, h, true);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> phase(0.0, 6.283);
    double p[6];
    for (double& v : p)
        v = phase(random);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double a = std::sin(x * 0.23 + p[0]) * std::cos(y * 0.19 + p[1]) +
                             0.6 * std::sin((x + 2 * y) * 0.071 + p[2]) + 0.4 * std::cos((3 * x - y) * 0.13 + p[3]);
            const double b = std::cos(x * 0.11 - y * 0.29 + p[4]) + 0.5 * std::sin(x * 0.41 + p[5]);
            const double n = double(int(random() % 21) - 10);
            *raster->pixel(x, y) =
                PixelRGBA8{clampByte(128 + 55 * a + n), clampByte(120 + 40 * b - 30 * a + n), clampByte(100 + 60 * b), 255};
        }
    return raster;
}

// The picture moved by whole pixels (dx, dy), the edges repeated.
std::unique_ptr<Picture> shifted(const Picture& from, int dx, int dy)
{
    const int w = from.width(), h = from.height();
    auto raster = std::make_unique<Picture>("shifted", w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *raster->pixel(x, y) = *from.pixel(std::clamp(x - dx, 0, w - 1), std::clamp(y - dy, 0, h - 1));
    return raster;
}

struct Step
{
    int status = -1;
    double x = 0.0, y = 0.0;
    float score = 0.0f;
    Matrix3 transform;
    float illum[3] = {0.0f, 0.0f, 0.0f};
};

struct StepSetup
{
    float pattern = 12.0f;
    float search = 24.0f;
    int searchRadius = -1;
    int maxLevels = 0;
    bool ignoreFailure = false;
    bool checkConsistency = true;
    bool threaded = true;
    // Where the to pyramid is cut from, when not the same region as the
    // from pyramid's.
    Extents toCopy = Extents();
};

void deleteAll(std::vector<Raster*>& list)
{
    for (Raster* r : list)
        delete r;
    list.clear();
}

// One tracking step the way a track takes it: pyramids over the search
// window widened by the pattern, a point on the from frame, fresh windows,
// and the search on the to frame. Positions in raster coordinates.
Step trackStep(const Raster& from, const Raster& to, double x, double y, const TrackingParams& params,
               const Point2& predicted, const StepSetup& setup = {})
{
    const float p = setup.pattern, s = setup.search;
    const Extents searchExtents(int32_t(std::floor(-s)), int32_t(std::ceil(s)), int32_t(std::floor(-s)),
                                int32_t(std::ceil(s)));
    const Extents size(int32_t(std::floor(-s - p - 1)), int32_t(std::ceil(s + p + 1)), int32_t(std::floor(-s - p - 1)),
                       int32_t(std::ceil(s + p + 1)));
    Extents copy = size;
    copy.translate(int32_t(std::floor(x + 0.5)), int32_t(std::floor(y + 0.5)));
    Extents toCopy = setup.toCopy.x0 == Extents().x0 ? copy : setup.toCopy;
    const bool affine = params.deform != 0;
    TrackingPyramid fromPyramid(from, params.channels, copy, size, params.blur, affine, setup.maxLevels, 0.65);
    TrackingPyramid toPyramid(to, params.channels, toCopy, size, params.blur, affine, setup.maxLevels, 0.65);
    fromPyramid.setSearchExtents(searchExtents);
    toPyramid.setSearchExtents(searchExtents);
    TrackingPoint point(fromPyramid, float(x), float(y), FloatRectangle(-p, p, -p, p), -1);
    std::vector<Raster*> references, gradients;
    point.grabReferenceWindows(fromPyramid, references);
    if (affine)
        point.grabGradientWindows(fromPyramid, gradients);
    Step step;
    step.status = TrackingPoint::trackSearch(point, fromPyramid, toPyramid, references, gradients, params, predicted,
                                             setup.searchRadius, affine ? 0 : 5, setup.ignoreFailure,
                                             setup.checkConsistency, setup.threaded);
    step.x = fromPyramid.originX() + double(point.x_);
    step.y = fromPyramid.originY() + double(point.y_);
    step.score = point.score_;
    step.transform = point.transform_;
    std::copy(point.illumOffset_, point.illumOffset_ + 3, step.illum);
    deleteAll(references);
    deleteAll(gradients);
    return step;
}

bool sameBits(const Step& a, const Step& b)
{
    return a.status == b.status && std::memcmp(&a.x, &b.x, sizeof(double)) == 0 &&
           std::memcmp(&a.y, &b.y, sizeof(double)) == 0 && std::memcmp(&a.score, &b.score, sizeof(float)) == 0 &&
           std::memcmp(a.transform.m, b.transform.m, sizeof(a.transform.m)) == 0 &&
           std::memcmp(a.illum, b.illum, sizeof(a.illum)) == 0;
}

// ---------------------------------------------------------------------------
// The separable sampler the search uses stands in for the raster sampler.

TEST(BilinearClampSampler8, AgreesWithTheRasterSampler)
{
    auto picture = makeTexture(37, 23, 5);
    RasterSampler reference;
    reference.setFilter(RasterSampler::BILINEAR);
    reference.setEdgeMode(RasterSampler::EDGE_CLAMP);
    const BilinearClampSampler8 sampler(picture->pixel(0, 0), 37, 23);
    std::vector<std::pair<float, float>> positions = {
        {0.5f, 0.5f},      {0.0f, 0.0f},        {-0.5f, 3.2f},          {-1.0f, -1.0f},   {36.5f, 22.5f},
        {37.0f, 23.0f},    {40.3f, -7.1f},      {1e9f, -1e9f},          {12.25f, 7.75f},  {17.999f, 3.001f},
        {std::nanf(""), 4.0f}, {5.0f, std::nanf("")}, {-1e-7f, 22.9999f}, {36.0f, 0.49f},
    };
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-3.0f, 40.0f);
    for (int i = 0; i < 400; ++i)
        positions.emplace_back(coordinate(random), coordinate(random));
    for (const auto& [x, y] : positions) {
        int32_t want[3] = {0, 0, 0}, got[3] = {0, 0, 0};
        ASSERT_TRUE(reference.sampleRGB8(*picture, x, y, want[0], want[1], want[2]));
        sampler.sample(x, y, got);
        EXPECT_EQ(got[0], want[0]) << x << ", " << y;
        EXPECT_EQ(got[1], want[1]) << x << ", " << y;
        EXPECT_EQ(got[2], want[2]) << x << ", " << y;
    }
}

// ---------------------------------------------------------------------------
// Merging the workers' bests.

TEST(NCCSearchMerge, EqualScoresGoToTheFirstCandidateInRowThenColumnOrder)
{
    double score = 0.0;
    int32_t x = 0, y = 0, diff[3] = {0, 0, 0};
    std::mutex mutex;
    auto record = [&](double s, int32_t bx, int32_t by, int32_t d) {
        TrackSearchParams p;
        p.outScore_ = &score;
        p.outX_ = &x;
        p.outY_ = &y;
        p.outDiff_ = diff;
        p.mutex_ = &mutex;
        p.bestScore_ = s;
        p.bestX_ = bx;
        p.bestY_ = by;
        p.bestDiff_[0] = p.bestDiff_[1] = p.bestDiff_[2] = d;
        return p;
    };
    // Merged in the order the workers happen to finish: later rows first.
    struct Case
    {
        double s;
        int32_t x, y, d;
        int32_t wantX, wantY, wantD;
    };
    const Case cases[] = {
        {0.9, 3, 4, 1, 3, 4, 1},   // first result
        {0.9, -2, 4, 2, -2, 4, 2}, // same row, earlier column
        {0.9, 5, 4, 3, -2, 4, 2},  // same row, later column: kept
        {0.9, 7, -1, 4, 7, -1, 4}, // earlier row wins whatever the column
        {0.8, -5, -5, 5, 7, -1, 4}, // lower score: kept
        {0.95, 6, 6, 6, 6, 6, 6},  // higher score wins from anywhere
        {0.0, -9, -9, 7, 6, 6, 6}, // a worker that recorded nothing
    };
    for (const Case& c : cases) {
        TrackSearchParams p = record(c.s, c.x, c.y, c.d);
        NCCSearchMerge(&p);
        EXPECT_EQ(x, c.wantX);
        EXPECT_EQ(y, c.wantY);
        EXPECT_EQ(diff[0], c.wantD);
    }
}

// ---------------------------------------------------------------------------
// Status and thresholds.

TEST(TrackSearch, SameFrameKeepsThePositionWithFullScore)
{
    auto picture = makeTexture(200, 160, 1);
    TrackingParams params;
    for (bool threaded : {false, true}) {
        const Step step = trackStep(*picture, *picture, 97.0, 81.0, params, Point2(97.0, 81.0),
                                    StepSetup{.threaded = threaded});
        EXPECT_EQ(step.status, TrackingPoint::TRACKED);
        EXPECT_NEAR(step.x, 97.0, 1e-3);
        EXPECT_NEAR(step.y, 81.0, 1e-3);
        EXPECT_FLOAT_EQ(step.score, 1.0f);
    }
}

TEST(TrackSearch, WholePixelMotionThroughEveryLevel)
{
    auto from = makeTexture(240, 200, 2);
    auto to = shifted(*from, 17, -11);
    const Step step = trackStep(*from, *to, 110.0, 95.0, TrackingParams(), Point2(110.0, 95.0));
    EXPECT_EQ(step.status, TrackingPoint::TRACKED);
    EXPECT_NEAR(step.x, 127.0, 0.05);
    EXPECT_NEAR(step.y, 84.0, 0.05);
    EXPECT_GT(step.score, 0.95f);
}

TEST(TrackSearch, FailThresholdDecidesAcceptance)
{
    auto from = makeTexture(200, 160, 3);
    auto unrelated = makeTexture(200, 160, 4);
    TrackingParams params;
    const Step found = trackStep(*from, *unrelated, 100.0, 80.0, params, Point2(100.0, 80.0));
    EXPECT_EQ(found.status, TrackingPoint::FAILED);
    EXPECT_LT(found.score, params.failThreshold);

    // The same search against thresholds just around the score it reaches.
    struct Case
    {
        float threshold;
        bool ignoreFailure;
        int want;
    };
    const Case cases[] = {
        {found.score + 0.001f, false, TrackingPoint::FAILED},
        {found.score, false, TrackingPoint::TRACKED},
        {found.score - 0.001f, false, TrackingPoint::TRACKED},
        {found.score + 0.001f, true, TrackingPoint::TRACKED},
    };
    for (const Case& c : cases) {
        params.failThreshold = c.threshold;
        const Step step = trackStep(*from, *unrelated, 100.0, 80.0, params, Point2(100.0, 80.0),
                                    StepSetup{.ignoreFailure = c.ignoreFailure});
        EXPECT_EQ(step.status, c.want) << c.threshold;
        EXPECT_EQ(step.x, found.x);
        EXPECT_EQ(step.score, found.score);
    }
}

TEST(TrackSearch, PredictionTestRejectsMatchesMoreThanThreePixelsAway)
{
    auto picture = makeTexture(200, 160, 6);
    struct Case
    {
        double px, py;
        bool consistency, check;
        int want;
    };
    const Case cases[] = {
        {103.0, 80.0, true, true, TrackingPoint::TRACKED},  {103.5, 80.0, true, true, TrackingPoint::FAILED},
        {100.0, 76.5, true, true, TrackingPoint::FAILED},   {100.0, 83.0, true, true, TrackingPoint::TRACKED},
        {102.5, 82.5, true, true, TrackingPoint::FAILED},
        {103.5, 80.0, false, true, TrackingPoint::TRACKED}, {103.5, 80.0, true, false, TrackingPoint::TRACKED},
    };
    for (const Case& c : cases) {
        TrackingParams params;
        params.consistency = c.consistency;
        // One level keeps the position exact, so the distances are too.
        const Step step = trackStep(*picture, *picture, 100.0, 80.0, params, Point2(c.px, c.py),
                                    StepSetup{.maxLevels = 1, .checkConsistency = c.check});
        EXPECT_EQ(step.status, c.want) << c.px << ", " << c.py;
        EXPECT_EQ(step.x, 100.0);
    }
}

TEST(TrackSearch, PositionLeavingTheTargetImageIsLost)
{
    // The to pyramid covers only the first five columns of the from
    // pyramid's region, so the point can only end up beyond them.
    auto picture = makeTexture(200, 120, 7);
    TrackingParams params;
    StepSetup setup;
    setup.pattern = 8.0f;
    setup.search = 10.0f;
    setup.maxLevels = 1;
    setup.searchRadius = 3;
    setup.toCopy = Extents(131, 135, 41, 79);
    const Step lost = trackStep(*picture, *picture, 150.0, 60.0, params, Point2(150.0, 60.0), setup);
    EXPECT_EQ(lost.status, TrackingPoint::LOST);
    setup.ignoreFailure = true;
    EXPECT_EQ(trackStep(*picture, *picture, 150.0, 60.0, params, Point2(150.0, 60.0), setup).status,
              TrackingPoint::TRACKED);
}

TEST(TrackSearch, FailModeRetriesAroundThePrediction)
{
    // The feature moved 12 pixels but the search only looks 1 pixel around
    // the old place; the prediction knows where it went.
    auto from = makeTexture(220, 160, 8);
    auto to = shifted(*from, 12, 0);
    StepSetup setup;
    setup.searchRadius = 1;
    setup.maxLevels = 1;
    TrackingParams params;
    const Step plain = trackStep(*from, *to, 100.0, 80.0, params, Point2(111.0, 81.0), setup);
    EXPECT_EQ(plain.status, TrackingPoint::FAILED);

    params.failMode = 1;
    AssertionCapture capture;
    const Step retried = trackStep(*from, *to, 100.0, 80.0, params, Point2(111.0, 81.0), setup);
    EXPECT_EQ(retried.status, TrackingPoint::TRACKED);
    EXPECT_DOUBLE_EQ(retried.x, 112.0);
    EXPECT_DOUBLE_EQ(retried.y, 80.0);
    EXPECT_GE(retried.score, params.failThreshold);
    EXPECT_NE(capture.text().find("Assertion 'false'"), std::string::npos);

    // A prediction too far off for the +-2 retry still fails.
    const Step wrong = trackStep(*from, *to, 100.0, 80.0, params, Point2(130.0, 70.0), setup);
    EXPECT_EQ(wrong.status, TrackingPoint::FAILED);
}

TEST(TrackSearch, NoChannelsNeverMatches)
{
    auto picture = makeTexture(200, 160, 9);
    TrackingParams params;
    params.channels = 0;
    const Step step = trackStep(*picture, *picture, 100.0, 80.0, params, Point2(100.0, 80.0));
    EXPECT_EQ(step.status, TrackingPoint::FAILED);
    EXPECT_EQ(step.score, 0.0f);
    EXPECT_FLOAT_EQ(float(step.x), 100.0f);
    EXPECT_FLOAT_EQ(float(step.y), 80.0f);
}

TEST(TrackSearch, IlluminationOffsetsFollowTheBrightnessChange)
{
    auto from = makeTexture(200, 160, 10);
    auto to = std::make_unique<Picture>("darker", 200, 160, true);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 200; ++x) {
            const PixelRGBA8 p = *from->pixel(x, y);
            *to->pixel(x, y) = PixelRGBA8{clampByte(p.r - 30.0), clampByte(p.g - 20.0), clampByte(p.b + 10.0), 255};
        }
    TrackingParams params;
    params.illum = true;
    const Step step = trackStep(*from, *to, 100.0, 80.0, params, Point2(100.0, 80.0));
    EXPECT_EQ(step.status, TrackingPoint::TRACKED);
    EXPECT_NEAR(step.illum[0], 30.0f / 255.0f, 2.5f / 255.0f);
    EXPECT_NEAR(step.illum[1], 20.0f / 255.0f, 2.5f / 255.0f);
    EXPECT_NEAR(step.illum[2], -10.0f / 255.0f, 2.5f / 255.0f);
    EXPECT_GT(step.score, 0.95f);
    params.illum = false;
    const Step plain = trackStep(*from, *to, 100.0, 80.0, params, Point2(100.0, 80.0));
    EXPECT_EQ(plain.illum[0], 0.0f);
    EXPECT_LT(plain.score, step.score);
}

TEST(TrackSearch, UnusableReferenceListsFailWithoutTouchingThePoint)
{
    auto picture = makeTexture(120, 100, 12);
    Extents copy(120, 100);
    TrackingPyramid pyramid(*picture, 7, copy, Extents(-40, 40, -40, 40), true, false, 0, 0.65);
    TrackingPoint point(pyramid, 60.0f, 50.0f, FloatRectangle(-8, 8, -8, 8), -1);
    std::vector<Raster*> references, gradients;
    point.grabReferenceWindows(pyramid, references);
    std::vector<Raster*> empty, wrongSize{new Picture("reference_window", 0, 4, 0, 4, true)}, nulls(3, nullptr);
    for (const std::vector<Raster*>* list : {&empty, &wrongSize, &nulls}) {
        AssertionCapture capture;
        point.score_ = 0.25f;
        EXPECT_EQ(TrackingPoint::trackSearch(point, pyramid, pyramid, *list, gradients, TrackingParams(),
                                             Point2(60, 50), -1, 5, true, false, true),
                  TrackingPoint::FAILED);
        EXPECT_GT(capture.reports(), 0);
        EXPECT_EQ(point.x_, 60.0f);
        EXPECT_EQ(point.score_, 0.25f);
    }
    deleteAll(wrongSize);
    deleteAll(references);
}

// ---------------------------------------------------------------------------
// The correlation itself.

TEST(NCCSearch, FlatTargetScoresHalfAndLosesToTheCorrelatedCandidate)
{
    auto picture = makeTexture(120, 100, 13);
    Extents copy(120, 100);
    TrackingPyramid pyramid(*picture, 7, copy, Extents(-20, 20, -20, 20), false, false, 1, 0.65);
    TrackingPoint point(pyramid, 60.0f, 50.0f, FloatRectangle(-6, 6, -6, 6), 1);
    std::vector<Raster*> references;
    point.grabReferenceWindows(pyramid, references);
    // A target flat everywhere except for the pattern itself, 3 pixels right.
    auto target = std::make_unique<Picture>("target", 120, 100, true);
    target->fill(0.5f, 0.5f, 0.5f, 1.0f);
    for (int y = 44; y <= 56; ++y)
        for (int x = 54; x <= 66; ++x)
            *target->pixel(x + 3, y) = *static_cast<const Picture*>(pyramid.image(0))->pixel(x, y);

    RasterType<PixelAF> scores("score", 0, 28, 0, 28, true);
    double shared = 0.0;
    int32_t sx = 0, sy = 0, diff[3] = {0, 0, 0};
    std::mutex mutex;
    TrackSearchParams p;
    p.level_ = 0;
    p.range_ = Extents(-14, 14, -14, 14);
    p.centre_ = Point2(60.0, 50.0);
    p.window_ = point.windows_[0];
    p.windowWidth_ = p.window_.width();
    p.windowHeight_ = p.window_.height();
    p.target_ = target.get();
    p.reference_ = references[0];
    p.weights_ = point.weights_[0].data();
    const auto* ref = static_cast<const Picture*>(references[0]);
    const int32_t n = p.windowWidth_ * p.windowHeight_;
    for (int c = 0; c < 3; ++c) {
        int64_t sum = 0;
        for (int32_t i = 0; i < n; ++i)
            sum += (&ref->pixel(0, 0)[i].r)[c];
        p.refMean_[c] = int32_t(sum / n);
        for (int32_t i = 0; i < n; ++i) {
            const double d = double((&ref->pixel(0, 0)[i].r)[c] - p.refMean_[c]);
            p.refVariance_[c] += double(p.weights_[i]) * d * d;
        }
    }
    p.outScore_ = &shared;
    p.outX_ = &sx;
    p.outY_ = &sy;
    p.outDiff_ = diff;
    p.mutex_ = &mutex;
    p.scoreRaster_ = &scores;
    for (bool full : {true, false}) {
        p.fullSampling_ = full;
        p.bestScore_ = shared = 0.0;
        for (int row = 0; row < 29; ++row)
            TrackingPoint::NCCSearch(row, &p);
        NCCSearchMerge(&p);
        EXPECT_EQ(sx, 3);
        EXPECT_EQ(sy, 0);
        EXPECT_GT(shared, 0.9);
        EXPECT_GT(scores.pixel(17, 14)->a, 0.9f);
        // Candidates whose window lies wholly on the flat part.
        EXPECT_EQ(scores.pixel(0, 0)->a, 0.5f);
        EXPECT_EQ(scores.pixel(28, 28)->a, 0.5f);
        EXPECT_EQ(scores.pixel(17, 0)->a, 0.5f);
    }
    deleteAll(references);
}

// ---------------------------------------------------------------------------
// Threads.

TEST(TrackSearch, ResultsAreBitIdenticalOnOneAndManyThreads)
{
    auto from = makeTexture(260, 220, 14);
    auto to = shifted(*from, -6, 4);
    for (int deform : {0, 3}) {
        TrackingParams params;
        params.deform = deform;
        params.illum = true;
        params.mode = 1;
        Step serial;
        {
            ScopedEnv one("MULTI_THREADER_NUM_THREADS", "1");
            serial = trackStep(*from, *to, 131.3, 97.6, params, Point2(131.3, 97.6), StepSetup{.threaded = false});
        }
        for (const char* threads : {"1", "2", "5", "16"}) {
            ScopedEnv env("MULTI_THREADER_NUM_THREADS", threads);
            const Step threaded =
                trackStep(*from, *to, 131.3, 97.6, params, Point2(131.3, 97.6), StepSetup{.threaded = true});
            EXPECT_TRUE(sameBits(serial, threaded)) << "deform " << deform << ", " << threads << " threads";
        }
        EXPECT_EQ(serial.status, TrackingPoint::TRACKED);
        EXPECT_NEAR(serial.x, 125.3, 0.1);
        EXPECT_NEAR(serial.y, 101.6, 0.1);
    }
}

TEST(TrackSearch, TiesBetweenWorkersGoToTheFirstCandidate)
{
    // A picture that repeats every 5 columns and 4 rows gives equal scores
    // at (-5, -4), (0, -4), ... (5, 4): serially the first one wins.
    auto periodic = std::make_unique<Picture>("periodic", 120, 100, true);
    std::mt19937 random(15);
    PixelRGBA8 tile[4][5];
    for (auto& row : tile)
        for (PixelRGBA8& p : row)
            p = PixelRGBA8{uint8_t(random()), uint8_t(random()), uint8_t(random()), 255};
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x)
            *periodic->pixel(x, y) = tile[y % 4][x % 5];
    TrackingParams params;
    StepSetup setup;
    setup.pattern = 7.0f;
    setup.search = 8.0f;
    setup.maxLevels = 1;
    setup.searchRadius = 6;
    setup.ignoreFailure = true;
    for (bool threaded : {false, true})
        for (const char* threads : {"3", "7", "13"}) {
            ScopedEnv env("MULTI_THREADER_NUM_THREADS", threads);
            setup.threaded = threaded;
            for (int repeat = 0; repeat < 10; ++repeat) {
                const Step step = trackStep(*periodic, *periodic, 60.0, 50.0, params, Point2(60.0, 50.0), setup);
                ASSERT_EQ(step.x, 55.0) << threads << " threads";
                ASSERT_EQ(step.y, 46.0) << threads << " threads";
            }
        }
}

// ---------------------------------------------------------------------------
// Flow-led search.

class ConstantFlow : public ForwardFlowField
{
public:
    ConstantFlow(float u, float v, bool valid) : u_(u), v_(v), valid_(valid) {}
    bool sampleForwardVector(float, float, float vector[2]) const override
    {
        vector[0] = u_;
        vector[1] = v_;
        return valid_;
    }

private:
    float u_, v_;
    bool valid_;
};

TEST(TrackFlow, FlowLeadsTheSearchAndMissingFlowIsLost)
{
    auto from = makeTexture(220, 180, 16);
    auto to = shifted(*from, 23, -9);
    Extents copy(220, 180);
    TrackingPyramid fromPyramid(*from, 7, copy, Extents(-40, 40, -40, 40), true, false, 0, 0.65);
    Extents copyTo(220, 180);
    TrackingPyramid toPyramid(*to, 7, copyTo, Extents(-40, 40, -40, 40), true, false, 0, 0.65);
    const ConstantFlow close(21.6f, -7.7f, true), none(0.0f, 0.0f, false), away(-150.0f, 0.0f, true);
    struct Case
    {
        const ForwardFlowField* flow;
        bool ignoreFailure;
        int want;
        double x, y;
    };
    const Case cases[] = {
        {&close, false, TrackingPoint::TRACKED, 123.0, 81.0},
        {&none, false, TrackingPoint::LOST, 100.0, 90.0},
        {&none, true, TrackingPoint::LOST, 100.0, 90.0},
        {nullptr, true, TrackingPoint::LOST, 100.0, 90.0},
        {&away, true, TrackingPoint::LOST, -50.0, 90.0},
    };
    for (const Case& c : cases) {
        TrackingPoint point(fromPyramid, 100.0f, 90.0f, FloatRectangle(-10, 10, -10, 10), -1);
        std::vector<Raster*> references, gradients;
        point.grabReferenceWindows(fromPyramid, references);
        EXPECT_EQ(TrackingPoint::trackFlow(point, c.flow, fromPyramid, toPyramid, references, gradients,
                                           TrackingParams(), Point2(100, 90), 5, c.ignoreFailure, false, true),
                  c.want);
        EXPECT_NEAR(point.x_, c.x, 0.05);
        EXPECT_NEAR(point.y_, c.y, 0.05);
        deleteAll(references);
    }

    // No reference to search with: reported, and the flow does not move it.
    TrackingPoint point(fromPyramid, 100.0f, 90.0f, FloatRectangle(-10, 10, -10, 10), -1);
    std::vector<Raster*> noWindows;
    AssertionCapture capture;
    EXPECT_EQ(TrackingPoint::trackFlow(point, &close, fromPyramid, toPyramid, noWindows, noWindows, TrackingParams(),
                                       Point2(100, 90), 5, true, false, true),
              TrackingPoint::FAILED);
    EXPECT_GT(capture.reports(), 0);
    EXPECT_EQ(point.x_, 100.0f);
}

// ---------------------------------------------------------------------------
// Frame pairs with known motion made by OpenCV, and its pyramidal
// Lucas-Kanade on the same points as a peer.

struct MotionCase
{
    double dx, dy, angle, scale;
    std::vector<Point2> truth, lk;
    std::vector<int32_t> lkStatus;
    std::unique_ptr<Picture> frame;
};

struct MotionSet
{
    int width = 0, height = 0;
    std::unique_ptr<Picture> base;
    std::vector<Point2> points;
    std::vector<MotionCase> cases;
};

std::unique_ptr<Picture> readFrame(const std::string& path, int w, int h)
{
    std::ifstream file(path, std::ios::binary);
    auto raster = std::make_unique<Picture>("frame", w, h, true);
    file.read(reinterpret_cast<char*>(raster->data()), std::streamsize(w) * h * 4);
    EXPECT_TRUE(file.good()) << path;
    return raster;
}

const MotionSet& motionSet()
{
    static const MotionSet set = [] {
        MotionSet s;
        const QString python = ReferencePython::find("numpy, cv2");
        if (python.isEmpty())
            return s;
        char pattern[] = "/tmp/kv-motion-XXXXXX";
        if (!mkdtemp(pattern))
            return s;
        const std::string dir = pattern;
        const char* data = std::getenv("KV_TEST_DATA_DIR");
        const ReferencePython::Result run = ReferencePython::run(
            python,
            {QString::fromStdString(std::string(data ? data : ".") + "/motion_sequences.py"), QString::fromStdString(dir)},
            300000);
        if (!run.succeeded()) {
            ADD_FAILURE() << run.err;
            std::filesystem::remove_all(dir);
            return s;
        }
        std::ifstream file(dir + "/cases.bin", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        size_t at = 0;
        auto get = [&](auto& value) {
            if (at + sizeof(value) <= bytes.size())
                std::memcpy(&value, bytes.data() + at, sizeof(value));
            at += sizeof(value);
        };
        int32_t w = 0, h = 0, cases = 0, points = 0;
        get(w);
        get(h);
        get(cases);
        get(points);
        if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || cases < 0 || cases > 64 || points < 0 || points > 4096)
            return s;
        s.width = w;
        s.height = h;
        s.base = readFrame(dir + "/base.rgba", w, h);
        s.points.resize(size_t(points));
        for (Point2& p : s.points) {
            get(p.x);
            get(p.y);
        }
        for (int k = 0; k < cases; ++k) {
            MotionCase c;
            get(c.dx);
            get(c.dy);
            get(c.angle);
            get(c.scale);
            c.truth.resize(size_t(points));
            c.lk.resize(size_t(points));
            c.lkStatus.resize(size_t(points));
            for (Point2& p : c.truth) {
                get(p.x);
                get(p.y);
            }
            for (Point2& p : c.lk) {
                get(p.x);
                get(p.y);
            }
            for (int32_t& v : c.lkStatus)
                get(v);
            c.frame = readFrame(dir + "/case" + std::to_string(k) + ".rgba", w, h);
            s.cases.push_back(std::move(c));
        }
        EXPECT_EQ(at, bytes.size());
        std::filesystem::remove_all(dir);
        return s;
    }();
    return set;
}

double distance(double x0, double y0, const Point2& p)
{
    return std::hypot(x0 - p.x, y0 - p.y);
}

TEST(TrackSearchMotion, SubPixelShiftsAgainstTruthAndLucasKanade)
{
    const MotionSet& set = motionSet();
    ASSERT_FALSE(set.cases.empty()) << "python3 with numpy and cv2 is needed (scripts/install-deps.sh)";
    for (const MotionCase& c : set.cases) {
        if (c.angle != 0.0 || c.scale != 1.0)
            continue;
        double ours = 0.0, peer = 0.0, worst = 0.0;
        int counted = 0;
        for (size_t i = 0; i < set.points.size(); ++i) {
            const Point2& p = set.points[i];
            const Step step = trackStep(*set.base, *c.frame, p.x, p.y, TrackingParams(), p);
            ASSERT_EQ(step.status, TrackingPoint::TRACKED) << "shift " << c.dx << ", " << c.dy << " point " << i;
            const double error = distance(step.x, step.y, c.truth[i]);
            worst = std::max(worst, error);
            ours += error;
            if (c.lkStatus[i]) {
                peer += distance(c.lk[i].x, c.lk[i].y, c.truth[i]);
                ++counted;
                EXPECT_LT(distance(step.x, step.y, c.lk[i]), 0.25) << "point " << i;
            }
        }
        ours /= double(set.points.size());
        peer /= std::max(counted, 1);
        EXPECT_LT(worst, 0.15) << "shift " << c.dx << ", " << c.dy;
        EXPECT_LT(ours, 0.1) << "shift " << c.dx << ", " << c.dy;
        EXPECT_GE(counted, int(set.points.size()) - 2);
        // Sub-pixel steps end at 1/32 pixel, which bounds how close to
        // Lucas-Kanade's continuous estimate the mean can come.
        EXPECT_LT(ours, 1.5 * peer + 0.02) << "ours " << ours << " LK " << peer;
    }
}

TEST(TrackSearchMotion, ShapeRefinementFollowsRotationAndScale)
{
    const MotionSet& set = motionSet();
    ASSERT_FALSE(set.cases.empty()) << "python3 with numpy and cv2 is needed (scripts/install-deps.sh)";
    for (const MotionCase& c : set.cases) {
        if (c.angle == 0.0 && c.scale == 1.0)
            continue;
        const double radians = c.angle * M_PI / 180.0;
        // OpenCV's matrix: x' = s (cos a x + sin a y), y' = s (-sin a x + cos a y).
        const double want[4] = {c.scale * std::cos(radians), c.scale * std::sin(radians),
                                -c.scale * std::sin(radians), c.scale * std::cos(radians)};
        TrackingParams shape;
        shape.deform = (c.angle != 0.0 ? 1 : 0) | (c.scale != 1.0 ? 2 : 0);
        double ours = 0.0, peer = 0.0, translationOnly = 0.0;
        for (size_t i = 0; i < set.points.size(); ++i) {
            const Point2& p = set.points[i];
            const Step step = trackStep(*set.base, *c.frame, p.x, p.y, shape, p);
            const Step plain = trackStep(*set.base, *c.frame, p.x, p.y, TrackingParams(), p,
                                         StepSetup{.ignoreFailure = true});
            EXPECT_EQ(step.status, TrackingPoint::TRACKED) << "case " << c.angle << " " << c.scale << " point " << i;
            EXPECT_GT(step.score, plain.score) << "point " << i;
            const double got[4] = {step.transform(0, 0), step.transform(0, 1), step.transform(1, 0),
                                   step.transform(1, 1)};
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(got[k], want[k], 0.025) << "case " << c.angle << " " << c.scale << " point " << i
                                                   << " element " << k;
            ours += distance(step.x, step.y, c.truth[i]);
            translationOnly += distance(plain.x, plain.y, c.truth[i]);
            peer += distance(c.lk[i].x, c.lk[i].y, c.truth[i]);
        }
        const double n = double(set.points.size());
        EXPECT_LT(ours / n, 0.1) << "case " << c.angle << " " << c.scale;
        // Both translation-only trackers drift off the centre of a turned or
        // scaled pattern; following the shape keeps to it.
        EXPECT_LT(ours, 0.5 * peer) << "case " << c.angle << " " << c.scale;
        EXPECT_LT(ours, 0.5 * translationOnly) << "case " << c.angle << " " << c.scale;
    }
}

// The to frame holds the pattern twice: first in row order a decoy under
// fine noise, which coarse levels cannot tell from the pattern, then the
// pattern itself, lightly shaded. Without the level mode the coarsest level
// settles on the decoy and the finer ones only look +-1 pixel around it;
// with it, the coarse levels see two peaks, keep the position and leave the
// choice to a level fine enough to make it.
TEST(TrackSearch, LevelModeResearchesBelowAnAmbiguousCoarseLevel)
{
    const int w = 400, h = 300;
    auto pattern = makeTexture(41, 41, 21);
    auto from = std::make_unique<Picture>("from", w, h, true);
    auto to = std::make_unique<Picture>("to", w, h, true);
    std::mt19937 random(22);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t v = uint8_t(120 + random() % 9);
            *from->pixel(x, y) = PixelRGBA8{v, v, v, 255};
            *to->pixel(x, y) = PixelRGBA8{v, v, v, 255};
        }
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x) {
            const PixelRGBA8 p = *pattern->pixel(x, y);
            *from->pixel(180 + x, 130 + y) = p;
            const double n = (int(random() % 201) - 100) * 0.6;
            *to->pixel(140 + x, 100 + y) = PixelRGBA8{clampByte(p.r + n), clampByte(p.g + n), clampByte(p.b + n), 255};
            const double s = 8.0 * (x + y) / 80.0;
            *to->pixel(215 + x, 155 + y) = PixelRGBA8{clampByte(p.r + s), clampByte(p.g - s), clampByte(p.b + s), 255};
        }
    StepSetup setup;
    setup.pattern = 20.0f;
    setup.search = 60.0f;
    setup.ignoreFailure = true;
    TrackingParams params;
    const Step plain = trackStep(*from, *to, 200.0, 150.0, params, Point2(200.0, 150.0), setup);
    EXPECT_NEAR(plain.x, 160.0, 1.0);
    EXPECT_NEAR(plain.y, 120.0, 1.0);
    params.mode = 1;
    const Step levelMode = trackStep(*from, *to, 200.0, 150.0, params, Point2(200.0, 150.0), setup);
    EXPECT_NEAR(levelMode.x, 235.0, 0.1);
    EXPECT_NEAR(levelMode.y, 175.0, 0.1);
    EXPECT_GT(levelMode.score, plain.score + 0.05f);
}

} // namespace
