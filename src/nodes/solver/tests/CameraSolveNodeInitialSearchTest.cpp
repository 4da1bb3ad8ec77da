#include "nodes/solver/CameraSolveNode.h"

#include "InitialSceneFixture.h"
#include "InitialSearchRecord.h"
#include "geometry/EulerAngles.h"
#include "geometry/MatrixUtils.h"
#include "nodes/solver/TrackerConstraint.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "support/SyntheticScene.h"
#include "testsupport/AssertionCapture.h"
#include "utils/QkvProgressEvent.h"
#include "utils/QkvSolverLogEvent.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QRegularExpression>

#include <algorithm>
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

SearchResult runSearch(const InitialScene& s, int threads)
{
    InitialSearchRecord record;
    record.fill(s, 1400.0);
    record.params.focalSlices_ = 8;
    record.params.minFocal_ = 1000.0;
    record.params.maxFocal_ = 1800.0;
    EXPECT_TRUE(CameraSolveNode::runInitialSolveSearch(record.params, threads));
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
    const SearchResult one = runSearch(s, 1);
    ASSERT_GE(one.error, 0.0);
    EXPECT_EQ(one.slice, 3);
    EXPECT_LT(one.error, 0.05);
    EXPECT_NEAR(one.focals[0], s.focal, 2.0);
    const int last = s.frameCount() - 1;
    EXPECT_LT(vec3Length(vec3Sub(one.positions[0], s.positions[0])), 1e-6);
    const double c = vec3Dot(vec3Normalised(vec3Sub(one.positions[size_t(last)], one.positions[0])),
                             vec3Normalised(s.positions[size_t(last)]));
    EXPECT_GT(c, std::cos(1.0 * kDegreesToRadians));

    const SearchResult many = runSearch(s, 16);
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

// A pass whose first camera-phase solve cannot run (fewer residuals than
// unknowns) still measures the error of its start state, which becomes the
// slice's best.
TEST(InitialSearch, FailedCameraPhaseKeepsStartStateError)
{
    InitialScene s = makeInitialScene(3, 2, 1350.0, 71);
    InitialSearchRecord record;
    record.fill(s, 1400.0);
    record.params.passes_ = 1;
    record.params.focalSlices_ = 1;
    record.params.minFocal_ = 1000.0;
    record.params.maxFocal_ = 1800.0;
    ASSERT_TRUE(CameraSolveNode::runInitialSolveSearch(record.params));

    const std::vector<double> focals(3, 1400.0);
    const double expected = CameraSolveNode::initialPassError(record.params, record.startPositions,
                                                              record.startRotations, focals, record.startInverse,
                                                              record.params.interocular_,
                                                              record.params.convergence_);
    EXPECT_GT(expected, 1.0);
    EXPECT_DOUBLE_EQ(record.bestError, expected);
    EXPECT_EQ(record.sharedPositions, record.startPositions);
}

// Trackers held by a plane constraint stay on one plane through the search,
// which still finds the focal slice.
TEST(InitialSearch, ConstrainedTrackersStayOnTheirPlane)
{
    InitialScene s = searchScene();
    for (int i = 0; i < 6; ++i)
    {
        const double u = -1.5 + 0.6 * i;
        const double v = 0.1 * i * i - 0.6;
        s.setPoint(i, Vector3(u, v, 10.0 + 0.2 * u + 0.1 * v));
    }
    TrackerConstraint plane;
    plane.type_ = TrackerConstraint::PLANE;
    std::vector<int> constraintIndex(size_t(s.trackerCount()), -1);
    for (int i = 0; i < 6; ++i)
        constraintIndex[size_t(i)] = 0;

    InitialSearchRecord record;
    record.fill(s, 1400.0);
    record.params.focalSlices_ = 8;
    record.params.minFocal_ = 1000.0;
    record.params.maxFocal_ = 1800.0;
    record.params.activeConstraints_ = {&plane};
    record.params.constraintIndex_ = constraintIndex.data();
    ASSERT_TRUE(CameraSolveNode::runInitialSolveSearch(record.params, 4));
    EXPECT_EQ(record.bestSlice, 3);
    EXPECT_LT(record.bestError, 0.05);
    // The caller's constraint is only read.
    EXPECT_FALSE(plane.targetPlane_.isSet());

    // The six points along frame 0's rays at their solved depths.
    std::vector<Vector3> points;
    const double f = record.sharedFocals[0];
    const Point2 c = s.camera->getImageCentre();
    for (int i = 0; i < 6; ++i)
    {
        const Point2& p = s.first[size_t(i)];
        const Vector3 ray = vec3Normalised(Vector3((p.x - c.x) / f, (p.y - c.y) / f, 1.0));
        points.push_back(vec3Scale(ray, 1.0 / record.sharedInverse[size_t(i)]));
    }
    const Vector3 normal =
        vec3Normalised(vec3Cross(vec3Sub(points[1], points[0]), vec3Sub(points[2], points[0])));
    for (int i = 3; i < 6; ++i)
        EXPECT_LT(std::abs(vec3Dot(vec3Sub(points[size_t(i)], points[0]), normal)), 1e-3 * vec3Length(points[0]))
            << "tracker " << i;
}

// A linked stereo pair: the pre-solve finds the interocular distance from
// the second camera's view, with the scale set by one tracker's depth.
TEST(InitialSearch, StereoPreSolveFindsInterocular)
{
    InitialScene s = searchScene();
    s.camera->setFocalStatus(Camera::KNOWN);
    const double interocular = 0.065;
    const double convergence = 8.0;
    const double theta = std::atan2(interocular * 0.5, convergence) * kRadiansToDegrees;
    const Quaternion rb = quaternionFromEulerDegrees(Vector3(0.0, -theta, 0.0), 0);
    const int F = s.frameCount();
    std::vector<Point2> second;
    std::vector<unsigned char> secondValid;
    for (int i = 0; i < s.trackerCount(); ++i)
        for (int k = 0; k < F; ++k)
        {
            const Vector3 position = vec3Add(
                s.positions[size_t(k)],
                mat3MulVec3(mat3MulVec3(Vector3(interocular, 0.0, 0.0), mat3FromQuaternion(rb)),
                            mat3FromQuaternion(s.rotations[size_t(k)])));
            const Quaternion rotation = quatMul(s.rotations[size_t(k)], quatMul(rb, rb));
            second.push_back(s.project(s.points[size_t(i)], position, rotation, s.focal));
            secondValid.push_back(1);
        }
    // The fixed tracker's depth is known; the rest are guesses.
    s.inverseDepth[0] = 1.0 / vec3Length(s.points[0]);

    InitialSearchRecord record;
    record.fill(s, s.focal);
    record.params.focalSlices_ = 1;
    record.params.minFocal_ = s.focal;
    record.params.maxFocal_ = s.focal;
    record.params.passes_ = 1;
    record.params.stereo_ = true;
    record.params.secondValid_ = secondValid.data();
    record.params.secondPositions_ = second.data();
    record.params.interocular_ = 0.05;
    record.params.convergence_ = convergence;
    record.params.interocularState_ = 1;
    record.params.convergenceState_ = 1;
    record.params.minInterocular_ = 0.02;
    record.params.maxInterocular_ = 0.1;
    ASSERT_TRUE(CameraSolveNode::runInitialSolveSearch(record.params));
    EXPECT_NEAR(record.bestInterocular, interocular, 1e-4);
    EXPECT_EQ(record.bestConvergence, convergence);
    EXPECT_LT(record.bestError, 0.05);
    for (int k = 1; k < F; ++k)
        EXPECT_LT(vec3Length(vec3Sub(record.sharedPositions[size_t(k)], s.positions[size_t(k)])), 1e-3)
            << "frame " << k;
}

namespace
{

// Collects what the search posts to the GUI thread.
class Receiver : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QkvSolverLogEvent::kType)
            lines.push_back(static_cast<QkvSolverLogEvent*>(e)->text());
        else if (e->type() == QkvProgressEvent::kType)
            progress.push_back(static_cast<QkvProgressEvent*>(e)->value());
        else
            return QObject::event(e);
        return true;
    }
    std::vector<QString> lines;
    std::vector<int> progress;
};

} // namespace

