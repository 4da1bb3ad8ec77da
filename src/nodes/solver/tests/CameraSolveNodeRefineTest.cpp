// Refinement passes on a synthetic solved path: closer to the truth, the
// same on one and sixteen threads, locked keys kept.

#include "nodes/solver/CameraSolveNode.h"

#include "geometry/Camera.h"
#include "geometry/LinearAlgebra.h"
#include "geometry/MatrixUtils.h"
#include "geometry/TransformKeys.h"
#include "nodes/solver/TrackerConstraint.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kFrames = 16;
constexpr double kFocal = 1400.0;

// The node with the settings a solve would have left.
class RefineTestNode : public CameraSolveNode
{
public:
    RefineTestNode() : CameraSolveNode("refine")
    {
        initialFrameA_ = 0;
        initialFrameB_ = kFrames - 1;
    }
};

// A linked stereo pair: camera 0 the solved camera, camera 1 the second
// clip's camera, which the refinement replaces by temporary rig cameras.
class StereoRefineTestNode : public CameraSolveNode
{
public:
    StereoRefineTestNode(Camera* primary, Camera* second) : CameraSolveNode("stereo refine")
    {
        initialFrameA_ = 0;
        initialFrameB_ = kFrames - 1;
        stereoSolve_ = 1;
        cameras_ = {primary, second};
        lensModels_ = {nullptr, nullptr};
    }
    bool isStereoNode() const override { return true; }
};

struct Scene
{
    std::unique_ptr<Camera> truth;
    std::unique_ptr<Camera> solved;
    std::vector<std::unique_ptr<UserTrack>> owned;
    std::vector<UserTrack*> trackers;
    std::vector<Vector3> truePoints;
};

// A camera moving sideways past a cloud of points, tracked with noise; the
// "solve" is the truth with noise on every key and every point.
// With lifetime > 0 each tracker is seen only in a window of that many
// frames, the windows spread over the shot.
Scene makeScene(int translationConstraint, unsigned seed = 3, int lifetime = 0)
{
    Scene s;
    s.truth = std::make_unique<Camera>();
    s.truth->initFromFootage(IntRectangle{0, 1919, 0, 1079}, 24.0, 1.0, 0, kFrames - 1);
    s.truth->linkedId_ = UniqueId::createRandom();
    s.truth->setFocalStatus(Camera::KNOWN);
    s.truth->setFocalLength(0, float(kFocal), Camera::FOCAL_PIXELS, 2);
    for (int f = 0; f < kFrames; ++f) {
        s.truth->setTranslation(f, Vector3(-2.0 + 0.25 * f, 1.5 + 0.1 * std::sin(f / 3.0), 11.0 - 0.1 * f), 2,
                                false);
        s.truth->lookAt(f, Vector3(0.3 * std::cos(f / 5.0), 0.4, 0.0), 0.0, 2, false);
    }
    s.truth->translationConstraint_ = translationConstraint;
    s.truth->rotationConstraint_ = 1;

    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> box(-3.0, 3.0);
    std::normal_distribution<double> pixel(0.0, 0.3);
    std::normal_distribution<double> metre(0.0, 0.04);
    std::normal_distribution<double> degree(0.0, 0.3);
    for (int i = 0; i < 60; ++i) {
        const Vector3 X(box(rng), box(rng), box(rng));
        auto ut = std::make_unique<UserTrack>("t" + std::to_string(i), false);
        UserTrackData data;
        data.clipId_ = s.truth->linkedId_;
        data.inPoint_ = 0;
        data.outPoint_ = kFrames - 1;
        if (lifetime > 0) {
            data.inPoint_ = i % (kFrames - lifetime + 1);
            data.outPoint_ = data.inPoint_ + lifetime - 1;
        }
        for (int f = data.inPoint_; f <= data.outPoint_; ++f) {
            const Vector3 h = mat34MulPoint(X, s.truth->getProjectionMatrix(f));
            data.setKey(f, UserTrackData::KEYED, Point2(h.x / h.z + pixel(rng), h.y / h.z + pixel(rng)), 1.0f,
                        Vector3());
        }
        ut->addTrackData(data);
        ut->solved_ = true;
        ut->solvedPos_ = X + Vector3(metre(rng), metre(rng), metre(rng));
        s.truePoints.push_back(X);
        s.trackers.push_back(ut.get());
        s.owned.push_back(std::move(ut));
    }

    s.solved.reset(s.truth->clone());
    for (int f = 0; f < kFrames; ++f) {
        s.solved->setTranslation(f, s.truth->getTranslation(f) + Vector3(metre(rng), metre(rng), metre(rng)), 4,
                                 false);
        const Quaternion turn =
            quatFromAxisAngleDegrees(vec3Normalised(Vector3(degree(rng), degree(rng), degree(rng))), 0.3);
        s.solved->setRotationQuaternion(f, quatMul(turn, s.truth->getRotationQuaternion(f)), 4, false);
    }
    return s;
}

