// Further cameras of a solved scene: a still and a moving second camera are
// placed close to their true poses and focal lengths, the feature depths of
// a tripod shot come out of a second view, helper stills hold their pose,
// and cameras that cannot be started are left alone.

#include "nodes/solver/CameraSolveNode.h"

#include "support/SyntheticScene.h"

#include "clips/RasterClip.h"
#include "geometry/Camera.h"
#include "geometry/EulerAngles.h"
#include "geometry/LensModel.h"
#include "geometry/MatrixUtils.h"
#include "nodes/camera/CameraRotation.h"
#include "nodes/solver/CameraSolveFunctions.h"
#include "nodes/solver/SecondaryFrameData.h"
#include "nodes/solver/SolveProgress.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "support/SyntheticStereoNode.h"
#include "utils/KvAssert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

double angleBetween(const Quaternion& a, const Quaternion& b)
{
    const Quaternion d = quatMul(quatInverse(a), b);
    const double s = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return 2.0 * std::atan2(s, std::fabs(d.w)) * 180.0 / kPi;
}

Point2 projectWith(const Camera& camera, int frame, const Vector3& x)
{
    const Vector3 h = mat34MulPoint(x, camera.getProjectionMatrix(frame));
    return {h.x / h.z, h.y / h.z};
}

bool inView(const Camera& camera, int frame, const Vector3& x)
{
    const Vector3 h = mat34MulPoint(x, camera.getProjectionMatrix(frame));
    if (h.z <= 0.1)
        return false;
    const Point2 p(h.x / h.z, h.y / h.z);
    return p.x >= 0.0 && p.y >= 0.0 && p.x <= 1919.0 && p.y <= 1079.0;
}

// A further input of a synthetic scene: its own clip over first..last and a
// true camera moving along position(f) while looking at target, with the
// solve camera of the input set to the given focal status (the true focal
// length keyed when it is known).
struct Further
{
    RasterClip clip;
    std::unique_ptr<Camera> truth;
    int input = 0;
    int first = 0;
    int last = 0;
};

std::unique_ptr<Further> addFurtherInput(SyntheticScene& scene, int first, int last,
                                         const std::function<Vector3(int)>& position, const Vector3& target,
                                         double focal, int focalStatus, double noise = 0.0,
                                         unsigned seed = 11)
{
    CameraSolveNode& node = scene.node();
    auto further = std::make_unique<Further>();
    further->first = first;
    further->last = last;
    std::unique_ptr<Raster> description(createRaster("format", Pix::RGBA8_, 0, 1919, 0, 1079, false));
    further->clip.setRasterTemplate(*description);
    further->clip.setFrameRange(first, last);

    further->truth = std::make_unique<Camera>();
    further->truth->initFromFootage(IntRectangle(0, 1919, 0, 1079), 24.0, 1.0, first, last);
    further->truth->setFocalLength(first, float(focal), Camera::FOCAL_PIXELS, 4);
    for (int f = first; f <= last; ++f) {
        further->truth->setTranslation(f, position(f), 4, true);
        further->truth->setRotationQuaternion(f, SyntheticScene::lookRotation(position(f), target), 4, true);
    }

    EXPECT_TRUE(node.addInputs(1));
    further->input = node.getNumInputs() - 1;
    node.setNodeRasterClip(further->input, &further->clip);
    node.setInputFrameRange(further->input, first, last);
    node.resizeCameras();
    auto* camera = new Camera();
    camera->initFromFootage(IntRectangle(0, 1919, 0, 1079), 24.0, 1.0, first, last);
    camera->linkedId_ = further->clip.getId();
    camera->name_ = "Further" + std::to_string(further->input);
    camera->setFocalType(Camera::CONSTANT);
    camera->setFocalStatus(focalStatus);
    camera->setFocalLength(first, float(focalStatus == Camera::KNOWN ? focal : 1000.0), Camera::FOCAL_PIXELS, 4);
    node.setCamera(unsigned(further->input), camera);

    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const std::vector<UserTrack*>& trackers = node.getTrackers();
    for (size_t i = 0; i < trackers.size(); ++i) {
        const Vector3& x = scene.points()[i];
        bool seen = true;
        for (int f = first; f <= last && seen; ++f)
            seen = inView(*further->truth, f, x);
        if (!seen)
            continue;
        UserTrackData data;
        data.clipId_ = further->clip.getId();
        data.inPoint_ = first;
        data.outPoint_ = last;
        for (int f = first; f <= last; ++f) {
            Point2 p = projectWith(*further->truth, f, x);
            if (noise > 0.0)
                p = p + Point2(noise * gauss(random), noise * gauss(random));
            data.setKey(f, UserTrackData::TRACKED, p, 1.0f, Vector3());
        }
        trackers[i]->addTrackData(data);
    }
    return further;
}

