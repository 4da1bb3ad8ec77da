#include "support/SyntheticScene.h"

#include "geometry/EulerAngles.h"
#include "geometry/MatrixUtils.h"
#include "nodes/solver/CameraSolveFunctions.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "testsupport/FileTestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

static auto* const folder = FileTestFolder::install();

TEST(SyntheticScene, TracksAreTheProjectionsOfThePointsForEveryPath)
{
    for (auto path : {SyntheticScene::ROTATION_ONLY, SyntheticScene::SMOOTH, SyntheticScene::OFF_CENTRE,
                      SyntheticScene::LINEAR, SyntheticScene::PLANAR}) {
        SyntheticScene::Options o;
        o.path = path;
        o.frames = 12;
        o.points = 40;
        SyntheticScene scene(o);
        CameraSolveNode& node = scene.node();
        ASSERT_EQ(node.getTrackers().size(), 40u);
        const Camera* camera = node.getCamera(0);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->linkedId_, scene.clip().getId());
        EXPECT_NEAR(camera->getFocalLength(0, Camera::FOCAL_PIXELS), 1500.0, 1e-3);
        EXPECT_EQ(camera->extents_.xmax, 1919);
        int observations = 0;
        for (size_t i = 0; i < node.getTrackers().size(); ++i) {
            const UserTrackData* data = node.getTrackers()[i]->getTrackData(camera->linkedId_);
            if (!data)
                continue;
            for (int f = data->inPoint_; f <= data->outPoint_; ++f) {
                const Point2 measured = data->getPosition(f);
                // The true camera model sees the same image position.
                const Point2 p = scene.project(scene.points()[i], f);
                const Matrix3x4 P = scene.trueCamera().getProjectionMatrix(f);
                const Vector3& X = scene.points()[i];
                const double w = P(2, 0) * X.x + P(2, 1) * X.y + P(2, 2) * X.z + P(2, 3);
                EXPECT_GT(w, 0.0);
                EXPECT_NEAR((P(0, 0) * X.x + P(0, 1) * X.y + P(0, 2) * X.z + P(0, 3)) / w, p.x, 1e-6);
                EXPECT_NEAR(measured.x, p.x, 1e-3);
                EXPECT_NEAR(measured.y, p.y, 1e-3);
                ++observations;
            }
        }
        EXPECT_GT(observations, 40 * 12 / 2) << path;
    }
}

TEST(SyntheticScene, PathsHaveTheirShape)
{
    SyntheticScene::Options o;
    o.frames = 10;
    o.points = 5;
    o.path = SyntheticScene::ROTATION_ONLY;
    SyntheticScene still(o);
    EXPECT_EQ(still.truePosition(0), still.truePosition(9));
    o.path = SyntheticScene::PLANAR;
    SyntheticScene planar(o);
    for (int f = 0; f < 10; ++f)
        EXPECT_NEAR(planar.truePosition(f).y, planar.truePosition(0).y, 1e-12);
    o.path = SyntheticScene::LINEAR;
    SyntheticScene linear(o);
    const Vector3 d = linear.truePosition(9) - linear.truePosition(0);
    for (int f = 1; f < 9; ++f)
        EXPECT_NEAR(vec3Length(vec3Cross(linear.truePosition(f) - linear.truePosition(0), d)), 0.0, 1e-9);
    o.path = SyntheticScene::OFF_CENTRE;
    SyntheticScene off(o);
    std::vector<Vector3> positions;
    std::vector<Quaternion> rotations;
    for (int f = 0; f < 10; ++f) {
        positions.push_back(off.truePosition(f));
        rotations.push_back(off.trueRotation(f));
    }
    EXPECT_NEAR(CameraSolveNode::calcOffRadius(positions, rotations), 0.5, 1e-6);
}

TEST(SyntheticScene, NoiseOutliersAndLifetimesFollowTheSeed)
{
    SyntheticScene::Options o;
    o.frames = 40;
    o.points = 60;
    o.noise = 0.5;
    o.outliers = 0.1;
    o.lifetime = 8;
    o.seed = 7;
    SyntheticScene a(o), b(o);
    int outliers = 0, total = 0, shortLived = 0;
    double noiseSum = 0.0;
    int noiseCount = 0;
    for (size_t i = 0; i < a.node().getTrackers().size(); ++i) {
        const UserTrackData* da = a.node().getTrackers()[i]->getTrackData(a.clip().getId());
        const UserTrackData* db = b.node().getTrackers()[i]->getTrackData(b.clip().getId());
        ASSERT_EQ(da == nullptr, db == nullptr);
        if (!da)
            continue;
        EXPECT_EQ(da->inPoint_, db->inPoint_);
        EXPECT_EQ(da->outPoint_, db->outPoint_);
        EXPECT_LE(da->outPoint_ - da->inPoint_ + 1, 16);
        shortLived += da->outPoint_ - da->inPoint_ + 1 < 40;
        for (int f = da->inPoint_; f <= da->outPoint_; ++f) {
            EXPECT_EQ(da->getPosition(f), db->getPosition(f));
            ++total;
            if (a.isOutlier(int(i), f)) {
                ++outliers;
                continue;
            }
            const Point2 e = da->getPosition(f) - a.project(a.points()[i], f);
            noiseSum += e.x * e.x + e.y * e.y;
            noiseCount += 2;
        }
    }
    EXPECT_GT(shortLived, 0);
    EXPECT_NEAR(double(outliers) / total, 0.1, 0.04);
    EXPECT_NEAR(std::sqrt(noiseSum / noiseCount), 0.5, 0.08);
    o.seed = 8;
    SyntheticScene c(o);
    EXPECT_NE(c.points()[0], a.points()[0]);
}

