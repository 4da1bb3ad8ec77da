#include "nodes/solver/CameraSolveConstraintData.h"
#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/TrackerConstraint.h"
#include "support/ObservedPointScene.h"

#include "testsupport/AssertionCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace observed_scene;

namespace {

std::unique_ptr<Camera> dollyCamera()
{
    return makeCamera(
        frameRange(0, 19), [](int f) { return Vector3(-2.0 + 0.2 * f, 1.0, -10.0); }, Vector3(0, 0, 0));
}

std::unique_ptr<Camera> sideCamera()
{
    return makeCamera(
        frameRange(0, 19), [](int f) { return Vector3(8.0, 2.0 - 0.1 * f, -6.0); }, Vector3(0, 0, 0));
}

// The trackers of a test, owned, with the raw list the solver takes.
struct Trackers
{
    std::vector<std::unique_ptr<UserTrack>> owned;
    std::vector<UserTrack*> list;

    UserTrack* add(std::unique_ptr<UserTrack> t)
    {
        owned.push_back(std::move(t));
        list.push_back(owned.back().get());
        return list.back();
    }
    UserTrack* add()
    {
        auto t = std::make_unique<UserTrack>();
        t->solved_ = true;
        return add(std::move(t));
    }
};

TrackerConstraint* newConstraint(int type, const std::vector<UserTrack*>& members)
{
    auto* c = new TrackerConstraint;
    c->type_ = type;
    for (const UserTrack* t : members)
        c->addTracker(t->getId());
    return c;
}

// The true targets of the tests.
const Vector3 kPoint(0.3, -0.2, 0.4);
const Vector3 kLineOrigin(-1.0, 0.0, 0.5);
const Vector3 kLineDirection = vec3Normalised(Vector3(1.0, 0.3, -0.2));
const Vector3 kPlanePoint(0.0, -0.3, 0.2);
// Facing the cameras: trackers are put on it along their viewing rays.
const Vector3 kPlaneNormal = vec3Normalised(Vector3(0.3, 0.4, -1.0));

// n points on the true target of the type, spread over a metre or so.
std::vector<Vector3> pointsOn(int type, int n, unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> spread(-1.2, 1.2);
    const Vector3 u = vec3Normalised(vec3Cross(kPlaneNormal, Vector3(1, 0, 0)));
    const Vector3 v = vec3Cross(kPlaneNormal, u);
    std::vector<Vector3> points;
    for (int i = 0; i < n; ++i) {
        if (type == TrackerConstraint::POINT)
            points.push_back(kPoint);
        else if (type == TrackerConstraint::LINE)
            points.push_back(kLineOrigin + kLineDirection * (0.4 * i));
        else
            points.push_back(kPlanePoint + u * spread(engine) + v * spread(engine));
    }
    return points;
}

// How far a point lies from the true target of the type.
double offTarget(int type, const Vector3& X)
{
    if (type == TrackerConstraint::POINT)
        return vec3Length(X - kPoint);
    if (type == TrackerConstraint::LINE)
        return Ray3(kLineOrigin, kLineDirection).distanceTo(X);
    return std::fabs(vec3Dot(X - kPlanePoint, kPlaneNormal));
}

TEST(CameraSolveConstraintTest, FetchTakesUsableConstraintsAndEachTrackerOnce)
{
    CameraSolveNode node("solver");
    Trackers t;
    for (int i = 0; i < 12; ++i)
        t.add();
    auto& L = t.list;
    L[9]->solved_ = false;
    L[10]->active_ = false;
    UserTrack outsider;

    // 0: a plane of three: not usable, its trackers stay free.
    node.addConstraint(newConstraint(TrackerConstraint::PLANE, {L[0], L[1], L[2]}));
    // 1: a plane of four (one id not in the list): usable.
    node.addConstraint(newConstraint(TrackerConstraint::PLANE, {L[0], L[1], &outsider, L[2], L[3]}));
    // 2: a line sharing tracker 3 with 1: left with two, not usable.
    node.addConstraint(newConstraint(TrackerConstraint::LINE, {L[3], L[4], L[5]}));
    // 3: an inactive point constraint.
    TrackerConstraint* inactive = newConstraint(TrackerConstraint::POINT, {L[6], L[7]});
    inactive->active_ = false;
    node.addConstraint(inactive);
    // 4: a point of an unsolved, an inactive and two usable trackers.
    node.addConstraint(newConstraint(TrackerConstraint::POINT, {L[9], L[10], L[6], L[8]}));

    for (UserTrack* u : L)
        u->constraintIndex_ = 7;
    std::vector<TrackerConstraint*> out = {nullptr};
    node.fetchActiveConstraints(L, out, 1, nullptr);
    const auto& all = node.getConstraints();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], all[1]);
    EXPECT_EQ(out[1], all[4]);
    EXPECT_EQ(all[0]->trackerIndices_, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(all[1]->trackerIndices_, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(all[2]->trackerIndices_, (std::vector<int>{4, 5}));
    EXPECT_TRUE(all[3]->trackerIndices_.empty());
    EXPECT_EQ(all[4]->trackerIndices_, (std::vector<int>{6, 8}));
    const int expected[12] = {0, 0, 0, 0, -1, -1, 1, -1, 1, -1, -1, -1};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(L[i]->constraintIndex_, expected[i]) << i;

    // Mode 0 follows the flags, whatever the solved state; other modes take
    // nothing.
    uint8_t flags[12] = {1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1};
    node.fetchActiveConstraints(L, out, 0, flags);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(all[4]->trackerIndices_, (std::vector<int>{9, 6, 8}));
    // Without tracker 1 the plane keeps three and is dropped, and its
    // trackers are free for the line, which still lacks a third.
    flags[1] = 0;
    node.fetchActiveConstraints(L, out, 0, flags);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], all[4]);
    EXPECT_EQ(all[1]->trackerIndices_, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(all[2]->trackerIndices_, (std::vector<int>{3}));
    EXPECT_EQ(L[0]->constraintIndex_, -1);
    EXPECT_EQ(L[9]->constraintIndex_, 0);
    node.fetchActiveConstraints(L, out, 2, flags);
    EXPECT_TRUE(out.empty());
    for (UserTrack* u : L)
        EXPECT_EQ(u->constraintIndex_, -1);
}