// A scene whose main camera is solved: its motion keyed and its trackers
// at their true points.
SyntheticScene::Options solvedOptions(SyntheticScene::Path path)
{
    SyntheticScene::Options o;
    o.path = path;
    o.frames = 20;
    o.points = 120;
    o.seed = 5;
    return o;
}

void solveMain(SyntheticScene& scene, int translationConstraint)
{
    scene.keyTrueMotion(scene.firstFrame(), scene.lastFrame());
    scene.solveTrackersAtTruth();
    scene.node().getCamera(0)->translationConstraint_ = translationConstraint;
}

void expectPoseNear(const Camera& solved, const Camera& truth, int frame, double positionTolerance,
                    double degrees)
{
    EXPECT_LT(vec3Length(solved.getTranslation(frame) - truth.getTranslation(frame)), positionTolerance)
        << "frame " << frame;
    EXPECT_LT(angleBetween(solved.getRotationQuaternion(frame), truth.getRotationQuaternion(frame)), degrees)
        << "frame " << frame;
}

std::vector<Vector3> solvedPositions(const CameraSolveNode& node)
{
    std::vector<Vector3> out;
    for (const UserTrack* ut : node.getTrackers())
        out.push_back(ut->solvedPos_);
    return out;
}

// Cancels once it has been told of the given number of steps.
class CancellingProgress : public SolveProgress
{
public:
    explicit CancellingProgress(int calls) : calls_(calls) {}
    void setProgress(int, int, bool) override { ++seen_; }
    bool wasCancelled() const override { return seen_ >= calls_; }

private:
    int calls_;
    int seen_ = 0;
};

const Vector3 kTarget(0.0, 0.0, 0.0);

Vector3 sideView(int f)
{
    return Vector3(10.0 + 0.15 * f, 3.0, 14.0 - 0.1 * f);
}

TEST(CameraSolveSecondary, SingleInputReturnsTrueAndChangesNothing)
{
    SyntheticScene scene(solvedOptions(SyntheticScene::ROTATION_ONLY));
    solveMain(scene, 0);
    const std::vector<Vector3> before = solvedPositions(scene.node());
    EXPECT_TRUE(scene.node().solveSecondaryCameras(nullptr));
    EXPECT_EQ(solvedPositions(scene.node()), before);
}

TEST(CameraSolveSecondary, StillPhotoOfUnknownFocalIsPlaced)
{
    SyntheticScene scene(solvedOptions(SyntheticScene::SMOOTH));
    solveMain(scene, 3);
    auto still = addFurtherInput(scene, 0, 0, [](int) { return Vector3(9.0, 4.0, 15.0); }, Vector3(0.5, 0.0, 0.0),
                                 1800.0, Camera::UNKNOWN);
    const std::vector<Vector3> before = solvedPositions(scene.node());

    EXPECT_TRUE(scene.node().solveSecondaryCameras(nullptr));
    const Camera& camera = *scene.node().getCamera(unsigned(still->input));
    expectPoseNear(camera, *still->truth, 0, 1e-3, 1e-3);
    EXPECT_NEAR(camera.getFocalLength(0, Camera::FOCAL_PIXELS), 1800.0, 0.5);
    // A moving main camera measures its own depths: they stay as solved.
    EXPECT_EQ(solvedPositions(scene.node()), before);
}