// Every finished slice advances the progress; every improvement of the
// merged best writes a solver-log line, the last one with the final error.
TEST(InitialSearch, PostsProgressAndSolverLog)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const InitialScene s = searchScene();
    InitialSearchRecord record;
    record.fill(s, 1400.0);
    record.params.focalSlices_ = 8;
    record.params.minFocal_ = 1000.0;
    record.params.maxFocal_ = 1800.0;
    Receiver receiver;
    record.params.logReceiver_ = &receiver;
    record.params.progressReceiver_ = &receiver;
    record.params.progressMinimum_ = 0;
    record.params.progressMaximum_ = 100;
    ASSERT_TRUE(CameraSolveNode::runInitialSolveSearch(record.params, 3));
    QCoreApplication::sendPostedEvents();

    ASSERT_EQ(receiver.progress.size(), 8u);
    std::vector<int> values = receiver.progress;
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<int>{12, 25, 37, 50, 62, 75, 87, 100}));

    ASSERT_FALSE(receiver.lines.empty());
    const QRegularExpression form(R"(^FOV: \d+\.\d\d x \d+\.\d\d \(focal= \d+\.\d\d \S+\) Error= \S+$)");
    for (const QString& line : receiver.lines)
        EXPECT_TRUE(form.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(receiver.lines.back().endsWith(QString("Error= %1").arg(record.bestError, 0, 'g', 6)))
        << receiver.lines.back().toStdString();
}