TEST(CameraSolveConstraintTest, TargetsAreBuiltFromTheBasisAndMetAlongViewingRays)
{
    const auto camera = dollyCamera();
    const Matrix3x4 M = mat34Inverse(camera->getProjectionMatrix(0));
    const Vector3 C = camera->getTranslation(0);

    for (int type : {TrackerConstraint::POINT, TrackerConstraint::LINE, TrackerConstraint::PLANE}) {
        TrackerConstraint c;
        c.type_ = type;
        std::vector<Vector3> basis;
        const std::vector<Vector3> on = pointsOn(type, 6, 3);
        for (int i = 0; i < c.getNumRequiredTrackers(); ++i)
            basis.push_back(on[i]);
        c.buildTarget(basis);
        // A point of the target seen at frame 0 is found again from its
        // image position.
        for (int i = 0; i < 6; ++i) {
            const Point2 p = project(*camera, 0, on[i]);
            const Vector3 X = c.evaluate(M, C, p.x, p.y);
            EXPECT_LT(vec3Length(X - on[i]), 1e-4) << TrackerConstraint::typeName(type) << " " << i;
        }
    }

    // A ray parallel to the plane meets it nowhere: its point nearest the
    // origin. A ray parallel to the line: the line's origin.
    TrackerConstraint plane;
    plane.buildTarget({Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(0, 1, 1)});
    const Matrix3x4 level = mat34Identity();
    const Vector3 origin(0, 0, 0);
    const Vector3 onPlane = plane.evaluate(level, origin, 1.0, 0.0);
    EXPECT_NEAR(onPlane.x, 0.0, 1e-6);
    EXPECT_NEAR(std::fabs(onPlane.y), 1.0, 1e-6);
    EXPECT_NEAR(onPlane.z, 0.0, 1e-6);
    TrackerConstraint line;
    line.type_ = TrackerConstraint::LINE;
    line.buildTarget({Vector3(0, 2, 0), Vector3(0, 2, 1)});
    const Vector3 onLine = line.evaluate(level, origin, 0.0, 0.0);
    EXPECT_EQ(onLine, Vector3(0, 2, 0));

    AssertionCapture checks;
    TrackerConstraint odd;
    odd.type_ = 7;
    EXPECT_EQ(odd.evaluate(level, origin, 1.0, 1.0), Vector3());
    EXPECT_GT(checks.reports(), 0);
}