TEST(CameraSolveSecondary, MovingSecondCameraIsSolvedFrameByFrame)
{
    SyntheticScene scene(solvedOptions(SyntheticScene::SMOOTH));
    solveMain(scene, 3);
    auto further = addFurtherInput(scene, 0, 24, sideView, kTarget, 1600.0, Camera::KNOWN, 0.3);

    // Points only the second camera sees are placed once it is solved.
    std::vector<Vector3> extra;
    std::vector<UserTrack*> extraTrackers;
    for (int k = 0; k < 6; ++k) {
        const Vector3 x(-2.0 + 0.8 * k, 0.5 * std::sin(double(k)), 1.0 + 0.3 * k);
        auto* ut = new UserTrack("Extra" + std::to_string(k), false);
        UserTrackData data;
        data.clipId_ = further->clip.getId();
        data.inPoint_ = 0;
        data.outPoint_ = 24;
        for (int f = 0; f <= 24; ++f)
            data.setKey(f, UserTrackData::TRACKED, projectWith(*further->truth, f, x), 1.0f, Vector3());
        ut->addTrackData(data);
        scene.node().getTrackers().push_back(ut);
        extra.push_back(x);
        extraTrackers.push_back(ut);
    }

    EXPECT_TRUE(scene.node().solveSecondaryCameras(nullptr));
    const Camera& camera = *scene.node().getCamera(unsigned(further->input));
    for (int f = 0; f <= 24; ++f) {
        EXPECT_TRUE(camera.isKeyFrame(f, Camera::TRANSLATION | Camera::ROTATION)) << f;
        expectPoseNear(camera, *further->truth, f, 0.05, 0.1);
    }
    for (size_t k = 0; k < extra.size(); ++k) {
        EXPECT_TRUE(extraTrackers[k]->solved_) << k;
        EXPECT_LT(vec3Length(extraTrackers[k]->solvedPos_ - extra[k]), 0.05) << k;
    }
}

TEST(CameraSolveSecondary, FeatureDepthsOfATripodShotComeFromASecondView)
{
    struct Case
    {
        double noise;
        int focalStatus;
        double pointTolerance;
        double positionTolerance;
        double degrees;
    };
    // An unknown focal length starts the fit at 1.5 image widths.
    for (const Case& k : {Case{0.0, Camera::KNOWN, 1e-3, 1e-3, 1e-3}, Case{0.3, Camera::KNOWN, 0.1, 0.05, 0.05},
                          Case{0.0, Camera::UNKNOWN, 1e-3, 1e-3, 1e-3}}) {
        SyntheticScene scene(solvedOptions(SyntheticScene::ROTATION_ONLY));
        solveMain(scene, 0);
        auto still = addFurtherInput(scene, 0, 0, [](int) { return Vector3(3.0, 2.0, 17.0); }, kTarget, 1700.0,
                                     k.focalStatus, k.noise);
        // A tripod solve knows only the directions: every tracker but the
        // first sits ten units out along its ray.
        const Vector3 origin = scene.truePosition(0);
        std::vector<UserTrack*>& trackers = scene.node().getTrackers();
        for (size_t i = 1; i < trackers.size(); ++i)
            trackers[i]->solvedPos_ = origin + vec3Normalised(scene.points()[i] - origin) * 10.0;
        ASSERT_TRUE(trackers[0]->getTrackData(still->clip.getId()));

        EXPECT_TRUE(scene.node().solveSecondaryCameras(nullptr));
        int compared = 0;
        for (size_t i = 0; i < trackers.size(); ++i) {
            if (!trackers[i]->getTrackData(still->clip.getId()))
                continue;
            EXPECT_LT(vec3Length(trackers[i]->solvedPos_ - scene.points()[i]), k.pointTolerance)
                << "noise " << k.noise << " tracker " << i;
            ++compared;
        }
        EXPECT_GT(compared, 20);
        const Camera& camera = *scene.node().getCamera(unsigned(still->input));
        expectPoseNear(camera, *still->truth, 0, k.positionTolerance, k.degrees);
        EXPECT_NEAR(camera.getFocalLength(0, Camera::FOCAL_PIXELS), 1700.0, 1700.0 * k.positionTolerance);
    }
}

// A tracker the main solve left unsolved has no ray to lie on: it takes no
// part in the depth fit and keeps its position.
TEST(CameraSolveSecondary, UnsolvedTrackerStaysOutOfTheDepthFit)
{
    SyntheticScene scene(solvedOptions(SyntheticScene::ROTATION_ONLY));
    solveMain(scene, 0);
    auto still = addFurtherInput(scene, 0, 0, [](int) { return Vector3(3.0, 2.0, 17.0); }, kTarget, 1500.0,
                                 Camera::KNOWN);
    std::vector<UserTrack*>& trackers = scene.node().getTrackers();
    std::vector<size_t> unsolved;
    for (size_t i = 1; i < trackers.size() && unsolved.size() < 8; i += 7) {
        if (!trackers[i]->getTrackData(still->clip.getId()))
            continue;
        trackers[i]->solved_ = false;
        trackers[i]->solvedPos_ = Vector3(0.0, 0.0, 0.0);
        unsolved.push_back(i);
    }
    ASSERT_EQ(unsolved.size(), 8u);

    EXPECT_TRUE(scene.node().solveSecondaryCameras(nullptr));
    for (size_t i : unsolved)
        EXPECT_EQ(trackers[i]->solvedPos_, Vector3(0.0, 0.0, 0.0)) << i;
    expectPoseNear(*scene.node().getCamera(unsigned(still->input)), *still->truth, 0, 1e-3, 1e-3);
}

