#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/CameraSolveStructureData.h"
#include "nodes/solver/CameraSolveStructureSurveyData.h"
#include "support/ObservedPointScene.h"
#include "support/SyntheticScene.h"

#include "testsupport/AssertionCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace observed_scene;

namespace {

// A camera dollying sideways past the origin, keyed at frames 0..19.
std::unique_ptr<Camera> dollyCamera(int translationConstraint = 3)
{
    return makeCamera(
        frameRange(0, 19), [](int f) { return Vector3(-2.0 + 0.2 * f, 1.0, -10.0); }, Vector3(0, 0, 0),
        translationConstraint);
}

// A camera that only turns on the spot.
std::unique_ptr<Camera> nodalCamera(int translationConstraint)
{
    auto camera = std::make_unique<Camera>();
    camera->extents_ = IntRectangle(0, 1919, 0, 1079);
    setCameraClip(*camera, UniqueId::createRandom());
    camera->translationConstraint_ = translationConstraint;
    camera->setFocalLength(0, float(kFocal), Camera::FOCAL_PIXELS, 4);
    for (int f = 0; f < 10; ++f) {
        camera->setTranslation(f, Vector3(0, 1, -10), 4, true);
        camera->lookAt(f, Vector3(-1.0 + 0.2 * f, 0, 0), 0.0, 4, true);
    }
    return camera;
}

void expectNear(const Vector3& a, const Vector3& b, double tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The record of X seen at the camera's frames, its reference observation 0.
struct StructureRecord
{
    std::vector<double> uv;
    std::vector<double> P;
    std::vector<double> weight;
    CameraSolveStructureData data;
    CameraSolveStructureSurveyData survey;

    StructureRecord(const Camera& camera, const std::vector<int>& frames, const Vector3& X)
    {
        for (int f : frames) {
            const Point2 p = project(camera, f, X);
            uv.push_back(p.x);
            uv.push_back(p.y);
            const Matrix3x4 m = camera.getProjectionMatrix(f);
            P.insert(P.end(), m.m, m.m + 12);
            weight.push_back(1.0);
        }
        data.num_obs_ = int(frames.size());
        data.obs_uv_ = uv.data();
        data.obs_P_ = P.data();
        data.obs_weight_ = weight.data();
        data.ref_index_ = 0;
        data.ref_centre_ = camera.getTranslation(frames[0]);
        data.ref_Pinv_ = mat34Inverse(camera.getProjectionMatrix(frames[0]));
        survey.num_obs_ = data.num_obs_;
        survey.obs_uv_ = uv.data();
        survey.obs_P_ = P.data();
        survey.obs_weight_ = weight.data();
    }
};

double maxAbs(const std::vector<double>& r)
{
    double m = 0.0;
    for (double v : r)
        m = std::max(m, std::fabs(v));
    return m;
}

TEST(CameraSolveStructureTest, ObjectivesAreZeroAtTheTruth)
{
    const auto camera = dollyCamera();
    const std::vector<int> frames = frameRange(0, 19);
    const Vector3 X(0.7, -0.4, 1.5);
    StructureRecord record(*camera, frames, X);
    const int m = 2 * int(frames.size());

    // Along the reference ray at the true distance, with and without offsets.
    for (bool offsets : {false, true}) {
        record.data.solve_offsets_ = offsets;
        record.data.solve_depth_ = true;
        std::vector<double> x;
        if (offsets)
            x = {0.0, 0.0};
        x.push_back(1.0 / vec3Length(X - record.data.ref_centre_));
        int mm = m;
        int n = int(x.size());
        std::vector<double> r(m, 1.0);
        AssertionCapture checks;
        CameraSolveNode::structureObjectiveLM(&record.data, &mm, &n, x.data(), r.data(), nullptr);
        EXPECT_LT(maxAbs(r), 1e-6) << "offsets " << offsets;
        EXPECT_EQ(checks.reports(), 0);
    }

    // Inside the survey box, at the box's centre.
    record.survey.survey_pos_ = X;
    record.survey.survey_unc_ = 0.5;
    double x[3] = {0.0, 0.0, 0.0};
    int mm = m;
    int n = 3;
    std::vector<double> r(m, 1.0);
    CameraSolveNode::structureSurveyObjectiveLM(&record.survey, &mm, &n, x, r.data(), nullptr);
    EXPECT_LT(maxAbs(r), 1e-6);
}

TEST(CameraSolveStructureTest, ObjectivesReportMiscountedVariablesAndResiduals)
{
    const auto camera = dollyCamera();
    const std::vector<int> frames = frameRange(0, 3);
    StructureRecord record(*camera, frames, Vector3(0, 0, 1));
    record.data.solve_depth_ = true;
    std::vector<double> r(64, 0.0);
    double x[4] = {0.1, 0.1, 0.1, 0.1};

    struct Case
    {
        int m;
        int n;
        bool survey;
        const char* check;
    };
    const Case cases[] = {
        {8, 2, false, "idx == *n"},
        {10, 1, false, "fidx == *m"},
        {8, 2, true, "*n == 3"},
        {6, 3, true, "fidx == *m"},
    };
    for (const Case& c : cases) {
        AssertionCapture checks;
        int m = c.m;
        int n = c.n;
        if (c.survey) {
            record.survey.survey_unc_ = 1.0;
            CameraSolveNode::structureSurveyObjectiveLM(&record.survey, &m, &n, x, r.data(), nullptr);
        } else {
            CameraSolveNode::structureObjectiveLM(&record.data, &m, &n, x, r.data(), nullptr);
        }
        EXPECT_NE(checks.text().find(c.check), std::string::npos) << c.check;
    }
}

TEST(CameraSolveStructureTest, NoisyObservationsFromKnownCamerasLandNearTheTruth)
{
    CameraSolveNode node("solver");
    node.setInitialFrames(0, 19);
    const auto a = dollyCamera();
    const auto b = makeCamera(
        frameRange(0, 19), [](int f) { return Vector3(8.0, 2.0 - 0.1 * f, -6.0); }, Vector3(0, 0, 0));
    const std::vector<Camera*> cameras = {a.get(), b.get()};
    Noise noise(0.5);
    std::mt19937 engine(7);
    std::uniform_real_distribution<double> spread(-1.5, 1.5);

    double worst = 0.0;
    for (int i = 0; i < 25; ++i) {
        const Vector3 X(spread(engine), spread(engine), spread(engine));
        auto tracker = makeTracker(X, {a.get(), b.get()}, {frameRange(0, 19), frameRange(0, 19)}, noise);
        const double error = node.solveStructure(false, cameras, tracker.get(), 10.0, true, 2);
        ASSERT_GE(error, 0.0);
        EXPECT_TRUE(tracker->solved_);
        // The mean reprojection error of half-pixel noise.
        EXPECT_LT(error, 1.2);
        worst = std::max(worst, vec3Length(tracker->solvedPos_ - X));
    }
    // About 10 units away, 1500 pixel focal: a pixel is 7 mm there.
    EXPECT_LT(worst, 0.05);
}

TEST(CameraSolveStructureTest, ShotsOfEachPathSolveTheirPointsFromTheTrueCamera)
{
    for (SyntheticScene::Path path : {SyntheticScene::SMOOTH, SyntheticScene::LINEAR, SyntheticScene::PLANAR,
                                      SyntheticScene::ROTATION_ONLY}) {
        SyntheticScene::Options options;
        options.path = path;
        options.noise = 0.5;
        options.lifetime = 10;
        SyntheticScene scene(options);
        CameraSolveNode& node = scene.node();
        node.setInitialFrames(scene.firstFrame(), scene.lastFrame());
        std::unique_ptr<Camera> camera(scene.trueCamera().clone());
        camera->translationConstraint_ = path == SyntheticScene::ROTATION_ONLY ? 0 : 3;
        const std::vector<Camera*> cameras = {camera.get()};

        std::vector<double> relative;
        std::vector<double> errors;
        for (size_t i = 0; i < node.getTrackers().size(); ++i) {
            UserTrack* tracker = node.getTrackers()[i];
            const double error = node.solveStructure(false, cameras, tracker, 10.0, true, 2);
            if (error < 0.0)
                continue;
            errors.push_back(error);
            const Vector3& truth = scene.points()[i];
            const double depth = vec3Length(truth - scene.truePosition(scene.firstFrame()));
            relative.push_back(vec3Length(tracker->solvedPos_ - truth) / depth);
        }
        ASSERT_GT(errors.size(), 100u) << path;
        std::sort(errors.begin(), errors.end());
        std::sort(relative.begin(), relative.end());
        // Half-pixel noise: a mean error of about 0.6 pixels per tracker.
        EXPECT_LT(errors[errors.size() / 2], 0.8) << path;
        if (path != SyntheticScene::ROTATION_ONLY) {
            EXPECT_LT(relative[relative.size() / 2], 0.002) << path;
            EXPECT_LT(relative.back(), 0.02) << path;
        }
    }
}

TEST(CameraSolveStructureTest, SolvesFromOneMovingCameraAndRefinesBackToTheTruth)
{
    CameraSolveNode node("solver");
    node.setInitialFrames(5, 15);
    const auto camera = dollyCamera(4);
    const std::vector<Camera*> cameras = {camera.get()};
    const Vector3 X(0.3, 0.2, -0.5);
    Noise none(0.0);
    auto tracker = makeTracker(X, {camera.get()}, {frameRange(0, 19)}, none);

    const double error = node.solveStructure(false, cameras, tracker.get(), 10.0, true, 2);
    EXPECT_GE(error, 0.0);
    EXPECT_LT(error, 1e-3);
    expectNear(tracker->solvedPos_, X, 1e-4);

    // Moved a tenth further along the reference ray and slightly aside,
    // then refined with offsets and depth back onto the point.
    const Vector3 C = camera->getTranslation(5);
    tracker->solvedPos_ = C + (X - C) * 1.1 + Vector3(0.003, 0.0, 0.0);
    EXPECT_TRUE(CameraSolveNode::refineStructure(false, tracker.get(), cameras, -1, -1, 5, -1, -1, true, true,
                                                 false));
    expectNear(tracker->solvedPos_, X, 1e-3);
}

TEST(CameraSolveStructureTest, SurveyedTrackersStayWithinTheirUncertainty)
{
    const auto camera = dollyCamera();
    const std::vector<Camera*> cameras = {camera.get()};
    const Vector3 X(0.5, 0.5, 0.5);
    Noise none(0.0);
    struct Case
    {
        double uncertainty;
        Vector3 surveyOffset; // survey position - truth
    };
    const Case cases[] = {
        {0.5, Vector3(2.0, -2.0, 1.0)}, // the truth lies outside the box: held at its faces
        {0.5, Vector3(0.2, 0.1, -0.3)}, // the truth lies inside: reached
        {0.0, Vector3(0.2, 0.1, -0.3)}, // no uncertainty: not moved
    };
    for (const Case& c : cases) {
        auto tracker = makeTracker(X, {camera.get()}, {frameRange(0, 19)}, none);
        tracker->survey_ = true;
        tracker->surveyPos_ = X + c.surveyOffset;
        tracker->surveyUncertainty_ = c.uncertainty;
        tracker->solved_ = true;
        tracker->solvedPos_ = tracker->surveyPos_;
        EXPECT_TRUE(CameraSolveNode::refineStructure(false, tracker.get(), cameras, -1, -1, 0, -1, -1, true, true,
                                                     false));
        const Vector3 moved = tracker->solvedPos_ - tracker->surveyPos_;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_LE(std::fabs(moved[axis]), c.uncertainty) << c.uncertainty;
        if (c.uncertainty == 0.0) {
            EXPECT_EQ(tracker->solvedPos_, tracker->surveyPos_);
        } else if (std::fabs(c.surveyOffset.x) < c.uncertainty) {
            expectNear(tracker->solvedPos_, X, 1e-3);
        } else {
            // Pulled towards the truth, to the box's face.
            EXPECT_LT(vec3Length(tracker->solvedPos_ - X), vec3Length(c.surveyOffset));
        }
    }
}

TEST(CameraSolveStructureTest, HeldDepthKeepsTheDistanceAndSlidesLessThanTwoPixels)
{
    const auto camera = dollyCamera();
    const std::vector<Camera*> cameras = {camera.get()};
    const Vector3 X(0.2, 0.3, 0.4);
    Noise noise(0.3, 99);
    auto tracker = makeTracker(X, {camera.get()}, {frameRange(0, 19)}, noise);
    const Vector3 C = camera->getTranslation(0);
    const Vector3 start = X + Vector3(0.02, -0.01, 0.5);
    tracker->solved_ = true;
    tracker->solvedPos_ = start;

    EXPECT_TRUE(CameraSolveNode::refineStructure(false, tracker.get(), cameras, -1, -1, 0, -1, -1, true, true,
                                                 true));
    EXPECT_NEAR(vec3Length(tracker->solvedPos_ - C), vec3Length(start - C), 1e-9);
    // Within two pixels of the measured position in the reference image.
    const Point2 measured = tracker->getTrackData(cameraClip(*camera))->getPosition(0);
    const Point2 after = project(*camera, 0, tracker->solvedPos_);
    EXPECT_LE(std::fabs(after.x - measured.x), 2.0 + 1e-6);
    EXPECT_LE(std::fabs(after.y - measured.y), 2.0 + 1e-6);
    EXPECT_NE(tracker->solvedPos_, start);
}

TEST(CameraSolveStructureTest, DistancePriorAndNodeWindowHoldTheSolvedDistance)
{
    // The truth lies 15 units from the first camera; the window says less.
    const auto a = dollyCamera();
    const auto b = makeCamera(
        frameRange(0, 19), [](int f) { return Vector3(8.0, 2.0 - 0.1 * f, -6.0); }, Vector3(0, 0, 0));
    const std::vector<Camera*> cameras = {a.get(), b.get()};
    const Vector3 X = a->getTranslation(0) + vec3Normalised(Vector3(0.1, -0.05, 1.0)) * 15.0;
    Noise none(0.0);

    struct Case
    {
        double dist, unc;        // the tracker's prior
        double minimum, maximum; // the node's window
        int initialFrame;
        int referenceFrame;      // where the reference observation falls
        double low, high;        // where its distance must end
    };
    const Case cases[] = {
        {12.0, 0.5, -1, -1, 0, 0, 11.5, 12.5},  // the prior at the first initial frame
        {-1.0, -1.0, 5, 8, 0, 0, 5.0, 8.0},     // no prior: the node's window
        {12.0, 0.5, 5, 8, 3, 10, 5.0, 8.0},     // initial frame hidden: the middle frame, the node's window
        {-1.0, -1.0, -1, -1, 0, 0, 14.99, 15.01}, // nothing: the truth
    };
    for (const Case& c : cases) {
        CameraSolveNode node("solver");
        node.setInitialFrames(c.initialFrame, 19);
        node.setTrackerDistance(c.minimum, c.maximum);
        auto tracker = makeTracker(X, {a.get(), b.get()}, {frameRange(0, 19), frameRange(0, 19)}, none);
        // Seen by the first camera from frame 1 on when the reference is
        // to miss the initial frame.
        if (c.initialFrame == 3)
            tracker->getTrackData(cameraClip(*a))->hideFrames(3, 0);
        tracker->distance_ = c.dist;
        tracker->distanceUncertainty_ = c.unc;
        EXPECT_GE(node.solveStructure(false, cameras, tracker.get(), 10.0, false, 2), 0.0);
        const double d = vec3Length(tracker->solvedPos_ - a->getTranslation(c.referenceFrame));
        EXPECT_GE(d, c.low - 1e-6) << c.dist << " " << c.minimum;
        EXPECT_LE(d, c.high + 1e-6) << c.dist << " " << c.minimum;
    }
}

TEST(CameraSolveStructureTest, RobustFitsDiscountOutliersOfSoftTrackersOnly)
{
    CameraSolveNode node("solver");
    node.setInitialFrames(0, 19);
    const auto a = dollyCamera();
    const auto b = makeCamera(
        frameRange(0, 19), [](int f) { return Vector3(8.0, 2.0 - 0.1 * f, -6.0); }, Vector3(0, 0, 0));
    const std::vector<Camera*> cameras = {a.get(), b.get()};
    const Vector3 X(0.4, -0.3, 0.6);

    // The same noisy observations each time; three of the second camera's
    // are some 47 pixels off.
    auto solveWith = [&](bool robust, bool hard) {
        Noise noise(0.2, 5);
        auto tracker = makeTracker(X, {a.get(), b.get()}, {frameRange(0, 19), frameRange(0, 19)}, noise);
        UserTrackData* data = tracker->getTrackData(cameraClip(*b));
        for (int f : {4, 9, 14})
            data->setKey(f, UserTrackData::TRACKED, data->getPosition(f) + Point2(40.0, -25.0), 1.0f, Vector3());
        tracker->hard_ = hard;
        EXPECT_GE(node.solveStructure(robust, cameras, tracker.get(), 10.0, true, 2), 0.0);
        return vec3Length(tracker->solvedPos_ - X);
    };
    const double plain = solveWith(false, false);
    const double robust = solveWith(true, false);
    const double hard = solveWith(true, true);
    EXPECT_LT(robust, 0.5 * plain);
    // A hard tracker keeps the plain residual, robust or not.
    EXPECT_NEAR(hard, plain, 1e-9);
}

TEST(CameraSolveStructureTest, EdgeCases)
{
    CameraSolveNode node("solver");
    node.setInitialFrames(0, 9);
    const auto moving = dollyCamera();
    const auto still = nodalCamera(0);
    const auto spare = dollyCamera();
    const Vector3 X(0.1, 0.1, 0.1);
    Noise none(0.0);

    struct Case
    {
        const char* name;
        std::vector<Camera*> cameras;
        std::vector<const Camera*> seenBy;
        std::vector<std::vector<int>> frames;
        bool offsets;
        int minObservations;
        bool solves;
    };
    const Case cases[] = {
        {"seen in one frame", {moving.get()}, {moving.get()}, {{4}}, true, 2, false},
        {"no data for the cameras", {moving.get()}, {spare.get()}, {frameRange(0, 19)}, true, 2, false},
        {"fewer than the minimum", {moving.get()}, {moving.get()}, {frameRange(0, 4)}, true, 6, false},
        {"nodal camera, offsets on", {still.get()}, {still.get()}, {frameRange(0, 9)}, true, 2, true},
        {"nodal camera alone, offsets off", {still.get()}, {still.get()}, {frameRange(0, 9)}, false, 2, true},
        {"nodal camera among two, offsets off",
         {still.get(), spare.get()},
         {still.get()},
         {frameRange(0, 9)},
         false,
         2,
         false},
    };
    for (const Case& c : cases) {
        auto tracker = makeTracker(X, c.seenBy, c.frames, none);
        const double error = node.solveStructure(false, c.cameras, tracker.get(), 10.0, c.offsets, c.minObservations);
        EXPECT_EQ(error >= 0.0, c.solves) << c.name;
        EXPECT_EQ(tracker->solved_, c.solves) << c.name;
        if (!c.solves) {
            EXPECT_EQ(tracker->solvedPos_, Vector3()) << c.name;
        }
    }

    // Nodal camera: the distance stays the initial one and the point moves
    // by less than two pixels in the reference image.
    auto tracker = makeTracker(X, {still.get()}, {frameRange(0, 9)}, none);
    ASSERT_GE(node.solveStructure(false, {still.get()}, tracker.get(), 10.0, true, 2), 0.0);
    const Vector3 C = still->getTranslation(0);
    EXPECT_NEAR(vec3Length(tracker->solvedPos_ - C), 10.0, 1e-9);
    const Point2 seen = tracker->getTrackData(cameraClip(*still))->getPosition(0);
    const Point2 placed = project(*still, 0, tracker->solvedPos_);
    EXPECT_LT(std::hypot(placed.x - seen.x, placed.y - seen.y), 2.0 * std::sqrt(2.0));
}

TEST(CameraSolveStructureTest, KeysOnOneWholeFrameGiveOneObservation)
{
    // Keys at 3.0 and 3.3 both round to frame 3; with the key at 8 the
    // tracker has two observations, not three, so a minimum of three fails.
    CameraSolveNode node("solver");
    auto camera = dollyCamera();
    camera->transform_.removeKeysBetween(-1.0, 100.0, RigidTransform::ALL);
    for (double t : {3.0, 3.3, 8.0}) {
        camera->setTranslation(t, Vector3(t * 0.1, 1.0, -10.0), 4, true);
        camera->lookAt(t, Vector3(0, 0, 0), 0.0, 4, true);
    }
    Noise none(0.0);
    auto tracker = makeTracker(Vector3(0.2, 0.1, 0.0), {camera.get()}, {{3, 8}}, none);
    EXPECT_LT(node.solveStructure(false, {camera.get()}, tracker.get(), 10.0, true, 3), 0.0);
    EXPECT_GE(node.solveStructure(false, {camera.get()}, tracker.get(), 10.0, true, 2), 0.0);
}

TEST(CameraSolveStructureTest, SolveFromCameraUsesOnlyThatCamerasValidEntries)
{
    CameraSolveNode node("solver");
    node.setInitialFrames(2, 10);
    const auto a = dollyCamera();
    const auto b = makeCamera(
        frameRange(0, 19), [](int f) { return Vector3(8.0, 2.0 - 0.1 * f, -6.0); }, Vector3(0, 0, 0));
    const Vector3 X(-0.3, 0.4, 0.2);
    Noise none(0.0);
    auto tracker = makeTracker(X, {a.get()}, {frameRange(0, 19)}, none);
    const UserTrackData* data = tracker->getTrackData(cameraClip(*a));

    // Entries of b (whose frames the data would also accept) are ignored.
    std::vector<int> frames;
    std::vector<const Camera*> owners;
    for (int f = 0; f < 20; ++f) {
        frames.push_back(f);
        owners.push_back(f % 2 ? b.get() : a.get());
    }
    Vector3 point(9, 9, 9);
    EXPECT_TRUE(node.solveStructureFromCamera(a.get(), tracker.get(), data, int(frames.size()), frames.data(),
                                              owners.data(), 10.0, false, true, point));
    expectNear(point, X, 1e-4);
    EXPECT_FALSE(tracker->solved_);

    // One valid entry only: failure, point zero.
    const int one[2] = {4, 40};
    const Camera* oneOwners[2] = {a.get(), a.get()};
    EXPECT_FALSE(node.solveStructureFromCamera(a.get(), tracker.get(), data, 2, one, oneOwners, 10.0, false, true,
                                               point));
    EXPECT_EQ(point, Vector3());
    EXPECT_FALSE(node.solveStructureFromCamera(nullptr, tracker.get(), data, 20, frames.data(), owners.data(), 10.0,
                                               false, true, point));

    // Referenced at the first initial frame, the tracker's prior holds the
    // distance; referenced elsewhere (frame 3 is b's), it does not.
    tracker->distance_ = 8.0;
    tracker->distanceUncertainty_ = 0.5;
    const Vector3 C = a->getTranslation(2);
    ASSERT_TRUE(node.solveStructureFromCamera(a.get(), tracker.get(), data, int(frames.size()), frames.data(),
                                              owners.data(), 10.0, false, true, point));
    EXPECT_NEAR(vec3Length(point - C), 8.5, 1e-6);
    node.setInitialFrames(3, 10);
    ASSERT_TRUE(node.solveStructureFromCamera(a.get(), tracker.get(), data, int(frames.size()), frames.data(),
                                              owners.data(), 10.0, false, true, point));
    expectNear(point, X, 1e-4);
}

TEST(CameraSolveStructureTest, RefineLeavesUnrefinableTrackersAlone)
{
    const auto camera = dollyCamera();
    const std::vector<Camera*> cameras = {camera.get()};
    Noise none(0.0);
    const Vector3 X(0.1, 0.2, 0.3);
    const Vector3 off = X + Vector3(0.1, 0.1, 0.1);

    struct Case
    {
        const char* name;
        std::vector<int> frames;
        bool solved;
        bool offsets, depth, hold;
        bool result;
        bool moves;
        bool reports;
    };
    const Case cases[] = {
        {"nothing to refine", frameRange(0, 19), true, false, false, false, true, false, false},
        {"depth held, no offsets", frameRange(0, 19), true, false, true, true, true, false, false},
        {"seen in one frame", {7}, true, true, true, false, false, false, false},
        {"not solved", frameRange(0, 19), false, true, true, false, false, false, true},
        {"refined", frameRange(0, 19), true, true, true, false, true, true, false},
    };
    for (const Case& c : cases) {
        auto tracker = makeTracker(X, {camera.get()}, {c.frames}, none);
        tracker->solved_ = c.solved;
        tracker->solvedPos_ = off;
        AssertionCapture checks;
        EXPECT_EQ(CameraSolveNode::refineStructure(false, tracker.get(), cameras, -1, -1, 0, -1, -1, c.depth,
                                                   c.offsets, c.hold),
                  c.result)
            << c.name;
        EXPECT_EQ(tracker->solvedPos_ != off, c.moves) << c.name;
        EXPECT_EQ(tracker->solved_, c.solved) << c.name;
        EXPECT_EQ(checks.reports() > 0, c.reports) << c.name;
    }
}

} // namespace