// A record of noise-free observations of trackers on the true target of
// the type, seen by one camera at frames 0, 5 and 10; the basis is the
// first trackers at frame 0, every reference at frame 0.
struct ConstraintRecord
{
    TrackerConstraint constraint;
    std::vector<int> basis;
    std::vector<double> uv;
    std::vector<Matrix3x4> P;
    std::vector<int> owner;
    std::vector<Matrix3x4> refInverse;
    std::vector<Vector3> refCentre;
    std::vector<double> refUV;
    std::vector<Vector3> points;
    CameraSolveConstraintData data;

    ConstraintRecord(const Camera& camera, int type, bool offsets)
    {
        constraint.type_ = type;
        points = pointsOn(type, 5, 11);
        const int frames[3] = {0, 5, 10};
        for (int k = 0; k < int(points.size()); ++k) {
            for (int f : frames) {
                const Point2 p = project(camera, f, points[k]);
                if (f == 0) {
                    if (k < constraint.getNumRequiredTrackers())
                        basis.push_back(int(owner.size()));
                    refInverse.push_back(mat34Inverse(camera.getProjectionMatrix(0)));
                    refCentre.push_back(camera.getTranslation(0));
                    refUV.push_back(p.x);
                    refUV.push_back(p.y);
                }
                uv.push_back(p.x);
                uv.push_back(p.y);
                P.push_back(camera.getProjectionMatrix(f));
                owner.push_back(k);
            }
        }
        data.numBasis_ = int(basis.size());
        data.basisObs_ = basis.data();
        data.constraint_ = &constraint;
        data.basisCamera_ = &camera;
        data.basisCentre_ = camera.getTranslation(0);
        data.basisInverse_ = mat34Inverse(camera.getProjectionMatrix(0));
        data.numObs_ = int(owner.size());
        data.obsUV_ = uv.data();
        data.obsP_ = P.data();
        data.obsTracker_ = owner.data();
        data.offsets_ = offsets;
        data.numTrackers_ = int(points.size());
        data.refInverse_ = refInverse.data();
        data.refCentre_ = refCentre.data();
        data.refUV_ = refUV.data();
    }

    // The variables of the truth.
    std::vector<double> truth() const
    {
        std::vector<double> x;
        for (int i = 0; i < data.numBasis_; ++i) {
            x.push_back(1.0 / vec3Length(points[owner[basis[i]]] - data.basisCentre_));
            if (data.offsets_) {
                x.push_back(0.0);
                x.push_back(0.0);
            }
        }
        return x;
    }
};

TEST(CameraSolveConstraintTest, ObjectiveIsZeroAtTheTruth)
{
    const auto camera = dollyCamera();
    for (int type : {TrackerConstraint::POINT, TrackerConstraint::LINE, TrackerConstraint::PLANE}) {
        for (bool offsets : {false, true}) {
            ConstraintRecord record(*camera, type, offsets);
            std::vector<double> x = record.truth();
            int m = 2 * record.data.numObs_;
            int n = int(x.size());
            EXPECT_EQ(n, record.constraint.getNumRequiredTrackers() * (offsets ? 3 : 1));
            std::vector<double> r(m, 1.0);
            AssertionCapture checks;
            CameraSolveNode::constraintObjectiveLM(&record.data, &m, &n, x.data(), r.data(), nullptr);
            double worst = 0.0;
            for (double v : r)
                worst = std::max(worst, std::fabs(v));
            // The plane is kept in single precision.
            EXPECT_LT(worst, 1e-3) << TrackerConstraint::typeName(type) << " offsets " << offsets;
            EXPECT_EQ(checks.reports(), 0);

            // Miscounts are reported.
            int mm = m - 2;
            int nn = n + 1;
            x.push_back(0.0);
            CameraSolveNode::constraintObjectiveLM(&record.data, &mm, &nn, x.data(), r.data(), nullptr);
            EXPECT_NE(checks.text().find("idx == *n"), std::string::npos);
            EXPECT_NE(checks.text().find("fidx == *m"), std::string::npos);
        }
    }
}