TEST(SyntheticScene, AlignmentRemovesASimilarity)
{
    SyntheticScene scene;
    const Quaternion q = quaternionFromEulerDegrees(Vector3(20.0, -35.0, 70.0), 0);
    std::vector<Vector3> moved;
    for (const Vector3& p : scene.points())
        moved.push_back(mat3MulVec3(p, mat3FromQuaternion(q)) * 0.37 + Vector3(4.0, -2.0, 9.0));
    double scale = 0.0;
    Quaternion rotation;
    Vector3 translation;
    EXPECT_NEAR(SyntheticScene::alignedRmsError(moved, scene.points(), scale, rotation, translation), 0.0, 1e-9);
    EXPECT_NEAR(scale, 1.0 / 0.37, 1e-9);
    // A mirror image is not a similarity: it leaves an error.
    std::vector<Vector3> mirrored;
    for (const Vector3& p : scene.points())
        mirrored.push_back(Vector3(-p.x, p.y, p.z));
    EXPECT_GT(SyntheticScene::alignedRmsError(mirrored, scene.points()), 0.5);
    // One displaced point shows in the RMS.
    std::vector<Vector3> displaced = scene.points();
    displaced[0] += Vector3(0.0, 0.0, 1.0);
    const double rms = SyntheticScene::alignedRmsError(displaced, scene.points());
    EXPECT_GT(rms, 0.0);
    EXPECT_LT(rms, 1.0 / std::sqrt(double(displaced.size())) + 1e-9);
    EXPECT_EQ(SyntheticScene::alignedRmsError({Vector3()}, {Vector3()}), -1.0);
}

TEST(SyntheticScene, TruthCanSeedTheNodeForLaterStages)
{
    SyntheticScene::Options o;
    o.frames = 8;
    o.points = 30;
    SyntheticScene scene(o);
    scene.keyTrueMotion(2, 5);
    Camera* camera = scene.node().getCamera(0);
    EXPECT_TRUE(camera->isKeyFrame(2, Camera::TRANSLATION));
    EXPECT_FALSE(camera->isKeyFrame(6, Camera::TRANSLATION));
    EXPECT_NEAR(vec3Length(camera->getTranslation(4) - scene.truePosition(4)), 0.0, 1e-9);
    std::vector<Vector3> solved, truth;
    scene.solvedPointPairs(solved, truth);
    EXPECT_TRUE(solved.empty());
    scene.solveTrackersAtTruth();
    scene.solvedPointPairs(solved, truth);
    EXPECT_GT(solved.size(), 20u);
    EXPECT_NEAR(SyntheticScene::alignedRmsError(solved, truth), 0.0, 1e-9);
    // The keyed camera projects the solved points onto their tracks.
    const UserTrack* t = scene.node().getTrackers()[0];
    const UserTrackData* data = t->getTrackData(camera->linkedId_);
    ASSERT_NE(data, nullptr);
    const int f = std::clamp(3, data->inPoint_, data->outPoint_);
    if (f >= 2 && f <= 5) {
        const Point2 p = t->getProjection(f, camera->getProjectionMatrix(f));
        EXPECT_NEAR(p.x, data->getPosition(f).x, 1e-3);
        EXPECT_NEAR(p.y, data->getPosition(f).y, 1e-3);
    }
}

TEST(SyntheticScene, StereoPairSeesThePointsThroughTheRig)
{
    for (double convergence : {-1.0, 12.0}) {
        SyntheticScene::Options o;
        o.frames = 6;
        o.points = 30;
        o.stereo = true;
        o.convergence = convergence;
        SyntheticScene scene(o);
        CameraSolveNode& node = scene.node();
        ASSERT_TRUE(node.isStereo());
        EXPECT_EQ(node.getStereoSolve(), 1);
        EXPECT_NEAR(node.getInterocular(0, 3), 0.5, 1e-6);
        EXPECT_EQ(node.getConvergenceState(), convergence < 0 ? 0 : 1);
        ASSERT_NE(node.getCamera(1), nullptr);
        EXPECT_EQ(node.getCamera(1)->linkedId_, scene.secondClip().getId());
        int seen = 0;
        for (size_t i = 0; i < node.getTrackers().size(); ++i) {
            const UserTrackData* data = node.getTrackers()[i]->getTrackData(scene.secondClip().getId());
            if (!data)
                continue;
            for (int f = data->inPoint_; f <= data->outPoint_; ++f) {
                const Matrix3x4 P = scene.trueSecondCamera().getProjectionMatrix(f);
                const Vector3& X = scene.points()[i];
                const double w = P(2, 0) * X.x + P(2, 1) * X.y + P(2, 2) * X.z + P(2, 3);
                EXPECT_NEAR((P(0, 0) * X.x + P(0, 1) * X.y + P(0, 2) * X.z + P(0, 3)) / w, data->getPosition(f).x,
                            1e-3);
                ++seen;
            }
            // The two eyes see different positions.
            const UserTrackData* first = node.getTrackers()[i]->getTrackData(scene.clip().getId());
            if (first && first->isValidFrame(data->inPoint_)) {
                EXPECT_GT(std::fabs(first->getPosition(data->inPoint_).x - data->getPosition(data->inPoint_).x), 1.0);
            }
        }
        EXPECT_GT(seen, 30 * 6 / 2);
    }
}