// Mean distance of the solved camera positions and points from the truth
// after the best similarity alignment (Umeyama).
double alignedError(const Scene& s)
{
    std::vector<Vector3> a;
    std::vector<Vector3> b;
    for (int f = 0; f < kFrames; ++f) {
        a.push_back(s.solved->getTranslation(f));
        b.push_back(s.truth->getTranslation(f));
    }
    for (size_t i = 0; i < s.trackers.size(); ++i) {
        a.push_back(s.trackers[i]->solvedPos_);
        b.push_back(s.truePoints[i]);
    }
    const double n = double(a.size());
    Vector3 ma;
    Vector3 mb;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma *= 1.0 / n;
    mb *= 1.0 / n;
    double cov[9] = {};  // column-major, b times a transposed
    double va = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const Vector3 da = a[i] - ma;
        const Vector3 db = b[i] - mb;
        va += vec3Dot(da, da);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                cov[r + 3 * c] += db[r] * da[c];
    }
    double u[9];
    double sv[3];
    double vt[9];
    if (!svdFull(cov, 3, 3, u, sv, vt))
        return HUGE_VAL;
    // R = U diag(1, 1, d) V^T with d fixing the handedness.
    auto U = [&](int r, int c) { return u[r + 3 * c]; };
    auto Vt = [&](int r, int c) { return vt[r + 3 * c]; };
    Matrix3 R;
    double det = 0.0;
    {
        Matrix3 UV;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                double x = 0.0;
                for (int k = 0; k < 3; ++k)
                    x += U(r, k) * Vt(k, c);
                UV(r, c) = x;
            }
        det = mat3Determinant(UV);
    }
    const double d[3] = {1.0, 1.0, det < 0.0 ? -1.0 : 1.0};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double x = 0.0;
            for (int k = 0; k < 3; ++k)
                x += U(r, k) * d[k] * Vt(k, c);
            R(r, c) = x;
        }
    const double scale = (sv[0] + sv[1] + d[2] * sv[2]) / va;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const Vector3 mapped = mb + mat3MulVec3(a[i] - ma, R) * scale;
        sum += vec3Length(mapped - b[i]);
    }
    return sum / n;
}

struct Snapshot
{
    std::vector<Vector3> positions;
    std::vector<Quaternion> rotations;
    std::vector<Vector3> points;
};

Snapshot snapshot(const Scene& s)
{
    Snapshot out;
    for (int f = 0; f < kFrames; ++f) {
        out.positions.push_back(s.solved->getTranslation(f));
        out.rotations.push_back(s.solved->getRotationQuaternion(f));
    }
    for (const UserTrack* t : s.trackers)
        out.points.push_back(t->solvedPos_);
    return out;
}

} // namespace

TEST(CameraSolveNodeRefineTest, NoisyPathIsRefinedCloserToTheTruth)
{
    Scene s = makeScene(3);
    RefineTestNode node;
    const double before = alignedError(s);
    node.refineEntireSolve(false, s.solved.get(), s.trackers, 5, false);
    const double after = alignedError(s);
    EXPECT_LT(after, 0.5 * before) << "before " << before << " after " << after;
}