TEST(CameraSolveConstraintTest, TrackersPlacedOnAPointLineOrPlaneRecoverIt)
{
    const auto a = dollyCamera();
    const auto b = sideCamera();
    const std::vector<Camera*> cameras = {a.get(), b.get()};
    std::mt19937 engine(5);
    std::normal_distribution<double> jitter(0.0, 0.05);

    for (int type : {TrackerConstraint::POINT, TrackerConstraint::LINE, TrackerConstraint::PLANE}) {
        for (bool offsets : {false, true}) {
            CameraSolveNode node("solver");
            Noise noise(0.3, 21);
            Trackers t;
            const std::vector<Vector3> truth = pointsOn(type, 6, 17);
            for (const Vector3& X : truth) {
                UserTrack* u = t.add(makeTracker(X, {a.get(), b.get()}, {frameRange(0, 19), frameRange(0, 19)}, noise));
                u->solved_ = true;
                u->solvedPos_ = X + Vector3(jitter(engine), jitter(engine), jitter(engine));
            }
            node.addConstraint(newConstraint(type, t.list));
            std::vector<TrackerConstraint*> active;
            node.fetchActiveConstraints(t.list, active, 1, nullptr);
            ASSERT_EQ(active.size(), 1u);

            const std::string name = TrackerConstraint::typeName(type);
            double before = 0.0;
            for (const UserTrack* u : t.list)
                before = std::max(before, offTarget(type, u->solvedPos_));
            ASSERT_TRUE(CameraSolveNode::refineConstraint(false, active[0], cameras, t.list, offsets)) << name;
            double after = 0.0;
            double fromTruth = 0.0;
            for (size_t i = 0; i < truth.size(); ++i) {
                after = std::max(after, offTarget(type, t.list[i]->solvedPos_));
                fromTruth = std::max(fromTruth, vec3Length(t.list[i]->solvedPos_ - truth[i]));
            }
            EXPECT_LT(after, 0.01) << name << " offsets " << offsets;
            EXPECT_GT(before, 10.0 * after) << name << " offsets " << offsets;
            // Each tracker slides along its own ray only: near its truth too.
            EXPECT_LT(fromTruth, 0.02) << name << " offsets " << offsets;
            if (type == TrackerConstraint::PLANE) {
                const Plane& p = active[0]->targetPlane_;
                const Vector3 n = vec3Normalised(Vector3(p.a, p.b, p.c));
                EXPECT_GT(std::fabs(vec3Dot(n, kPlaneNormal)), std::cos(2.0 * kDegreesToRadians));
            } else if (type == TrackerConstraint::LINE) {
                EXPECT_GT(std::fabs(vec3Dot(active[0]->targetLine_.direction, kLineDirection)),
                          std::cos(2.0 * kDegreesToRadians));
            } else {
                EXPECT_LT(vec3Length(active[0]->targetPoint_ - kPoint), 0.02);
            }
        }
    }
}

TEST(CameraSolveConstraintTest, RobustFitDiscountsOutliersOfHardTrackersToo)
{
    const auto a = dollyCamera();
    const auto b = sideCamera();
    const std::vector<Camera*> cameras = {a.get(), b.get()};

    // Four hard trackers on one point; a few of their later observations
    // are far off. The first ones (the references) are good.
    auto fit = [&](bool robust) {
        CameraSolveNode node("solver");
        Noise noise(0.2, 8);
        Trackers t;
        for (int i = 0; i < 4; ++i) {
            UserTrack* u = t.add(makeTracker(kPoint, {a.get(), b.get()}, {frameRange(0, 19), frameRange(0, 19)},
                                             noise));
            u->hard_ = true;
            u->solved_ = true;
            u->solvedPos_ = kPoint + Vector3(0.03, 0.02, -0.04);
            UserTrackData* data = u->getTrackData(cameraClip(*b));
            for (int f : {5, 11, 17})
                data->setKey(f, UserTrackData::TRACKED, data->getPosition(f) + Point2(30.0, 35.0), 1.0f,
                             Vector3());
        }
        node.addConstraint(newConstraint(TrackerConstraint::POINT, t.list));
        std::vector<TrackerConstraint*> active;
        node.fetchActiveConstraints(t.list, active, 1, nullptr);
        EXPECT_EQ(active.size(), 1u);
        if (active.empty())
            return 1e9;
        EXPECT_TRUE(CameraSolveNode::refineConstraint(robust, active[0], cameras, t.list, false));
        return vec3Length(active[0]->targetPoint_ - kPoint);
    };
    const double plain = fit(false);
    const double robust = fit(true);
    EXPECT_LT(robust, 0.5 * plain);
}

