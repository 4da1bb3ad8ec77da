#include "nodes/solver/CameraSolveNode.h"

#include "InitialSceneFixture.h"
#include "InitialSearchRecord.h"
#include "geometry/MatrixUtils.h"
#include "testsupport/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

struct SearchResult
{
    double error = -1.0;
    int slice = -1;
    std::vector<Vector3> positions;
    std::vector<Quaternion> rotations;
    std::vector<double> focals;
    std::vector<double> inverse;
};

// A scene of three frames of a moving camera whose focal length (1350
// pixels) lies in slice 3 of eight over [1000, 1800]; every depth starts as
// a guess of 10.
InitialScene searchScene()
{
    InitialScene s = makeInitialScene(3, 40, 1350.0, 61);
    s.camera->setMinFocalLength(1000.0f, Camera::FOCAL_PIXELS);
    s.camera->setMaxFocalLength(1800.0f, Camera::FOCAL_PIXELS);
    for (size_t i = 0; i < s.points.size(); ++i)
    {
        s.guessed[i] = 1;
        s.inverseDepth[i] = 0.1;
    }
    return s;
}

SearchResult runSearch(const InitialScene& s, const char* threads)
{
    ScopedEnv env("MULTI_THREADER_NUM_THREADS", threads);
    InitialSearchRecord record;
    record.fill(s, 1400.0);
    record.params.focalSlices_ = 8;
    record.params.minFocal_ = 1000.0;
    record.params.maxFocal_ = 1800.0;
    EXPECT_TRUE(CameraSolveNode::runInitialSolveSearch(record.params));
    SearchResult r;
    r.error = record.bestError;
    r.slice = record.bestSlice;
    r.positions = record.sharedPositions;
    r.rotations = record.sharedRotations;
    r.focals = record.sharedFocals;
    r.inverse = record.sharedInverse;
    return r;
}

} // namespace

// Slice 3 of eight over [1000, 1800] clamps its focal unknowns to
// [1300, 1400] and starts at 1350; one slice is the whole range.
TEST(InitialSearch, SliceFocalWindow)
{
    const InitialScene s = makeInitialScene(2, 4, 1350.0, 1);
    InitialSearchRecord record;
    record.fill(s, 1400.0);
    record.params.minFocal_ = 1000.0;
    record.params.maxFocal_ = 1800.0;
    struct Case
    {
        int slices, slice;
        double lo, hi, start;
    } cases[] = {{8, 3, 1300.0, 1400.0, 1350.0}, {8, 0, 1000.0, 1100.0, 1050.0}, {1, 0, 1000.0, 1800.0, 1400.0}};
    for (const Case& c : cases)
    {
        record.params.focalSlices_ = c.slices;
        double lo = 0.0, hi = 0.0, start = 0.0, windowMin = 0.0, windowMax = 0.0;
        CameraSolveNode::initialSliceFocalWindow(record.params, c.slice, lo, hi, start, windowMin, windowMax);
        EXPECT_DOUBLE_EQ(lo, c.lo);
        EXPECT_DOUBLE_EQ(hi, c.hi);
        EXPECT_DOUBLE_EQ(start, c.start);
        EXPECT_DOUBLE_EQ(windowMin, c.lo);
        EXPECT_DOUBLE_EQ(windowMax, c.hi);
    }
}

// The search finds the slice of the true focal length and the true motion
// up to scale, and gives the same result on one thread and on sixteen.
TEST(InitialSearch, FindsTrueFocalSliceOnAnyThreadCount)
{
    const InitialScene s = searchScene();
    const SearchResult one = runSearch(s, "1");
    ASSERT_GE(one.error, 0.0);
    EXPECT_EQ(one.slice, 3);
    EXPECT_LT(one.error, 0.05);
    EXPECT_NEAR(one.focals[0], s.focal, 2.0);
    const int last = s.frameCount() - 1;
    EXPECT_LT(vec3Length(vec3Sub(one.positions[0], s.positions[0])), 1e-6);
    const double c = vec3Dot(vec3Normalised(vec3Sub(one.positions[size_t(last)], one.positions[0])),
                             vec3Normalised(s.positions[size_t(last)]));
    EXPECT_GT(c, std::cos(1.0 * kDegreesToRadians));

    const SearchResult many = runSearch(s, "16");
    EXPECT_EQ(many.error, one.error);
    EXPECT_EQ(many.slice, one.slice);
    ASSERT_EQ(many.focals.size(), one.focals.size());
    EXPECT_EQ(0, std::memcmp(many.focals.data(), one.focals.data(), one.focals.size() * sizeof(double)));
    EXPECT_EQ(0, std::memcmp(many.inverse.data(), one.inverse.data(), one.inverse.size() * sizeof(double)));
    for (size_t k = 0; k < one.positions.size(); ++k)
    {
        EXPECT_EQ(many.positions[k], one.positions[k]);
        EXPECT_EQ(many.rotations[k], one.rotations[k]);
    }
}

// A worker that measured nothing leaves the shared result alone; equal
// errors go to the lower slice whatever order the workers finish in.
TEST(InitialSearch, FinishMergesBestWithLowerSliceOnTies)
{
    const InitialScene s = makeInitialScene(2, 4, 1350.0, 2);
    InitialSearchRecord record;
    record.fill(s, 1400.0);

    auto worker = [&](double error, int slice, double focal) {
        auto* w = static_cast<InitialSolveMTParams*>(record.params.clone());
        w->bestError_ = error;
        w->bestSlice_ = slice;
        w->bestFocals_.assign(2, focal);
        return w;
    };
    {
        auto* w = worker(-1.0, 0, 111.0);
        CameraSolveNode::initialSolveFinish(w);
        delete w;
    }
    EXPECT_EQ(record.bestError, -1.0);
    EXPECT_EQ(record.sharedFocals[0], 1400.0);

    struct Step
    {
        double error;
        int slice;
        double focal;
        double expectFocal;
    } steps[] = {{2.0, 5, 500.0, 500.0}, {2.0, 6, 600.0, 500.0}, {2.0, 2, 200.0, 200.0}, {3.0, 0, 1.0, 200.0},
                 {1.0, 7, 700.0, 700.0}};
    for (const Step& step : steps)
    {
        auto* w = worker(step.error, step.slice, step.focal);
        CameraSolveNode::initialSolveFinish(w);
        delete w;
        EXPECT_EQ(record.sharedFocals[0], step.expectFocal) << "slice " << step.slice;
    }
    EXPECT_EQ(record.bestError, 1.0);
    EXPECT_EQ(record.bestSlice, 7);
}
