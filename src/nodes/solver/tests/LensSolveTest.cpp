#include "nodes/solver/CameraSolveNode.h"

#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A camera dollying past a cloud of solved points, its trackers measured
// through a known lens: the fit should find that lens again.
struct LensScene
{
    // focalMM: the focal length at the first frame; zoomTo, when positive,
    // the focal length at the last frame (a variable focal length).
    LensScene(int frames, double focalMM, double zoomTo, const LensModel& truth, int points, unsigned seed)
    {
        camera.initFromFootage(IntRectangle(kWidth, kHeight), 24.0, 1.0, 0, frames - 1);
        camera.linkedId_ = clip;
        camera.setFocalType(zoomTo > 0.0 ? Camera::VARIABLE : Camera::CONSTANT);
        for (int f = 0; f < frames; ++f) {
            const double t = frames > 1 ? double(f) / double(frames - 1) : 0.0;
            const double focal = zoomTo > 0.0 ? focalMM + (zoomTo - focalMM) * t : focalMM;
            camera.setFocalLength(f, float(focal), Camera::FOCAL_MM, 2);
            camera.setTranslation(f, Vector3(-2.0 + 4.0 * t, 0.5, 12.0), 2, true);
            camera.lookAt(f, Vector3(0.0, 0.0, 0.0), 0.0, 2, true);
        }

        std::mt19937 random(seed);
        std::uniform_real_distribution<double> box(-2.5, 2.5);
        const IntRectangle& window = camera.extents_;
        while (int(tracks.size()) < points) {
            const Vector3 X(box(random), box(random), box(random));
            auto track = std::make_unique<UserTrack>("t", false);
            track->solved_ = true;
            track->solvedPos_ = X;
            UserTrackData data;
            data.clipId_ = clip;
            data.setStartFrame(0);
            data.setEndFrame(frames - 1);
            bool inside = true;
            for (int f = 0; f < frames && inside; ++f) {
                const Point2 p = track->getProjection(f, camera.getProjectionMatrix(f));
                const double focal = camera.getFocalLength(f, Camera::FOCAL_MM);
                const Point2 d = truth.transformPoint(f, focal, window, window, p);
                inside = d.x > 20 && d.x < kWidth - 20 && d.y > 20 && d.y < kHeight - 20;
                data.setKey(f, UserTrackData::TRACKED, d, 1.0f, Vector3());
            }
            if (!inside)
                continue;
            track->addTrackData(data);
            list.push_back(track.get());
            tracks.push_back(std::move(track));
        }
    }

    UniqueId clip = UniqueId::createRandom();
    Camera camera;
    std::vector<std::unique_ptr<UserTrack>> tracks;
    std::vector<UserTrack*> list;
};

LensModel lensFor(const Camera& camera, int model)
{
    LensModel lens;
    lens.initialiseForCamera(camera);
    lens.setModel(model);
    return lens;
}

std::vector<double> keyFocals(const BezierAnimParamType<FloatParam>& curve)
{
    std::vector<double> out;
    for (int i = 0; i < curve.numKeys(0); ++i)
        out.push_back(curve.keyFrame(i, 0));
    return out;
}

} // namespace

TEST(LensSolve, RecoversALowOrderDistortion)
{
    Camera reference;
    reference.initFromFootage(IntRectangle(kWidth, kHeight), 24.0, 1.0, 0, 0);
    LensModel truth = lensFor(reference, LensModel::MODEL_LOW_ORDER_);
    truth.setLowOrder(35.0, 0.06f);
    LensScene scene(12, 35.0, -1.0, truth, 40, 3);

    for (bool robust : {false, true}) {
        SCOPED_TRACE(robust);
        CameraSolveNode node("solve");
        LensModel lens = lensFor(scene.camera, LensModel::MODEL_LOW_ORDER_);
        lens.estimate_ = true;
        ASSERT_TRUE(node.refineLens(robust, &scene.camera, &lens, scene.list));
        EXPECT_TRUE(lens.constant_);
        ASSERT_EQ(keyFocals(lens.lowOrder_).size(), 1u);
        EXPECT_NEAR(keyFocals(lens.lowOrder_)[0], 35.0, 1e-3);
        EXPECT_NEAR(lens.getLowOrder(35.0), 0.06, 1e-3);
    }
}