// A further input with a lens model: the lens starts as a constant low
// order, the camera takes the input's region of interest, and once placed
// it solves against the undistorted paths in the lens's output window.
TEST(CameraSolveSecondary, LensModelOfAFurtherInputUndistortsItsPaths)
{
    SyntheticScene scene(solvedOptions(SyntheticScene::SMOOTH));
    solveMain(scene, 3);
    auto further = addFurtherInput(scene, 0, 4, sideView, kTarget, 1600.0, Camera::KNOWN);
    CameraSolveNode& node = scene.node();
    const Extents roi(10, 1909, 10, 1069);
    node.setInputROI(further->input, roi);
    node.setLensModel(unsigned(further->input), new LensModel());
    LensModel& lens = *node.getLensModel(unsigned(further->input));
    lens.setModel(LensModel::MODEL_HIGH_ORDER_);
    lens.constant_ = false;

    UserTrack* probe = nullptr;
    for (UserTrack* ut : node.getTrackers())
        if (ut->getTrackData(further->clip.getId()) && !probe)
            probe = ut;
    ASSERT_TRUE(probe);
    std::vector<Point2> before;
    for (int f = 0; f <= 4; ++f)
        before.push_back(probe->getTrackData(further->clip.getId())->getPosition(f));

    EXPECT_TRUE(node.solveSecondaryCameras(nullptr));
    const Camera& camera = *node.getCamera(unsigned(further->input));
    EXPECT_EQ(lens.model_, int(LensModel::MODEL_LOW_ORDER_));
    EXPECT_TRUE(lens.constant_);
    EXPECT_NEAR(lens.getLowOrder(0.0), lens.minLow_ + (lens.maxLow_ - lens.minLow_) * 0.51, 1e-6);

    const IntRectangle image(roi.x0, roi.x1, roi.y0, roi.y1);
    const IntRectangle out = lens.getOutputExtents(&camera, image);
    EXPECT_EQ(camera.extents_.xmin, out.xmin);
    EXPECT_EQ(camera.extents_.xmax, out.xmax);
    EXPECT_EQ(camera.extents_.ymin, out.ymin);
    EXPECT_EQ(camera.extents_.ymax, out.ymax);
    for (int f = 0; f <= 4; ++f) {
        const Point2 expected = lens.inverseTransformPoint(f, camera.getFocalLength(f, Camera::FOCAL_MM), out, image,
                                                           before[size_t(f)]);
        const Point2 now = probe->getTrackData(further->clip.getId())->getPosition(f);
        EXPECT_NEAR(now.x, expected.x, 1e-3) << f;
        EXPECT_NEAR(now.y, expected.y, 1e-3) << f;
        EXPECT_TRUE(camera.isKeyFrame(f, Camera::TRANSLATION)) << f;
    }
}

// The second camera of a linked stereo pair is derived from the first: it
// is never solved here, and the rig already gives the depths.
TEST(CameraSolveSecondary, LinkedStereoPairIsLeftAlone)
{
    SyntheticScene::Options o = solvedOptions(SyntheticScene::ROTATION_ONLY);
    o.stereo = true;
    SyntheticScene scene(o);
    solveMain(scene, 0);
    for (UserTrack* ut : scene.node().getTrackers())
        ut->solvedPos_ = ut->solvedPos_ * 1.01;
    const std::vector<Vector3> before = solvedPositions(scene.node());

    EXPECT_TRUE(scene.node().solveSecondaryCameras(nullptr));
    EXPECT_EQ(solvedPositions(scene.node()), before);
    const Camera& second = *scene.node().getCamera(1);
    for (int f = scene.firstFrame(); f <= scene.lastFrame(); ++f)
        EXPECT_FALSE(second.isKeyFrame(f, Camera::TRANSLATION | Camera::ROTATION)) << f;
}