TEST(CameraSolveConstraintTest, EdgeCases)
{
    const auto camera = dollyCamera();
    auto single = makeCamera({4}, [](int) { return Vector3(0, 1, -10); }, Vector3(0, 0, 0));
    Noise none(0.0);

    struct Case
    {
        const char* name;
        int type;
        // Frames each tracker is seen at by the dolly camera (empty: no data).
        std::vector<std::vector<int>> seen;
        std::vector<bool> solved;
        bool offsets;
        bool singleKeyCamera;
        bool result;
        bool moves;
        bool reports;
    };
    const std::vector<Case> cases = {
        {"too few trackers", TrackerConstraint::PLANE, {{0, 1}, {0, 1}, {0, 1}}, {true, true, true}, false, false,
         false, false, false},
        {"no solved tracker", TrackerConstraint::POINT, {{0, 1}, {0, 1}}, {false, false}, false, false, true, false,
         false},
        {"one observation bound", TrackerConstraint::POINT, {{4}, {4}}, {true, false}, false, true, true, false,
         false},
        {"fewer residuals than variables", TrackerConstraint::POINT, {{6}, {6}}, {true, false}, true, false, false,
         false, false},
        {"never seen together", TrackerConstraint::PLANE, {{0, 1}, {2, 3}, {4, 5}, {6, 7}},
         {true, true, true, true}, false, false, false, false, false},
        {"a tracker without observations", TrackerConstraint::LINE, {{0, 1}, {0, 1}, {}},
         {true, true, true}, false, false, false, false, true},
        {"a tracker seen in one frame", TrackerConstraint::LINE, {frameRange(0, 19), frameRange(0, 19), {7}},
         {true, true, true}, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        CameraSolveNode node("solver");
        Trackers t;
        const std::vector<Vector3> truth = pointsOn(c.type, int(c.seen.size()), 2);
        const Camera* seenBy = c.singleKeyCamera ? single.get() : camera.get();
        for (size_t i = 0; i < c.seen.size(); ++i) {
            auto u = std::make_unique<UserTrack>();
            if (c.seen[i].empty()) {
                // Data for the camera's clip, but hidden at every key.
                observe(*u, *seenBy, {0, 1}, truth[i], none);
                u->getTrackData(cameraClip(*seenBy))->inPoint_ = 40;
                u->getTrackData(cameraClip(*seenBy))->outPoint_ = 41;
            } else {
                observe(*u, *seenBy, c.seen[i], truth[i], none);
            }
            u->solved_ = c.solved[i];
            u->solvedPos_ = truth[i] + Vector3(0.05, -0.05, 0.05);
            t.add(std::move(u));
        }
        TrackerConstraint* constraint = newConstraint(c.type, t.list);
        node.addConstraint(constraint);
        // Every listed tracker takes part, solved or not.
        for (int i = 0; i < int(t.list.size()); ++i)
            constraint->trackerIndices_.push_back(i);

        std::vector<Vector3> before;
        for (const UserTrack* u : t.list)
            before.push_back(u->solvedPos_);
        AssertionCapture checks;
        const std::vector<Camera*> cameras = {c.singleKeyCamera ? single.get() : camera.get()};
        EXPECT_EQ(CameraSolveNode::refineConstraint(false, constraint, cameras, t.list, c.offsets), c.result)
            << c.name;
        bool moved = false;
        for (size_t i = 0; i < t.list.size(); ++i)
            moved = moved || t.list[i]->solvedPos_ != before[i];
        EXPECT_EQ(moved, c.moves) << c.name;
        EXPECT_EQ(checks.reports() > 0, c.reports) << c.name << checks.text();
    }
}

} // namespace