TEST(LensSolve, HighOrderZoomKeysBothTermsOverTheFocalRange)
{
    Camera reference;
    reference.initFromFootage(IntRectangle(kWidth, kHeight), 24.0, 1.0, 0, 0);
    LensModel truth = lensFor(reference, LensModel::MODEL_HIGH_ORDER_);
    truth.setLowOrder(20.0, 0.05f);
    truth.setHighOrder(20.0, 0.01f);
    LensScene scene(15, 20.0, 60.0, truth, 60, 11);

    CameraSolveNode node("solve");
    LensModel lens = lensFor(scene.camera, LensModel::MODEL_HIGH_ORDER_);
    lens.estimate_ = true;
    lens.setConstant(true);
    ASSERT_TRUE(node.refineLens(false, &scene.camera, &lens, scene.list));
    EXPECT_FALSE(lens.constant_);
    const std::vector<double> low = keyFocals(lens.lowOrder_);
    const std::vector<double> high = keyFocals(lens.highOrder_);
    ASSERT_EQ(low.size(), 3u);
    ASSERT_EQ(high.size(), 3u);
    const double expected[3] = {20.0, 40.0, 60.0};
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(low[size_t(j)], expected[j], 1e-3);
        EXPECT_NEAR(high[size_t(j)], expected[j], 1e-3);
        EXPECT_NEAR(lens.getLowOrder(expected[j]), 0.05, 5e-3);
    }
}

TEST(LensSolve, NothingToDoLeavesTheLensAlone)
{
    Camera reference;
    reference.initFromFootage(IntRectangle(kWidth, kHeight), 24.0, 1.0, 0, 0);
    const LensModel truth = lensFor(reference, LensModel::MODEL_LOW_ORDER_);
    LensScene scene(5, 35.0, -1.0, truth, 10, 5);
    CameraSolveNode node("solve");

    LensModel off = lensFor(scene.camera, LensModel::MODEL_LOW_ORDER_);
    off.setLowOrder(35.0, 0.02f);
    EXPECT_TRUE(node.refineLens(true, &scene.camera, &off, scene.list));
    EXPECT_FLOAT_EQ(off.getLowOrder(35.0), 0.02f);
    EXPECT_TRUE(node.refineLens(true, nullptr, &off, scene.list));
    EXPECT_TRUE(node.refineLens(true, &scene.camera, nullptr, scene.list));
}

// A fit that cannot run keeps the lens exactly as it was: its keys and its
// constant flag (which a zoom would otherwise clear before the fit).
TEST(LensSolve, AFailedFitLeavesTheLensUnchanged)
{
    Camera reference;
    reference.initFromFootage(IntRectangle(kWidth, kHeight), 24.0, 1.0, 0, 0);
    const LensModel truth = lensFor(reference, LensModel::MODEL_LOW_ORDER_);

    struct Case {
        const char* name;
        int model;
        int trackers;
        bool solved, active;
        bool result;
    };
    // Two trackers in one frame give four residuals.
    const Case cases[] = {
        {"high-order zoom: six terms, four residuals", LensModel::MODEL_HIGH_ORDER_, 2, true, true, false},
        {"low-order zoom: three terms, four residuals", LensModel::MODEL_LOW_ORDER_, 2, true, true, true},
        {"unsolved trackers never enter the fit", LensModel::MODEL_LOW_ORDER_, 2, false, true, false},
        {"inactive trackers never enter the fit", LensModel::MODEL_LOW_ORDER_, 2, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LensScene scene(1, 20.0, 60.0, truth, c.trackers, 9);
        // One frame, but a zoom: the focal range still spans 20 to 60 mm
        // through a second key beyond the trackers' data.
        scene.camera.setFocalLength(1, 60.0f, Camera::FOCAL_MM, 2);
        scene.camera.setRange(0, 1);
        for (UserTrack* t : scene.list) {
            t->solved_ = c.solved;
            t->active_ = c.active;
        }
        CameraSolveNode node("solve");
        LensModel lens = lensFor(scene.camera, c.model);
        lens.estimate_ = true;
        lens.setConstant(true);
        lens.setLowOrder(20.0, 0.03f);
        lens.setHighOrder(20.0, 0.004f);
        EXPECT_EQ(node.refineLens(false, &scene.camera, &lens, scene.list), c.result);
        if (c.result) {
            EXPECT_FALSE(lens.constant_);
            EXPECT_EQ(keyFocals(lens.lowOrder_).size(), 3u);
            continue;
        }
        EXPECT_TRUE(lens.constant_);
        ASSERT_EQ(keyFocals(lens.lowOrder_).size(), 1u);
        EXPECT_EQ(keyFocals(lens.lowOrder_)[0], 20.0);
        EXPECT_FLOAT_EQ(lens.getLowOrder(20.0), 0.03f);
        EXPECT_FLOAT_EQ(lens.getHighOrder(20.0), 0.004f);
    }
}