TEST(CameraSolveSecondary, NormalMainCameraSkipsDepthsAndHelperHoldsItsPose)
{
    SyntheticScene scene(solvedOptions(SyntheticScene::SMOOTH));
    solveMain(scene, 3);
    auto still = addFurtherInput(scene, 0, 0, [](int) { return Vector3(3.0, 2.0, 17.0); }, kTarget, 1500.0,
                                 Camera::KNOWN);
    auto helper = addFurtherInput(scene, 5, 8, [](int) { return Vector3(-6.0, 2.0, 16.0); }, kTarget, 1500.0,
                                  Camera::KNOWN);
    Camera& helperCamera = *scene.node().getCamera(unsigned(helper->input));
    helperCamera.helper_ = true;
    const Vector3 position(-6.0, 2.0, 16.0);
    const Quaternion rotation = helper->truth->getRotationQuaternion(5);
    helperCamera.setTranslation(5, position, 4, true);
    helperCamera.setRotationQuaternion(5, rotation, 4, false);
    std::vector<UserTrack*>& trackers = scene.node().getTrackers();
    for (UserTrack* ut : trackers)
        ut->solvedPos_ = ut->solvedPos_ * 1.01;
    const std::vector<Vector3> before = solvedPositions(scene.node());

    EXPECT_TRUE(scene.node().solveSecondaryCameras(nullptr));
    EXPECT_EQ(solvedPositions(scene.node()), before);
    for (int f = 6; f <= 8; ++f) {
        EXPECT_TRUE(helperCamera.isKeyFrame(f, Camera::TRANSLATION | Camera::ROTATION)) << f;
        EXPECT_EQ(helperCamera.getTranslation(f), position) << f;
        EXPECT_LT(angleBetween(helperCamera.getRotationQuaternion(f), rotation), 1e-9) << f;
    }
    EXPECT_TRUE(scene.node().getCamera(unsigned(still->input))->isKeyFrame(0, Camera::TRANSLATION));
}

TEST(CameraSolveSecondary, CameraWithTooFewTrackersIsLeftAndTheOthersSolved)
{
    SyntheticScene scene(solvedOptions(SyntheticScene::ROTATION_ONLY));
    solveMain(scene, 0);
    auto sparse = addFurtherInput(scene, 0, 3, [](int) { return Vector3(3.0, 2.0, 17.0); }, kTarget, 1500.0,
                                  Camera::KNOWN);
    // Keep only three trackers of the sparse camera's clip.
    int kept = 0;
    for (UserTrack* ut : scene.node().getTrackers()) {
        if (!ut->getTrackData(sparse->clip.getId()))
            continue;
        if (kept < 3)
            ++kept;
        else
            ut->removeTrackData(sparse->clip.getId());
    }
    ASSERT_EQ(kept, 3);
    auto good = addFurtherInput(scene, 0, 0, [](int) { return Vector3(-3.0, 2.0, 17.0); }, kTarget, 1500.0,
                                Camera::KNOWN);

    EXPECT_FALSE(scene.node().solveSecondaryCameras(nullptr));
    const Camera& sparseCamera = *scene.node().getCamera(unsigned(sparse->input));
    for (int f = 0; f <= 3; ++f)
        EXPECT_FALSE(sparseCamera.isKeyFrame(f, Camera::TRANSLATION | Camera::ROTATION)) << f;
    expectPoseNear(*scene.node().getCamera(unsigned(good->input)), *good->truth, 0, 1e-3, 1e-3);
}