// Frame jobs of the Small and Off-Centre constraints read the reference pose
// and the off-centre radius; those must be the camera as the pass found it,
// not whatever the other jobs have keyed by then.
TEST(CameraSolveNodeRefineTest, SameResultOnOneAndSixteenThreads)
{
    for (int constraint : {1, 2, 3}) {
        SCOPED_TRACE(constraint);
        Snapshot results[2];
        const char* counts[2] = {"1", "16"};
        for (int k = 0; k < 2; ++k) {
            setenv("MULTI_THREADER_NUM_THREADS", counts[k], 1);
            Scene s = makeScene(constraint);
            RefineTestNode node;
            node.refineEntireSolve(false, s.solved.get(), s.trackers, 2, false);
            results[k] = snapshot(s);
        }
        unsetenv("MULTI_THREADER_NUM_THREADS");
        for (int f = 0; f < kFrames; ++f) {
            EXPECT_EQ(results[0].positions[size_t(f)], results[1].positions[size_t(f)]) << "frame " << f;
            EXPECT_EQ(results[0].rotations[size_t(f)], results[1].rotations[size_t(f)]) << "frame " << f;
        }
        EXPECT_EQ(results[0].points, results[1].points);
    }
}

TEST(CameraSolveNodeRefineTest, LockedKeysStayUnchanged)
{
    Scene s = makeScene(3);
    const int locked[] = {0, 7, 12};
    for (int f : locked) {
        s.solved->setTranslation(f, s.solved->getTranslation(f), 8, false);
        s.solved->setRotationQuaternion(f, s.solved->getRotationQuaternion(f), 8, false);
    }
    const Snapshot before = snapshot(s);
    RefineTestNode node;
    node.refineEntireSolve(false, s.solved.get(), s.trackers, 3, false);
    const Snapshot after = snapshot(s);
    for (int f : locked) {
        SCOPED_TRACE(f);
        EXPECT_EQ(after.positions[size_t(f)], before.positions[size_t(f)]);
        EXPECT_EQ(after.rotations[size_t(f)], before.rotations[size_t(f)]);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_TRUE(s.solved->getTranslationLockFlag(f, axis));
            EXPECT_TRUE(s.solved->getRotationLockFlag(f, axis));
        }
    }
    EXPECT_NE(after.positions[3], before.positions[3]);
}

TEST(CameraSolveNodeRefineTest, LinearAndPlanarPathsAreFitted)
{
    for (int constraint : {4, 5}) {
        SCOPED_TRACE(constraint);
        Scene s = makeScene(constraint);
        RefineTestNode node;
        node.refineEntireSolve(false, s.solved.get(), s.trackers, 1, false);
        std::vector<Vector3> p;
        for (int f = 0; f < kFrames; ++f)
            p.push_back(s.solved->getTranslation(f));
        if (constraint == 4) {
            const Vector3 dir = vec3Normalised(p.back() - p.front());
            for (const Vector3& q : p)
                EXPECT_LT(vec3Length(vec3Cross(q - p.front(), dir)), 1e-4);
        } else {
            const Vector3 normal = vec3Normalised(vec3Cross(p[5] - p[0], p[kFrames - 1] - p[0]));
            for (const Vector3& q : p)
                EXPECT_LT(std::fabs(vec3Dot(q - p[0], normal)), 1e-4);
        }
    }
}

// A newly added frame: the first iteration refines that frame, the second
// the frames that share trackers with it; frames sharing none keep their keys.
TEST(CameraSolveNodeRefineTest, LocalRefinementGrowsFromTheNewFrame)
{
    Scene s = makeScene(3, 5, 8);
    const int added = kFrames - 1;
    s.solved->setTranslation(added, s.truth->getTranslation(added) + Vector3(0.15, -0.1, 0.2), 4, false);
    const Snapshot before = snapshot(s);
    const double errorBefore = vec3Length(s.solved->getTranslation(added) - s.truth->getTranslation(added));

    RefineTestNode node;
    node.refineSolve(false, s.solved.get(), s.trackers, {added}, 2, false);
    const Snapshot after = snapshot(s);

    EXPECT_LT(vec3Length(s.solved->getTranslation(added) - s.truth->getTranslation(added)), 0.5 * errorBefore);
    // Trackers seen at the added frame live in frames 8 and later.
    for (int f = 0; f < kFrames - 8; ++f) {
        EXPECT_EQ(after.positions[size_t(f)], before.positions[size_t(f)]) << "frame " << f;
        EXPECT_EQ(after.rotations[size_t(f)], before.rotations[size_t(f)]) << "frame " << f;
    }
    int moved = 0;
    for (int f = kFrames - 8; f < added; ++f)
        if (after.positions[size_t(f)] != before.positions[size_t(f)])
            ++moved;
    EXPECT_GT(moved, 0);
}

