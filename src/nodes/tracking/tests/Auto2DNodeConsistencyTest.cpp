#include "nodes/tracking/Auto2DNode.h"

#include "nodes/tracking/tests/TrackFixtures.h"
#include "tree/SceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <vector>

using namespace track_fixtures;

namespace {

// A PAL-sized picture: the free-camera threshold is then 2 pixels and the
// neighbour check's distances are the nominal ones.
constexpr int W = 720;
constexpr int H = 576;
constexpr int A = 4;
constexpr int B = 5;

struct Motion
{
    Point2 a;
    Point2 b;
};

// A track whose data runs from frame 0 to b, keyed at a and tracked at b,
// as a step leaves it.
UserTrack* trackedPair(const std::string& name, const TrackClip& clip, const Motion& m, bool isAuto = true)
{
    UserTrack* track = keyedTrack(name, clip, A, m.a, 7.0f, 16.0f);
    track->auto_ = isAuto;
    UserTrackData& data = *track->getTrackData(clip.trackClipId());
    data.setStartFrame(0);
    data.setEndFrame(B);
    data.setKey(B, UserTrackData::TRACKED, m.b, 0.95f, Vector3());
    return track;
}

struct Vec3
{
    double x, y, z;
};

Vec3 rotate(const Vec3& p, double yawDegrees, double pitchDegrees)
{
    const double a = yawDegrees * std::numbers::pi / 180.0;
    const double b = pitchDegrees * std::numbers::pi / 180.0;
    const Vec3 q{std::cos(a) * p.x + std::sin(a) * p.z, p.y, -std::sin(a) * p.x + std::cos(a) * p.z};
    return {q.x, std::cos(b) * q.y - std::sin(b) * q.z, std::sin(b) * q.y + std::cos(b) * q.z};
}

Point2 project(const Vec3& p)
{
    return {360.0 + 800.0 * p.x / p.z, 288.0 + 800.0 * p.y / p.z};
}

// Scene points seen from a camera at the origin and from a second one:
// rotated (yaw, pitch) and moved by t. Points keep inside the picture.
std::vector<Motion> cameraMotion(int n, double yaw, double pitch, const Vec3& t, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0), depth(3.0, 12.0);
    std::vector<Motion> out;
    while (int(out.size()) < n) {
        const double z = depth(random);
        const Vec3 p{u(random) * 0.35 * z, u(random) * 0.28 * z, z};
        const Vec3 moved = rotate({p.x - t.x, p.y - t.y, p.z - t.z}, yaw, pitch);
        const Motion m{project(p), project(moved)};
        if (m.b.x > 20 && m.b.x < W - 20 && m.b.y > 20 && m.b.y < H - 20)
            out.push_back(m);
    }
    return out;
}

struct Fixture
{
    std::unique_ptr<RasterClip> clip = describedClip(W, H, 0, 10);
    Auto2DNode node{"Auto2D1"};
    std::vector<UserTrack*> steps;

    // Adds the tracks to the node and, unless told otherwise, to the step
    // list; the outliers' second positions move by `offset`.
    std::vector<UserTrack*> add(const std::vector<Motion>& motions, const std::set<int>& outliers, Point2 offset,
                                bool stepped = true)
    {
        std::vector<UserTrack*> added;
        for (size_t i = 0; i < motions.size(); ++i) {
            Motion m = motions[i];
            if (outliers.count(int(i)))
                m.b = m.b + offset;
            UserTrack* t = trackedPair("Auto" + std::to_string(node.getTrackers().size()), *clip, m);
            node.addTracker(t);
            if (stepped)
                steps.push_back(t);
            added.push_back(t);
        }
        return added;
    }

    void check(int kind)
    {
        node.checkConsistency(kind, steps, clip.get(), A, B, W, H, 1.0f, 1.0f, IntRectangle(0, W - 1, 0, H - 1), 1);
    }

    const UserTrackData& data(const UserTrack* t) const { return *t->getTrackData(clip->trackClipId()); }

    // Every track of the list ended at a exactly when its index is listed.
    void expectEnded(const std::vector<UserTrack*>& tracks, const std::set<int>& ended)
    {
        for (size_t i = 0; i < tracks.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "track " << i);
            const bool end = ended.count(int(i)) > 0;
            EXPECT_EQ(tracks[i]->trackFailed_, end);
            EXPECT_EQ(data(tracks[i]).outPoint_, end ? A : B);
            EXPECT_EQ(tracks[i]->referenceWindows_.empty(), true);
        }
    }
};

} // namespace