// A tracked shot (the shared synthetic scene: an arc around the points,
// 0.3 pixels of noise): the search over the trackers' data at three frames
// finds the focal slice, and the depths it solves give the true points up to
// a similarity.
TEST(InitialSearch, TrackedShotWithNoise)
{
    SyntheticScene::Options o;
    o.seed = 5;
    o.frames = 21;
    o.points = 60;
    o.focalPixels = 1450.0;
    o.focalStatus = Camera::INITIALIZED;
    o.path = SyntheticScene::SMOOTH;
    o.noise = 0.3;
    SyntheticScene scene(o);
    Camera* camera = scene.node().getCamera(0);
    ASSERT_NE(camera, nullptr);
    camera->setMinFocalLength(1000.0f, Camera::FOCAL_PIXELS);
    camera->setMaxFocalLength(1800.0f, Camera::FOCAL_PIXELS);
    camera->translationConstraint_ = 3;
    camera->rotationConstraint_ = 1;

    // The arrays of the search from the trackers' data, as the initial
    // motion solve gathers them.
    InitialScene s;
    s.frames = {0, 10, 20};
    const int F = 3;
    s.frameCams.assign(F, camera);
    s.lenses.assign(F, nullptr);
    for (int frame : s.frames)
    {
        s.positions.push_back(scene.truePosition(frame));
        s.rotations.push_back(scene.trueRotation(frame));
    }
    std::vector<Vector3> truth;
    for (size_t i = 0; i < scene.node().getTrackers().size(); ++i)
    {
        const UserTrackData* data = scene.node().getTrackers()[i]->getTrackData(camera->linkedId_);
        if (!data || !data->isValidFrame(0) || !data->isValidFrame(10) || !data->isValidFrame(20))
            continue;
        truth.push_back(scene.points()[i]);
        s.points.push_back(scene.points()[i]);
        s.used.push_back(1);
        s.hard.push_back(0);
        s.guessed.push_back(1);
        s.weight.push_back(1.0);
        s.centre.push_back(-1.0);
        s.half.push_back(-1.0);
        s.inverseDepth.push_back(0.1);
        s.first.push_back(data->getPosition(0));
        for (int frame : s.frames)
        {
            s.measured.push_back(data->getPosition(frame));
            s.valid.push_back(1);
        }
    }
    ASSERT_GE(s.trackerCount(), 20);

    // Every frame starts at the true pose of frame 0.
    InitialSearchRecord record;
    record.fill(s, 1400.0);
    record.params.camera_ = camera;
    record.params.focalSlices_ = 8;
    record.params.minFocal_ = 1000.0;
    record.params.maxFocal_ = 1800.0;
    ASSERT_TRUE(CameraSolveNode::runInitialSolveSearch(record.params));
    EXPECT_EQ(record.bestSlice, 4) << "focal " << record.sharedFocals[0];
    EXPECT_NEAR(record.sharedFocals[0], 1450.0, 20.0);
    EXPECT_LT(record.bestError, 0.6);

    // Points along frame 0's rays at the solved depths, against the truth.
    std::vector<Vector3> solved;
    for (int i = 0; i < s.trackerCount(); ++i)
    {
        Vector3 X;
        imagePointAtInverseDepth(X, s.first[size_t(i)], record.sharedPositions[0], record.sharedRotations[0],
                                 focalToVariable(record.sharedFocals[0]), record.sharedInverse[size_t(i)], -1.0, -1.0,
                                 1.0, camera->getImageCentre());
        solved.push_back(X);
    }
    const double rms = SyntheticScene::alignedRmsError(solved, truth);
    ASSERT_GE(rms, 0.0);
    EXPECT_LT(rms, 0.1);
}

