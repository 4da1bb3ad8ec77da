#include "nodes/solver/CameraSolveNode.h"

#include "geometry/Camera.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

class SearchNode : public CameraSolveNode
{
public:
    SearchNode() : CameraSolveNode("solve") {}
    using CameraSolveNode::initialFrameA_;
    using CameraSolveNode::initialFrameB_;
    using CameraSolveNode::refineTrackers_;
};

// Tracks drawn in the image of one clip; the node's solve list holds them.
class Scene
{
public:
    Scene()
    {
        camera_.linkedId_ = clip_;
        camera_.extents_ = IntRectangle(kWidth, kHeight);
    }
    ~Scene()
    {
        node_.refineTrackers_.clear();
    }

    // A tracker measured on first..last at position(frame).
    void addTrack(int first, int last, const std::function<Point2(int)>& position)
    {
        auto track = std::make_unique<UserTrack>("t", true);
        UserTrackData data;
        data.clipId_ = clip_;
        data.setStartFrame(first);
        data.setEndFrame(last);
        for (int f = first; f <= last; ++f)
            data.setKey(f, UserTrackData::TRACKED, position(f), 1.0f, Vector3());
        track->addTrackData(data);
        node_.refineTrackers_.push_back(track.get());
        tracks_.push_back(std::move(track));
    }

    // count trackers on first..last at spread-out starting points, each
    // moving by velocity(frame) pixels per frame along x.
    void addGroup(int count, int first, int last, double velocity)
    {
        for (int i = 0; i < count; ++i) {
            const Point2 start(100.0 + 37.0 * i, 200.0 + 23.0 * i);
            addTrack(first, last, [=](int f) { return Point2(start.x + velocity * f, start.y); });
        }
    }

    bool find(int first, int last, int minimum, int lower)
    {
        return node_.findInitialFrames(&camera_, first, last, minimum, lower);
    }

    std::pair<int, int> frames() const { return {node_.initialFrameA_, node_.initialFrameB_}; }

    UniqueId clip_ = UniqueId::createRandom();
    Camera camera_;
    SearchNode node_;
    std::vector<std::unique_ptr<UserTrack>> tracks_;
};

// Runs the search with a given number of worker portions.
bool findWithThreads(Scene& scene, int threads, int first, int last, int minimum, int lower)
{
    const std::string value = std::to_string(threads);
    setenv("MULTI_THREADER_NUM_THREADS", value.c_str(), 1);
    const bool found = scene.find(first, last, minimum, lower);
    unsetenv("MULTI_THREADER_NUM_THREADS");
    return found;
}

} // namespace