TEST(CameraSolveSecondary, StartFrameHasMostTrackersThenLargestSpreadThenIsEarliest)
{
    CameraSolveNode node("start");
    node.setNumPorts(2, 2);
    Camera camera;
    camera.initFromFootage(IntRectangle(0, 1919, 0, 1079), 24.0, 1.0, 0, 9);
    struct Case
    {
        const char* name;
        // Per frame 0..3, the points each track shows (empty: not measured).
        std::vector<std::vector<Point2>> frames;
        std::vector<int> skip;
        int expected;
        int count;
    };
    const Point2 a(100, 100), b(300, 200), c(900, 700), d(500, 500);
    const std::vector<Case> cases = {
        {"most trackers", {{a, b}, {a, b, c}, {a, b}, {}}, {}, 1, 3},
        {"larger box on a tie", {{a, b, d}, {a, b, c}, {a, d, b}, {}}, {}, 1, 3},
        {"earlier on equal boxes", {{a, c, d}, {a, c, d}, {}, {}}, {}, 0, 3},
        {"skip frame passed over", {{a, b}, {a, b, c}, {a, b}, {}}, {1}, 0, 2},
        {"nothing measured", {{}, {}, {}, {}}, {}, 0, 0},
    };
    for (const Case& k : cases) {
        std::vector<std::unique_ptr<UserTrackData>> owned;
        std::vector<const UserTrackData*> data;
        for (size_t t = 0; t < 3; ++t) {
            auto td = std::make_unique<UserTrackData>();
            td->inPoint_ = 0;
            td->outPoint_ = 3;
            std::vector<uint8_t> hidden(4, 0);
            for (int f = 0; f < 4; ++f) {
                const auto& points = k.frames[size_t(f)];
                hidden[size_t(f)] = t < points.size() ? 0 : 1;
                td->setKey(f, UserTrackData::TRACKED, t < points.size() ? points[t] : Point2(), 1.0f, Vector3());
            }
            td->setHiddenRanges(hidden);
            data.push_back(td.get());
            owned.push_back(std::move(td));
        }
        for (int f : k.skip)
            node.addSkipFrame(1, f);
        int count = -1;
        const int best = node.findSecondaryStartFrame(1, camera, data, 0, 3, count);
        for (int f : k.skip)
            node.removeSkipFrame(1, f);
        EXPECT_EQ(count, k.count) << k.name;
        if (k.count > 0) {
            EXPECT_EQ(best, k.expected) << k.name;
        }
    }
}

TEST(CameraSolveSecondary, OutwardSolveAlternatesChunksOfTenFrames)
{
    auto range = [](int from, int to) {
        std::vector<int> out;
        for (int f = from; from <= to ? f <= to : f >= to; f += from <= to ? 1 : -1)
            out.push_back(f);
        return out;
    };
    const std::vector<std::vector<int>> expected = {range(19, 10), range(21, 30), range(9, 0), range(31, 40)};
    EXPECT_EQ(CameraSolveNode::secondaryFrameChunks(20, 0, 40), expected);
    // At an end of the range only the other side has frames.
    const std::vector<std::vector<int>> atStart = {{}, range(1, 10), {}, range(11, 12)};
    EXPECT_EQ(CameraSolveNode::secondaryFrameChunks(0, 0, 12), atStart);
    EXPECT_TRUE(CameraSolveNode::secondaryFrameChunks(5, 5, 5).empty());
}

TEST(CameraSolveSecondary, SkipFrameIsPassedOver)
{
    SyntheticScene scene(solvedOptions(SyntheticScene::SMOOTH));
    solveMain(scene, 3);
    auto further = addFurtherInput(scene, 0, 12, sideView, kTarget, 1600.0, Camera::KNOWN);
    scene.node().addSkipFrame(further->input, 3);

    EXPECT_TRUE(scene.node().solveSecondaryCameras(nullptr));
    const Camera& camera = *scene.node().getCamera(unsigned(further->input));
    for (int f = 0; f <= 12; ++f)
        EXPECT_EQ(camera.isKeyFrame(f, Camera::TRANSLATION), f != 3) << f;
    expectPoseNear(camera, *further->truth, 2, 1e-3, 1e-3);
}

TEST(CameraSolveSecondary, AbortKeepsSolvedFramesAndVisitsTheOtherCameras)
{
    SyntheticScene scene(solvedOptions(SyntheticScene::SMOOTH));
    solveMain(scene, 3);
    auto first = addFurtherInput(scene, 0, 30, sideView, kTarget, 1600.0, Camera::KNOWN);
    auto second = addFurtherInput(scene, 0, 0, [](int) { return Vector3(-3.0, 2.0, 17.0); }, kTarget, 1500.0,
                                  Camera::KNOWN);
    // Steps 0 and 1 (the start), then three solved frames.
    CancellingProgress progress(5);
    EXPECT_TRUE(scene.node().solveSecondaryCameras(&progress));

    const Camera& camera = *scene.node().getCamera(unsigned(first->input));
    int keyed = 0;
    for (int f = 0; f <= 30; ++f)
        if (camera.isKeyFrame(f, Camera::TRANSLATION)) {
            ++keyed;
            expectPoseNear(camera, *first->truth, f, 1e-3, 1e-3);
        }
    EXPECT_EQ(keyed, 4);
    expectPoseNear(*scene.node().getCamera(unsigned(second->input)), *second->truth, 0, 1e-3, 1e-3);
}