// Every combination of the camera's settings packs its unknowns the way its
// objectives unpack them (no check fires), and a noise-free shot that the
// settings can describe is solved.
TEST(InitialSearch, CameraSettingsPackConsistently)
{
    struct Case
    {
        const char* name;
        int translation, rotation;
        bool lockRoll;
        int focalType, focalStatus;
        bool constInitialFocal;
        bool helper;
        bool depthsSolvable;
        int passes;
        double maxError; // < 0: only finite
    } cases[] = {
        {"normal", 3, 1, false, Camera::CONSTANT, Camera::INITIALIZED, false, false, true, 2, 0.05},
        {"linear, lock roll", 4, 1, true, Camera::CONSTANT, Camera::INITIALIZED, false, false, true, 2, -1.0},
        {"variable focal", 3, 1, false, Camera::VARIABLE, Camera::INITIALIZED, false, false, true, 2, 0.05},
        {"constant initial focal", 3, 1, false, Camera::VARIABLE, Camera::INITIALIZED, true, false, true, 2, 0.05},
        {"known focal", 3, 1, false, Camera::CONSTANT, Camera::KNOWN, false, false, true, 2, 0.05},
        {"helper", 3, 1, false, Camera::CONSTANT, Camera::INITIALIZED, false, true, true, 1, -1.0},
        {"small", 2, 1, false, Camera::CONSTANT, Camera::INITIALIZED, false, false, false, 1, -1.0},
        {"no translation", 0, 1, false, Camera::CONSTANT, Camera::INITIALIZED, false, false, false, 1, -1.0},
        {"no rotation", 3, 0, false, Camera::CONSTANT, Camera::INITIALIZED, false, false, true, 1, -1.0},
    };
    for (const Case& c : cases)
    {
        InitialScene s = searchScene();
        Camera* camera = s.camera.get();
        camera->translationConstraint_ = c.translation;
        camera->rotationConstraint_ = c.rotation;
        camera->lockRoll_ = c.lockRoll;
        camera->setFocalType(c.focalType);
        camera->setFocalStatus(c.focalStatus);
        camera->setMinFocalLength(1000.0f, Camera::FOCAL_PIXELS);
        camera->setMaxFocalLength(1800.0f, Camera::FOCAL_PIXELS);
        Camera helper;
        helper.extents_ = camera->extents_;
        helper.setFocalStatus(Camera::UNKNOWN);
        if (c.helper)
        {
            s.frameCams[2] = &helper;
            const int F = s.frameCount();
            for (int i = 0; i < s.trackerCount(); ++i)
                s.measured[size_t(i) * size_t(F) + 2] =
                    s.project(s.points[size_t(i)], s.positions[2], s.rotations[2], 1100.0);
        }

        InitialSearchRecord record;
        record.fill(s, 1400.0);
        if (c.helper)
        {
            record.params.frameFocals_[2] = 1100.0;
            record.params.secondFrameIdx_ = 1;
        }
        const bool known = c.focalStatus == Camera::KNOWN;
        record.params.focalSlices_ = known ? 1 : 8;
        record.params.minFocal_ = known ? s.focal : 1000.0;
        record.params.maxFocal_ = known ? s.focal : 1800.0;
        record.params.constInitialFocal_ = c.constInitialFocal;
        record.params.depthsSolvable_ = c.depthsSolvable;
        record.params.passes_ = c.passes;
        if (c.focalType == Camera::VARIABLE)
            camera->setFocalLength(s.frames[0], float(s.focal), Camera::FOCAL_PIXELS, 4);

        AssertionCapture capture;
        ASSERT_TRUE(CameraSolveNode::runInitialSolveSearch(record.params)) << c.name;
        EXPECT_EQ(capture.reports(), 0) << c.name << ": " << capture.text();
        EXPECT_TRUE(std::isfinite(record.bestError)) << c.name;
        if (c.maxError >= 0.0) {
            EXPECT_LT(record.bestError, c.maxError) << c.name;
        }
        for (double f : record.sharedFocals)
            EXPECT_TRUE(std::isfinite(f) && f > 0.0) << c.name;
    }
}