// Two overlapping groups moving alike: the pair spanning the first group
// keeps all its trackers; pairs reaching into the second group lose half of
// the first frame's trackers.
TEST(InitialFrames, PrefersTheWidestPairThatKeepsItsTrackers)
{
    struct Case {
        const char* name;
        int fixedA, fixedB, skip;
        int minimum, lower;
        bool found;
        int a, b;
    };
    const Case cases[] = {
        {"free search", -1, -1, -1, 6, 4, true, 0, 39},
        {"retries down to what the overlap shares", -1, -1, -1, 45, 4, true, 20, 39},
        {"only the overlap has enough trackers", -1, -1, -1, 30, 25, true, 20, 39},
        {"lower bound above every pair", -1, -1, -1, 50, 45, false, -1, -1},
        {"skip frame never chosen", -1, -1, 0, 6, 4, true, 1, 39},
        {"first frame fixed", 12, -1, -1, 6, 4, true, 12, 39},
        {"second frame fixed", -1, 50, -1, 6, 4, true, 20, 50},
        {"fixed first frame outside the range", 70, -1, -1, 6, 4, false, -1, -1},
        {"fixed second frame outside the range", -1, 60, -1, 6, 4, false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.addGroup(20, 0, 39, 3.0);
        scene.addGroup(20, 20, 59, 3.0);
        scene.node_.initialFrameA_ = c.fixedA;
        scene.node_.initialFrameB_ = c.fixedB;
        if (c.skip >= 0)
            scene.node_.addSkipFrame(0, c.skip);
        EXPECT_EQ(scene.find(0, 59, c.minimum, c.lower), c.found);
        const auto [a, b] = scene.frames();
        if (c.found) {
            EXPECT_EQ(a, c.a);
            EXPECT_EQ(b, c.b);
        } else {
            EXPECT_EQ(a, c.fixedA);
            EXPECT_EQ(b, c.fixedB);
        }
    }
}

TEST(InitialFrames, RetriesLowerTheSharedCountByThirds)
{
    // Five trackers in common at most: 9 fails, 6 fails, 4 finds them.
    Scene scene;
    scene.addGroup(5, 0, 19, 2.0);
    EXPECT_TRUE(scene.find(0, 19, 9, 4));
    EXPECT_EQ(scene.frames(), std::make_pair(0, 19));

    // Three in common: 9, 6, 4 all fail.
    Scene few;
    few.addGroup(3, 0, 19, 2.0);
    EXPECT_FALSE(few.find(0, 19, 9, 4));
    EXPECT_EQ(few.frames(), std::make_pair(-1, -1));
}

TEST(InitialFrames, TrackersThatDoNotMoveGiveNoPair)
{
    Scene scene;
    scene.addGroup(30, 0, 29, 0.0);
    EXPECT_FALSE(scene.find(0, 29, 6, 4));
    EXPECT_EQ(scene.frames(), std::make_pair(-1, -1));

    Scene empty;
    EXPECT_FALSE(empty.find(0, 29, 6, 4));
}

TEST(InitialFrames, EqualScoresGoToTheLowestStartFrameOnAnyThreadCount)
{
    // Every tracker jumps once, between frames 9 and 10: every pair across
    // the jump scores the same, and (0, 10) comes first.
    for (int threads : {1, 3, 16}) {
        SCOPED_TRACE(threads);
        Scene scene;
        for (int i = 0; i < 12; ++i)
            scene.addTrack(0, 29, [i](int f) { return Point2(50.0 + 60.0 * i + (f >= 10 ? 25.0 : 0.0), 300.0); });
        EXPECT_TRUE(findWithThreads(scene, threads, 0, 29, 6, 4));
        EXPECT_EQ(scene.frames(), std::make_pair(0, 10));
    }
}

TEST(InitialFrames, PicksParallaxWithSharedTrackersOnAMovingCamera)
{
    // A camera tracking sideways past random points: points enter and leave
    // the image, so far-apart frames share few trackers.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> lateral(-12.0, 12.0), height(-3.0, 3.0), depth(5.0, 30.0);
    std::normal_distribution<double> noise(0.0, 0.3);
    const double focal = 1500.0;
    const int frames = 80;
    auto project = [&](const Vector3& p, int f, Point2& out) {
        const double cx = 0.1 * f; // camera x position
        const double x = p.x - cx;
        out = Point2(kWidth / 2.0 + focal * x / p.z, kHeight / 2.0 + focal * p.y / p.z);
        return out.x >= 0 && out.x < kWidth && out.y >= 0 && out.y < kHeight;
    };

    std::vector<std::vector<Point2>> paths;
    std::vector<std::pair<int, int>> spans;
    for (int i = 0; i < 300; ++i) {
        const Vector3 p(lateral(random), height(random), depth(random));
        int first = -1, last = -1;
        std::vector<Point2> path(frames);
        for (int f = 0; f < frames; ++f) {
            Point2 q;
            if (project(p, f, q)) {
                if (first < 0)
                    first = f;
                last = f;
            } else if (first >= 0) {
                break;
            }
            path[size_t(f)] = Point2(q.x + noise(random), q.y + noise(random));
        }
        if (first >= 0 && last > first) {
            paths.push_back(path);
            spans.emplace_back(first, last);
        }
    }

    std::pair<int, int> answers[2];
    int k = 0;
    for (int threads : {1, 16}) {
        Scene scene;
        for (size_t i = 0; i < paths.size(); ++i) {
            const std::vector<Point2>& path = paths[i];
            scene.addTrack(spans[i].first, spans[i].second, [&path](int f) { return path[size_t(f)]; });
        }
        ASSERT_TRUE(findWithThreads(scene, threads, 0, frames - 1, 20, 4));
        answers[k++] = scene.frames();
    }
    EXPECT_EQ(answers[0], answers[1]);

    const auto [a, b] = answers[0];
    ASSERT_LT(a, b);
    int shared = 0;
    for (const auto& [first, last] : spans)
        if (first <= a && b <= last)
            ++shared;
    EXPECT_GE(shared, 20);
    // The chosen frames are far apart: parallax beats neighbouring frames.
    EXPECT_GE(b - a, 10);
}