// The focal and motion relax of the middle iterations is undone by the end
// of every camera pass.
TEST(CameraSolveNodeRefineTest, RelaxedSettingsAreRestored)
{
    Scene s = makeScene(0);
    s.solved->rotationConstraint_ = 0;
    s.solved->setFocalStatus(Camera::UNKNOWN);
    s.solved->setFocalType(Camera::CONSTANT);
    RefineTestNode node;
    node.refineEntireSolve(false, s.solved.get(), s.trackers, 2, false);
    EXPECT_EQ(s.solved->translationConstraint_, 0);
    EXPECT_EQ(s.solved->rotationConstraint_, 0);
    EXPECT_EQ(s.solved->getFocalType(), int(Camera::CONSTANT));
}

TEST(CameraSolveNodeRefineTest, LinkedStereoPairIsRefinedWithItsRigCamera)
{
    Snapshot results[2];
    const char* counts[2] = {"1", "16"};
    for (int k = 0; k < 2; ++k) {
        setenv("MULTI_THREADER_NUM_THREADS", counts[k], 1);
        Scene s = makeScene(3, 9);
        Camera* primary = s.solved.release();
        Camera* second = s.truth->clone();
        second->linkedId_ = UniqueId::createRandom();
        StereoRefineTestNode node(primary, second);
        // The second clip sees the points through the rig of the truth.
        std::unique_ptr<Camera> rig(node.buildStereoCamera(*s.truth));
        ASSERT_TRUE(rig);
        for (size_t i = 0; i < s.trackers.size(); ++i) {
            UserTrackData data;
            data.clipId_ = second->linkedId_;
            data.inPoint_ = 0;
            data.outPoint_ = kFrames - 1;
            for (int f = 0; f < kFrames; ++f) {
                const Vector3 h = mat34MulPoint(s.truePoints[i], rig->getProjectionMatrix(f));
                data.setKey(f, UserTrackData::KEYED, Point2(h.x / h.z, h.y / h.z), 1.0f, Vector3());
            }
            s.trackers[i]->addTrackData(data);
        }
        const UniqueId secondId = second->getId();
        s.solved.reset(primary->clone());
        const double before = alignedError(s);

        node.refineEntireSolve(false, primary, s.trackers, 2, false);

        ASSERT_EQ(node.getCamera(1), second);
        EXPECT_EQ(second->getId(), secondId);
        EXPECT_FALSE(second->stereo_);
        s.solved.reset(primary->clone());
        EXPECT_LT(alignedError(s), 0.5 * before);
        results[k] = snapshot(s);
    }
    unsetenv("MULTI_THREADER_NUM_THREADS");
    EXPECT_EQ(results[0].positions, results[1].positions);
    EXPECT_EQ(results[0].points, results[1].points);
}

// Trackers of an active plane constraint are moved by the constraint pass
// onto one plane; the structure pass leaves them alone.
TEST(CameraSolveNodeRefineTest, ConstrainedTrackersEndOnTheirPlane)
{
    Scene s = makeScene(3, 13);
    RefineTestNode node;
    auto* constraint = new TrackerConstraint();
    constraint->type_ = TrackerConstraint::PLANE;
    // The first eight points are put on the ground plane y = -1.
    for (int i = 0; i < 8; ++i) {
        s.truePoints[size_t(i)].y = -1.0;
        UserTrackData* data = s.trackers[size_t(i)]->getTrackData(s.truth->linkedId_);
        for (int f = 0; f < kFrames; ++f) {
            const Vector3 h = mat34MulPoint(s.truePoints[size_t(i)], s.truth->getProjectionMatrix(f));
            data->setKey(f, UserTrackData::KEYED, Point2(h.x / h.z, h.y / h.z), 1.0f, Vector3());
        }
        s.trackers[size_t(i)]->solvedPos_ = s.truePoints[size_t(i)] + Vector3(0.0, 0.05 * ((i % 3) - 1), 0.0);
        constraint->addTracker(s.trackers[size_t(i)]->getId());
    }
    node.addConstraint(constraint);

    node.refineEntireSolve(false, s.solved.get(), s.trackers, 2, false);

    ASSERT_TRUE(constraint->targetPlane_.isSet());
    for (int i = 0; i < 8; ++i)
        EXPECT_LT(std::fabs(constraint->targetPlane_.distance(s.trackers[size_t(i)]->solvedPos_)), 1e-3) << i;
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(s.trackers[size_t(i)]->constraintIndex_, -1);
}