TEST(Auto2DNodeCheckConsistency, FreeCameraEndsTheTracksOffTheirEpipolarLines)
{
    Fixture f;
    // Depth from 3 to 12 with a sideways move: parallax that no homography
    // explains, so the fundamental matrix must judge.
    const std::vector<Motion> motions = cameraMotion(60, 2.0, 0.5, {0.4, 0.05, 0.2}, 1);
    const std::set<int> outliers = {3, 17, 29, 44, 58};
    // Across the motion, off any epipolar line (which run about sideways).
    std::vector<UserTrack*> tracks = f.add(motions, outliers, {0.0, 14.0});
    f.check(1);
    f.expectEnded(tracks, outliers);
}

TEST(Auto2DNodeCheckConsistency, RotationOnlyEndsTheTracksTheHomographyDoesNotMap)
{
    Fixture f;
    const std::vector<Motion> motions = cameraMotion(40, 3.0, -1.5, {0.0, 0.0, 0.0}, 2);
    const std::set<int> outliers = {0, 11, 25};
    std::vector<UserTrack*> tracks = f.add(motions, outliers, {7.0, -7.0});
    f.check(2);
    f.expectEnded(tracks, outliers);

    // Kind 1 with only 7 pairs has no fundamental matrix: the homography
    // judges.
    Fixture few;
    std::vector<UserTrack*> seven = few.add(std::vector<Motion>(motions.begin(), motions.begin() + 7), {2}, {12, 9});
    few.check(1);
    few.expectEnded(seven, {2});

    // Below 4 pairs nothing is judged.
    Fixture three;
    std::vector<UserTrack*> wild = three.add(std::vector<Motion>(motions.begin(), motions.begin() + 3), {0, 1},
                                             {40.0, -25.0});
    three.check(2);
    three.expectEnded(wild, {});
}

TEST(Auto2DNodeCheckConsistency, TracksOutsideTheStepAndGuidesHelpButAreNeverEnded)
{
    const std::vector<Motion> motions = cameraMotion(14, -2.0, 1.0, {0.0, 0.0, 0.0}, 3);
    for (bool guided : {false, true}) {
        SCOPED_TRACE(guided ? "guided" : "not guided");
        Fixture f;
        f.node.guided_ = guided;
        // Three tracks of this step, one of them off: too few to judge alone.
        std::vector<UserTrack*> tracks = f.add({motions[0], motions[1], motions[2]}, {1}, {15.0, 10.0});
        // Manual tracks of the input in the current group guide the fit;
        // one of them is off as well, and a track of another group is off
        // and would not count.
        SceneObject input;
        for (int i = 3; i < 13; ++i) {
            Motion m = motions[size_t(i)];
            if (i == 4)
                m.b = m.b + Point2(-20.0, 5.0);
            input.addTracker(trackedPair("User" + std::to_string(i), *f.clip, m, false));
        }
        UserTrack* stranger = trackedPair("Other", *f.clip, {motions[13].a, motions[13].b + Point2(9, 9)}, false);
        stranger->setGroup(UniqueId::createRandom());
        input.addTracker(stranger);
        f.node.setInputSceneObject(0, &input);
        f.check(2);
        f.expectEnded(tracks, guided ? std::set<int>{1} : std::set<int>{});
        for (const UserTrack* guide : input.getTrackers())
            EXPECT_FALSE(guide->trackFailed_);
        f.node.setInputSceneObject(0, nullptr);
    }

    // An outlier that was not tracked in this step stays.
    Fixture f;
    const std::vector<Motion> more = cameraMotion(20, 1.0, 1.0, {0.0, 0.0, 0.0}, 4);
    std::vector<UserTrack*> stepped = f.add(std::vector<Motion>(more.begin(), more.begin() + 15), {}, {});
    std::vector<UserTrack*> earlier = f.add(std::vector<Motion>(more.begin() + 15, more.end()), {0}, {20.0, 0.0}, false);
    f.check(2);
    f.expectEnded(stepped, {});
    f.expectEnded(earlier, {});
}