// A background cancel (the node's abort flag) stops the outward solve too:
// each camera keeps its start frame and the first frame solved after it.
TEST(CameraSolveSecondary, BackgroundCancelStopsAfterTheFirstFrame)
{
    SyntheticScene scene(solvedOptions(SyntheticScene::SMOOTH));
    solveMain(scene, 3);
    auto further = addFurtherInput(scene, 0, 12, sideView, kTarget, 1600.0, Camera::KNOWN);
    scene.node().setAbortRequested(true);
    EXPECT_TRUE(scene.node().solveSecondaryCameras(nullptr));
    const Camera& camera = *scene.node().getCamera(unsigned(further->input));
    int keyed = 0;
    for (int f = 0; f <= 12; ++f)
        keyed += camera.isKeyFrame(f, Camera::TRANSLATION) ? 1 : 0;
    EXPECT_EQ(keyed, 2);
}

TEST(CameraSolveSecondary, SameResultOnOneAndSixteenThreads)
{
    std::vector<std::vector<double>> results;
    for (const char* threads : {"1", "16"}) {
        setenv("MULTI_THREADER_NUM_THREADS", threads, 1);
        SyntheticScene scene(solvedOptions(SyntheticScene::SMOOTH));
        solveMain(scene, 3);
        auto further = addFurtherInput(scene, 0, 6, sideView, kTarget, 1600.0, Camera::UNKNOWN, 0.5);
        EXPECT_TRUE(scene.node().solveSecondaryCameras(nullptr));
        const Camera& camera = *scene.node().getCamera(unsigned(further->input));
        std::vector<double> values;
        for (int f = 0; f <= 6; ++f) {
            const Vector3 p = camera.getTranslation(f);
            const Quaternion q = camera.getRotationQuaternion(f);
            values.insert(values.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w,
                                         double(camera.getFocalLength(f, Camera::FOCAL_PIXELS))});
        }
        expectPoseNear(camera, *further->truth, 3, 0.05, 0.1);
        EXPECT_NEAR(camera.getFocalLength(3, Camera::FOCAL_PIXELS), 1600.0, 10.0);
        results.push_back(values);
    }
    unsetenv("MULTI_THREADER_NUM_THREADS");
    EXPECT_EQ(results[0], results[1]);
}

// The objective at the true depths, poses and focal length of a tripod
// scene and a second view: every residual vanishes.
TEST(CameraSolveSecondary, ObjectiveVanishesAtTheTruth)
{
    SyntheticScene scene(solvedOptions(SyntheticScene::ROTATION_ONLY));
    solveMain(scene, 0);
    auto still = addFurtherInput(scene, 0, 0, [](int) { return Vector3(3.0, 2.0, 17.0); }, kTarget, 1700.0,
                                 Camera::UNKNOWN);
    Camera* camera = scene.node().getCamera(unsigned(still->input));

    SecondaryFrameData d;
    const std::vector<UserTrack*>& all = scene.node().getTrackers();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i]->getTrackData(still->clip.getId()))
            d.trackers_.push_back(all[i]);
    const int T = int(d.trackers_.size());
    ASSERT_GT(T, 10);
    d.other_cameras_ = {camera};
    d.other_frames_ = {0};
    d.origin_ = scene.truePosition(0);
    d.origin_rot_ = scene.trueRotation(0);
    d.points_.assign(size_t(T), Vector3());
    d.priors_.assign(size_t(T), {-1.0, -1.0});
    d.hard_.assign(size_t(T), 1);
    d.weight_.assign(size_t(T), 1.0);
    d.focal_var_ = {focalToVariable(2880.0)};
    std::vector<double> x;
    for (int t = 0; t < T; ++t) {
        const Vector3 ray = d.trackers_[size_t(t)]->solvedPos_ - d.origin_;
        d.rays_.push_back(vec3Normalised(ray));
        d.inv_depth_.push_back(inverseDepth(vec3Length(ray)));
        if (t != 0)
            x.push_back(inverseDepth(vec3Length(ray)));
        const UserTrackData* td = d.trackers_[size_t(t)]->getTrackData(still->clip.getId());
        d.active_.push_back(1);
        d.measured_.push_back(td->getPosition(0));
    }
    const Matrix3 r0 = mat3FromQuaternion(d.origin_rot_);
    const Vector3 offset = mat3MulVec3(still->truth->getTranslation(0) - d.origin_, mat3Transpose(r0));
    const Vector3 angles =
        quaternionToEulerDegrees(quatMul(still->truth->getRotationQuaternion(0), quatInverse(d.origin_rot_)), 0);
    x.insert(x.end(), {offset.x, offset.y, offset.z, angles.x, angles.y, angles.z, focalToVariable(1700.0)});

    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    kvSetAssertionStream(&stream);
    int m = 2 * T;
    int n = int(x.size());
    std::vector<double> residuals(size_t(m) + 2, 1.0);
    int flag = 1;
    EXPECT_EQ(CameraSolveNode::secondaryObjectiveLM(&d, &m, &n, x.data(), residuals.data(), &flag), 1);
    for (int k = 0; k < m; ++k)
        EXPECT_NEAR(residuals[size_t(k)], 0.0, 1e-6) << k;
    const long clean = std::ftell(stream);
    // A residual count that does not match the packing is reported.
    int wrongM = m + 2;
    CameraSolveNode::secondaryObjectiveLM(&d, &wrongM, &n, x.data(), residuals.data(), &flag);
    kvSetAssertionStream(nullptr);
    std::rewind(stream);
    char line[512] = {};
    const bool reported = std::fgets(line, sizeof(line), stream) != nullptr;
    std::fclose(stream);
    EXPECT_EQ(clean, 0);
    ASSERT_TRUE(reported);
    EXPECT_NE(std::string(line).find("CameraSolveNodeSecondary.cpp"), std::string::npos);
    EXPECT_NE(std::string(line).find("fidx == *m"), std::string::npos);
}