namespace {

// A smooth, non-rigid motion field over a grid of tracks.
std::vector<Motion> flowField()
{
    std::vector<Motion> out;
    for (int y = 40; y < H - 40; y += 50)
        for (int x = 40; x < W - 40; x += 55) {
            const Point2 a(x + 0.25 * (y % 7), y + 0.5 * (x % 5));
            const Point2 d(5.0 + 0.006 * (a.x - 360.0), -3.0 + 0.008 * (a.y - 288.0) + 0.003 * (a.x - 360.0));
            out.push_back({a, a + d});
        }
    return out;
}

Point2 rotated(const Motion& m, double degrees)
{
    const double r = degrees * std::numbers::pi / 180.0;
    const Point2 d = m.b - m.a;
    return m.a + Point2(d.x * std::cos(r) - d.y * std::sin(r), d.x * std::sin(r) + d.y * std::cos(r));
}

} // namespace

TEST(Auto2DNodeCheckConsistency, NeighbourMotionEndsTracksByAngleAndLength)
{
    const std::vector<Motion> field = flowField();
    ASSERT_GT(field.size(), 60u);
    Fixture f;
    std::vector<Motion> motions = field;
    const int reversed = 20, still = 33, longer = 47, bent = 12;
    motions[reversed].b = motions[reversed].a - (motions[reversed].b - motions[reversed].a);
    motions[still].b = motions[still].a;
    motions[longer].b = motions[longer].a + (motions[longer].b - motions[longer].a) * 4.0;
    motions[bent].b = rotated(motions[bent], 15.0);
    std::vector<UserTrack*> tracks = f.add(motions, {}, {});
    f.check(3);
    // Kind 3 takes 35 degrees, so the bent track stays.
    f.expectEnded(tracks, {reversed, still, longer});
    // The first pass's scores stay with the tracks.
    EXPECT_GT(tracks[0]->motionWeight_, 0.9f);
    EXPECT_GT(tracks[bent]->motionWeight_, 0.9f);
    EXPECT_LT(tracks[reversed]->motionWeight_, 0.05f);
    EXPECT_EQ(tracks[still]->motionWeight_, 0.0f);
}

TEST(Auto2DNodeCheckConsistency, TighterKindsTakeSmallerAngles)
{
    const std::vector<Motion> field = flowField();
    struct Case {
        int kind;
        double degrees;
        bool ends;
    };
    const Case cases[] = {
        {3, 25.0, false}, {4, 25.0, true}, {5, 25.0, true},
        {3, 15.0, false}, {4, 15.0, false}, {5, 15.0, true}, {9, 15.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.degrees << " degrees");
        Fixture f;
        std::vector<Motion> motions = field;
        const int bent = 26;
        motions[bent].b = rotated(motions[bent], c.degrees);
        std::vector<UserTrack*> tracks = f.add(motions, {}, {});
        f.check(c.kind);
        f.expectEnded(tracks, c.ends ? std::set<int>{bent} : std::set<int>{});
    }
}

TEST(Auto2DNodeCheckConsistency, PredictionKeysWhereTheNeighboursPointUnlessTheWindowLeavesTheRegion)
{
    const std::vector<Motion> field = flowField();
    Fixture f;
    f.node.predict_ = true;
    std::vector<Motion> motions = field;
    const int inside = 20;
    motions[inside].b = motions[inside].a - Point2(6.0, -4.0);
    // A track near the left edge that jumped: its predicted window (15
    // pixels wide) would reach x = -1.
    const Motion edge{{1.0, 300.0}, {1.0 + 5.0 - 0.006 * 359.0 + 20.0, 300.0}};
    motions.push_back(edge);
    std::vector<UserTrack*> tracks = f.add(motions, {}, {});
    f.check(3);

    const int last = int(tracks.size()) - 1;
    f.expectEnded(tracks, {last});
    const UserTrackData& data = f.data(tracks[inside]);
    EXPECT_TRUE(data.isKeyed(B));
    EXPECT_EQ(data.getScore(B), 0.0f);
    // The neighbours' motion is affine here, so the prediction is the field.
    EXPECT_NEAR(data.getPosition(B).x, field[inside].b.x, 0.3);
    EXPECT_NEAR(data.getPosition(B).y, field[inside].b.y, 0.3);
    // Tracks that agree keep their tracked keys.
    EXPECT_TRUE(f.data(tracks[0]).isTracked(B));
}

TEST(Auto2DNodeCheckConsistency, NothingHappensForKindZeroOrWithoutTracks)
{
    Fixture f;
    std::vector<Motion> motions = flowField();
    motions[3].b = motions[3].a;
    std::vector<UserTrack*> tracks = f.add(motions, {}, {});
    f.check(0);
    f.expectEnded(tracks, {});

    Fixture empty;
    empty.check(3);
    empty.check(1);
}