TEST(CameraSolveSecondary, FirstTrackerKeepsItsDistanceInsideItsPrior)
{
    SyntheticScene scene(solvedOptions(SyntheticScene::ROTATION_ONLY));
    solveMain(scene, 0);
    auto still = addFurtherInput(scene, 0, 0, [](int) { return Vector3(3.0, 2.0, 17.0); }, kTarget, 1500.0,
                                 Camera::KNOWN);
    std::vector<UserTrack*> trackers;
    for (UserTrack* ut : scene.node().getTrackers())
        if (ut->getTrackData(still->clip.getId()))
            trackers.push_back(ut);
    ASSERT_GT(trackers.size(), 10u);
    const Vector3 origin = scene.truePosition(0);
    const Vector3 ray = vec3Normalised(trackers[0]->solvedPos_ - origin);
    trackers[0]->solvedPos_ = origin + ray * 30.0;
    trackers[0]->distance_ = 20.0;
    trackers[0]->distanceUncertainty_ = 2.0;

    Camera* camera = scene.node().getCamera(unsigned(still->input));
    ASSERT_TRUE(scene.node().estimateFeatureDepths(scene.node().getCamera(0), {camera}, {0}, trackers));
    EXPECT_NEAR(vec3Length(trackers[0]->solvedPos_ - origin), 22.0, 1e-9);
    EXPECT_NEAR(vec3Dot(vec3Normalised(trackers[0]->solvedPos_ - origin), ray), 1.0, 1e-12);
}

TEST(CameraSolveSecondary, FeatureDepthsRefuseWhatTheyCannotFit)
{
    SyntheticScene scene(solvedOptions(SyntheticScene::ROTATION_ONLY));
    solveMain(scene, 0);
    auto still = addFurtherInput(scene, 0, 0, [](int) { return Vector3(3.0, 2.0, 17.0); }, kTarget, 1500.0,
                                 Camera::KNOWN);
    Camera* main = scene.node().getCamera(0);
    Camera* camera = scene.node().getCamera(unsigned(still->input));
    std::vector<UserTrack*> seen;
    for (UserTrack* ut : scene.node().getTrackers())
        if (ut->getTrackData(still->clip.getId()))
            seen.push_back(ut);
    const std::vector<UserTrack*> three(seen.begin(), seen.begin() + 3);
    const std::vector<Vector3> before = solvedPositions(scene.node());

    EXPECT_FALSE(scene.node().estimateFeatureDepths(main, {camera}, {0}, {}));
    EXPECT_FALSE(scene.node().estimateFeatureDepths(main, {}, {}, seen));
    // Three trackers give six residuals for eight unknowns.
    EXPECT_FALSE(scene.node().estimateFeatureDepths(main, {camera}, {0}, three));
    // Mismatched lists are a failed check, not a crash.
    EXPECT_FALSE(scene.node().estimateFeatureDepths(main, {camera}, {0, 1}, seen));
    EXPECT_EQ(solvedPositions(scene.node()), before);
    EXPECT_FALSE(camera->isKeyFrame(0, Camera::TRANSLATION));
}

} // namespace
