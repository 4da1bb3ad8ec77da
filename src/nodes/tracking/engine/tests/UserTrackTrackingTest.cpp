#include "nodes/tracking/engine/TrackingParams.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"

#include "nodes/tracking/engine/tests/FakeTrackClip.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/ReferencePython.h"

#include "raster/PixelStructures.h"
#include "raster/RasterType.h"
#include "utils/MultiThreader.h"
#include "utils/MultiThreaderParam.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using Frame = RasterType<PixelRGBA8>;

// The frames' motion: per frame a shift, a turn and a scale about the image
// centre, then noise of the given deviation (grey levels).
struct Motion
{
    int width = 320, height = 240, frames = 6;
    double dx = 0.0, dy = 0.0, degrees = 0.0, scale = 1.0, noise = 2.0;
    int seed = 1;
    bool stereo = false;
};

struct Sequence
{
    std::vector<std::unique_ptr<Frame>> frames;
    // [frame][point]
    std::vector<std::vector<Point2>> truth;
    std::vector<std::vector<Point2>> lk;
    std::vector<std::vector<bool>> lkFound;
};

std::vector<double> readDoubles(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<double> values(bytes.size() / sizeof(double));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
    return values;
}

// Frames made by tests/data/track_frames.py, with where the points went and,
// with lkWindow > 0, where OpenCV's pyramidal Lucas-Kanade took them.
Sequence makeSequence(const Motion& m, const std::vector<Point2>& points, int lkWindow = 0, int lkLevels = 3)
{
    Sequence out;
    const QString python = ReferencePython::find("numpy, cv2");
    EXPECT_FALSE(python.isEmpty()) << "python3 with numpy and OpenCV is needed (scripts/install-deps.sh)";
    if (python.isEmpty())
        return out;
    char pattern[] = "/tmp/kv-usertrack-test-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    {
        std::ofstream file(dir + "/points.f64", std::ios::binary);
        for (const Point2& p : points) {
            file.write(reinterpret_cast<const char*>(&p.x), sizeof(double));
            file.write(reinterpret_cast<const char*>(&p.y), sizeof(double));
        }
    }
    const char* data = std::getenv("KV_TEST_DATA_DIR");
    QStringList args{QString::fromStdString(std::string(data ? data : ".") + "/track_frames.py"),
                     QString::fromStdString(dir),
                     QString::number(m.width),
                     QString::number(m.height),
                     QString::number(m.frames),
                     QString::number(m.dx, 'g', 17),
                     QString::number(m.dy, 'g', 17),
                     QString::number(m.degrees, 'g', 17),
                     QString::number(m.scale, 'g', 17),
                     QString::number(m.noise, 'g', 17),
                     QString::number(m.seed),
                     QString::fromStdString(dir + "/points.f64")};
    if (lkWindow > 0)
        args << "--lk" << QString::number(lkWindow) << QString::number(lkLevels);
    if (m.stereo)
        args << "--stereo";
    const ReferencePython::Result run = ReferencePython::run(python, args, 300000);
    EXPECT_TRUE(run.succeeded()) << run.err;

    const size_t n = points.size();
    for (int k = 0; k < m.frames; ++k) {
        auto frame = std::make_unique<Frame>("frame", m.width, m.height, true);
        std::ifstream file(dir + "/frame_" + std::to_string(k) + ".rgba", std::ios::binary);
        file.read(reinterpret_cast<char*>(frame->data()), std::streamsize(m.width) * m.height * 4);
        EXPECT_TRUE(bool(file)) << "frame " << k;
        out.frames.push_back(std::move(frame));
    }
    const std::vector<double> truth = readDoubles(dir + "/truth.f64");
    EXPECT_EQ(truth.size(), size_t(m.frames) * n * 2);
    out.truth.assign(size_t(m.frames), std::vector<Point2>(n));
    for (size_t i = 0; i + 1 < truth.size() && i / 2 / n < size_t(m.frames); i += 2)
        out.truth[i / 2 / n][i / 2 % n] = Point2(truth[i], truth[i + 1]);
    if (lkWindow > 0) {
        const std::vector<double> lk = readDoubles(dir + "/lk.f64");
        EXPECT_EQ(lk.size(), size_t(m.frames) * n * 3);
        out.lk.assign(size_t(m.frames), std::vector<Point2>(n));
        out.lkFound.assign(size_t(m.frames), std::vector<bool>(n));
        for (size_t i = 0; i + 2 < lk.size() && i / 3 / n < size_t(m.frames); i += 3) {
            out.lk[i / 3 / n][i / 3 % n] = Point2(lk[i], lk[i + 1]);
            out.lkFound[i / 3 / n][i / 3 % n] = lk[i + 2] != 0.0;
        }
    }
    std::filesystem::remove_all(dir);
    return out;
}

double distance(const Point2& a, const Point2& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// A track keyed at frame 0 on the clip, with the clip's default windows.
std::unique_ptr<UserTrack> keyedTrack(const FakeTrackClip& clip, const Point2& at, const TrackingParams& params,
                                      int frame = 0)
{
    auto track = std::make_unique<UserTrack>("feature", false);
    UserTrackData* data = track->createTrackData(clip, 1.0f, 1.0f);
    data->trackingParams_ = params;
    data->setKey(frame, UserTrackData::KEYED, at, 1.0f, Vector3());
    return track;
}

// Tracks from frame 0 to the last frame, one step at a time, as an editor
// run does; the statuses of the steps.
std::vector<int> runForward(UserTrack& track, const FakeTrackClip& clip, const Sequence& s)
{
    std::vector<int> statuses;
    for (size_t k = 0; k + 1 < s.frames.size(); ++k)
        statuses.push_back(track.track(&clip, s.frames[k].get(), s.frames[k + 1].get(), int(k), int(k + 1), k == 0,
                                       false, k > 0));
    return statuses;
}

Point2 trackedAt(UserTrack& track, const FakeTrackClip& clip, int frame)
{
    return track.getTrackData(clip.trackClipId())->getPosition(frame);
}

const std::vector<Point2> kPoints = {{91.3, 77.8}, {160.5, 120.5}, {221.7, 96.2}, {130.2, 171.6}, {205.9, 160.4}};

struct MotionCase
{
    const char* name;
    Motion motion;
    double meanError; // largest mean end-point error accepted
};

void PrintTo(const MotionCase& c, std::ostream* os)
{
    *os << c.name;
}

class FollowsMotion : public ::testing::TestWithParam<MotionCase>
{
};

// Every point of a translating sequence is followed to within a fraction of
// a pixel, and no worse than OpenCV's pyramidal Lucas-Kanade on the same
// frames and points.
TEST_P(FollowsMotion, AgainstTruthAndOpenCV)
{
    const Motion& m = GetParam().motion;
    const Sequence s = makeSequence(m, kPoints, 21, 3);
    ASSERT_EQ(s.frames.size(), size_t(m.frames));
    const FakeTrackClip clip(0, m.frames - 1, m.width, m.height);
    double ours = 0.0, theirs = 0.0;
    for (size_t i = 0; i < kPoints.size(); ++i) {
        auto track = keyedTrack(clip, kPoints[i], TrackingParams());
        const std::vector<int> statuses = runForward(*track, clip, s);
        for (size_t k = 0; k < statuses.size(); ++k)
            EXPECT_EQ(statuses[k], UserTrack::TRACK_DONE) << "point " << i << " step " << k;
        EXPECT_FALSE(track->trackFailed_);
        for (int k = 1; k < m.frames; ++k) {
            const double error = distance(trackedAt(*track, clip, k), s.truth[size_t(k)][i]);
            EXPECT_LT(error, 0.25) << "point " << i << " frame " << k;
            ours += error;
            theirs += distance(s.lk[size_t(k)][i], s.truth[size_t(k)][i]);
        }
    }
    const double count = double(kPoints.size()) * (m.frames - 1);
    RecordProperty("mean_error", std::to_string(ours / count));
    RecordProperty("opencv_mean_error", std::to_string(theirs / count));
    EXPECT_LT(ours / count, GetParam().meanError);
    EXPECT_LE(ours, theirs * 1.1 + 0.02 * count) << "ours " << ours / count << " OpenCV " << theirs / count;
}

INSTANTIATE_TEST_SUITE_P(UserTrackTrack, FollowsMotion,
                         ::testing::Values(MotionCase{"subpixel", {320, 240, 6, 2.37, -1.61, 0, 1, 2, 11}, 0.08},
                                           MotionCase{"fast", {320, 240, 6, -7.73, 5.29, 0, 1, 2, 12}, 0.08},
                                           MotionCase{"noisy", {320, 240, 6, 1.19, 3.44, 0, 1, 8, 13}, 0.2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Rotation and scale: with their deform bits the track follows a pattern
// that turns and grows while matched against the key frame only, and its
// pattern transform holds the accumulated turn and scale; without them the
// transform stays the identity.
TEST(UserTrackTrack, DeformFollowsRotationAndScale)
{
    Motion m;
    m.frames = 7;
    m.dx = 1.3;
    m.dy = -0.8;
    m.degrees = 2.5;
    m.scale = 1.02;
    m.seed = 21;
    const Sequence s = makeSequence(m, kPoints);
    ASSERT_EQ(s.frames.size(), size_t(m.frames));
    const FakeTrackClip clip(0, m.frames - 1, m.width, m.height);
    const double angle = m.degrees * (m.frames - 1) * M_PI / 180.0;
    const double scale = std::pow(m.scale, m.frames - 1);

    TrackingParams params;
    params.deform = 1 | 2;
    for (size_t i = 0; i < kPoints.size(); ++i) {
        auto track = keyedTrack(clip, kPoints[i], params);
        for (int status : runForward(*track, clip, s))
            EXPECT_EQ(status, UserTrack::TRACK_DONE) << "point " << i;
        const UserTrackData& data = *track->getTrackData(clip.trackClipId());
        const double error = distance(data.getPosition(m.frames - 1), s.truth.back()[i]);
        EXPECT_LT(error, 0.4) << "point " << i;
        const Matrix3& t = data.patternTransform_;
        EXPECT_NEAR(t(0, 0), scale * std::cos(angle), 0.03) << "point " << i;
        EXPECT_NEAR(t(0, 1), -scale * std::sin(angle), 0.03) << "point " << i;
        EXPECT_NEAR(t(1, 0), scale * std::sin(angle), 0.03) << "point " << i;
        EXPECT_NEAR(t(1, 1), scale * std::cos(angle), 0.03) << "point " << i;
        EXPECT_GT(data.getScore(m.frames - 1), 0.85f) << "point " << i;
    }

    params.deform = 0;
    auto rigid = keyedTrack(clip, kPoints[1], params);
    rigid->track(&clip, s.frames[0].get(), s.frames[1].get(), 0, 1, true, true, false);
    const Matrix3& t = rigid->getTrackData(clip.trackClipId())->patternTransform_;
    EXPECT_EQ(t, (Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}));
}

// Mode 1 stops the pyramid once the coarsest pattern would be 20 pixels or
// less across; mode 0 takes every level the searched region allows. The
// kept reference windows show how many levels the step used.
TEST(UserTrackTrack, LevelsFollowTheLevelMode)
{
    Motion m;
    m.frames = 2;
    m.dx = 0.6;
    m.dy = -0.3;
    m.seed = 22;
    const Point2 feature(160.2, 119.7);
    const Sequence s = makeSequence(m, {feature});
    ASSERT_EQ(s.frames.size(), 2u);
    const FakeTrackClip clip(0, 1, m.width, m.height);
    struct Case
    {
        int mode;
        float pattern, search;
        size_t levels;
    };
    for (const Case& c : {Case{0, 51.2f, 102.4f, 7}, Case{1, 51.2f, 102.4f, 4}, Case{1, 15.0f, 102.4f, 1},
                          Case{1, 15.5f, 102.4f, 2}, Case{0, 15.0f, 30.0f, 4}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", pattern +-" + std::to_string(c.pattern));
        TrackingParams params;
        params.mode = c.mode;
        auto track = keyedTrack(clip, feature, params);
        UserTrackData& data = *track->getTrackData(clip.trackClipId());
        ASSERT_TRUE(data.setSearchWindow(FloatRectangle(-c.search, c.search, -c.search, c.search), true));
        ASSERT_TRUE(data.setPatternWindow(FloatRectangle(-c.pattern, c.pattern, -c.pattern, c.pattern), true));
        EXPECT_EQ(track->track(&clip, s.frames[0].get(), s.frames[1].get(), 0, 1, true, false, false),
                  UserTrack::TRACK_DONE);
        EXPECT_EQ(track->referenceWindows_.size(), c.levels);
    }
}

struct ReferenceCase
{
    const char* name;
    int refMode;
    float scoreAtFrom;
    bool regrabs;
};

void PrintTo(const ReferenceCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReferenceUpdate : public ::testing::TestWithParam<ReferenceCase>
{
};

// Whether the second step of a run cuts new reference windows: a mark left
// in the kept window survives exactly when it does not.
TEST_P(ReferenceUpdate, SecondStep)
{
    const ReferenceCase& c = GetParam();
    Motion m;
    m.frames = 3;
    m.dx = 1.6;
    m.dy = 0.7;
    m.seed = 31;
    const Sequence s = makeSequence(m, {kPoints[1]});
    ASSERT_EQ(s.frames.size(), 3u);
    const FakeTrackClip clip(0, m.frames - 1, m.width, m.height);
    TrackingParams params;
    params.refMode = c.refMode;
    params.refThreshold = 0.95f;
    auto track = keyedTrack(clip, kPoints[1], params);
    ASSERT_EQ(track->track(&clip, s.frames[0].get(), s.frames[1].get(), 0, 1, true, false, false),
              UserTrack::TRACK_DONE);
    ASSERT_FALSE(track->referenceWindows_.empty());
    track->getTrackData(clip.trackClipId())->setScore(1, c.scoreAtFrom);
    auto* kept = static_cast<Frame*>(track->referenceWindows_[0]);
    *kept->pixel(0, 0) = PixelRGBA8{1, 2, 3, 255};

    EXPECT_EQ(track->track(&clip, s.frames[1].get(), s.frames[2].get(), 1, 2, false, false, true),
              UserTrack::TRACK_DONE);
    const auto* now = static_cast<Frame*>(track->referenceWindows_[0]);
    const PixelRGBA8 corner = *now->pixel(0, 0);
    const bool marked = corner.r == 1 && corner.g == 2 && corner.b == 3;
    EXPECT_EQ(marked, !c.regrabs);
    EXPECT_LT(distance(trackedAt(*track, clip, 2), s.truth[2][0]), 0.25);
}

INSTANTIATE_TEST_SUITE_P(UserTrackTrack, ReferenceUpdate,
                         ::testing::Values(ReferenceCase{"keyFrameOnly", 0, 1.0f, false},
                                           ReferenceCase{"everyFrame", 1, 0.0f, true},
                                           ReferenceCase{"scoreAboveThreshold", 2, 0.96f, true},
                                           ReferenceCase{"scoreBelowThreshold", 2, 0.94f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that does not start with a new reference has nothing to match: the
// step says so and cuts one rather than searching nothing.
TEST(UserTrackTrack, FirstStepWithoutReferenceCutsOne)
{
    Motion m;
    m.frames = 2;
    m.dx = -2.2;
    m.seed = 32;
    const Sequence s = makeSequence(m, {kPoints[0]});
    ASSERT_EQ(s.frames.size(), 2u);
    const FakeTrackClip clip(0, m.frames - 1, m.width, m.height);
    auto track = keyedTrack(clip, kPoints[0], TrackingParams());
    AssertionCapture capture;
    EXPECT_EQ(track->track(&clip, s.frames[0].get(), s.frames[1].get(), 0, 1, false, false, false),
              UserTrack::TRACK_DONE);
    EXPECT_NE(capture.text().find("kept_windows_fit"), std::string::npos) << capture.text();
    EXPECT_LT(distance(trackedAt(*track, clip, 1), s.truth[1][0]), 0.25);
}

// The statuses of a step and what each leaves behind.
TEST(UserTrackTrack, Statuses)
{
    Motion m;
    m.frames = 2;
    m.dx = 1.4;
    m.dy = 2.1;
    m.seed = 41;
    const Sequence s = makeSequence(m, {kPoints[2]});
    ASSERT_EQ(s.frames.size(), 2u);
    Motion other = m;
    other.seed = 42;
    const Sequence unrelated = makeSequence(other, {kPoints[2]});
    ASSERT_EQ(unrelated.frames.size(), 2u);
    const FakeTrackClip clip(0, m.frames - 1, m.width, m.height);
    const Frame* f0 = s.frames[0].get();
    const Frame* f1 = s.frames[1].get();

    {
        SCOPED_TRACE("same frame: nothing happens, not even to the failure flag");
        auto track = keyedTrack(clip, kPoints[2], TrackingParams());
        for (bool failed : {true, false}) {
            track->trackFailed_ = failed;
            EXPECT_EQ(track->track(&clip, f0, f1, 0, 0, true, false, false), UserTrack::TRACK_DONE);
            EXPECT_EQ(track->trackFailed_, failed);
        }
        EXPECT_TRUE(track->referenceWindows_.empty());
        EXPECT_TRUE(track->getTrackData(clip.trackClipId())->isKeyed(0));
    }
    {
        SCOPED_TRACE("a success keys the frame as tracked, not keyed");
        auto track = keyedTrack(clip, kPoints[2], TrackingParams());
        track->trackFailed_ = true;
        EXPECT_EQ(track->track(&clip, f0, f1, 0, 1, true, false, false), UserTrack::TRACK_DONE);
        const UserTrackData& data = *track->getTrackData(clip.trackClipId());
        EXPECT_TRUE(data.isTracked(1));
        EXPECT_FALSE(data.isKeyed(1));
        EXPECT_FALSE(track->trackFailed_);
        EXPECT_GT(data.getScore(1), 0.9f);
    }
    {
        SCOPED_TRACE("images of different windows are reported, and the step goes on");
        Frame shorter("shorter", 0, m.width - 1, 0, m.height - 41, true);
        for (int y = 0; y < m.height - 40; ++y)
            std::memcpy(shorter.pixel(0, y), f1->pixel(0, y), size_t(m.width) * sizeof(PixelRGBA8));
        auto track = keyedTrack(clip, kPoints[2], TrackingParams());
        AssertionCapture capture;
        EXPECT_EQ(track->track(&clip, f0, &shorter, 0, 1, true, false, false), UserTrack::TRACK_DONE);
        EXPECT_NE(capture.text().find("from_raster->extents() == to_raster->extents()"), std::string::npos)
            << capture.text();
        EXPECT_LT(distance(trackedAt(*track, clip, 1), s.truth[1][0]), 0.25);
    }
    {
        SCOPED_TRACE("no data for the clip");
        UserTrack track("empty", false);
        EXPECT_EQ(track.track(&clip, f0, f1, 0, 1, true, false, false), UserTrack::TRACK_NO_DATA);
        EXPECT_TRUE(track.trackFailed_);
    }
    {
        SCOPED_TRACE("missing images");
        auto track = keyedTrack(clip, kPoints[2], TrackingParams());
        EXPECT_EQ(track->track(&clip, nullptr, f1, 0, 1, true, false, false), UserTrack::TRACK_NO_DATA);
        EXPECT_EQ(track->track(&clip, f0, nullptr, 0, 1, true, false, false), UserTrack::TRACK_NO_DATA);
        EXPECT_EQ(track->track(nullptr, f0, f1, 0, 1, true, false, false), UserTrack::TRACK_NO_DATA);
    }
    for (const Point2& outside : {Point2(-40.0, 100.0), Point2(400.0, 100.0), Point2(100.0, -30.0),
                                  Point2(100.0, 300.0)}) {
        SCOPED_TRACE("pattern window wholly outside the image");
        TrackingParams params;
        params.deform = 1;
        auto track = keyedTrack(clip, outside, params);
        UserTrackData& data = *track->getTrackData(clip.trackClipId());
        data.patternTransform_ = Matrix3{{1.1, 0, 0, 0, 1.1, 0, 0, 0, 1}};
        EXPECT_EQ(track->track(&clip, f0, f1, 0, 1, true, false, false), UserTrack::TRACK_OUTSIDE);
        EXPECT_FALSE(data.isTracked(1));
        EXPECT_TRUE(track->trackFailed_);
        EXPECT_EQ(data.patternTransform_, (Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}));
    }
    {
        SCOPED_TRACE("a pattern window beyond any image side is never keyed, not even when failure is ignored");
        auto track = keyedTrack(clip, kPoints[2], TrackingParams());
        UserTrackData& data = *track->getTrackData(clip.trackClipId());
        ASSERT_TRUE(data.setPatternWindow(FloatRectangle(-40000.0f, 40000.0f, -5.0f, 5.0f), true));
        AssertionCapture capture;
        EXPECT_EQ(track->track(&clip, f0, f1, 0, 1, true, true, false), UserTrack::TRACK_NO_DATA);
        EXPECT_FALSE(data.isTracked(1));
        EXPECT_TRUE(track->trackFailed_);
    }
    {
        SCOPED_TRACE("a feature that is gone fails, or is keyed with its low score when failure is ignored");
        TrackingParams params;
        params.deform = 2;
        auto track = keyedTrack(clip, kPoints[2], params);
        UserTrackData& data = *track->getTrackData(clip.trackClipId());
        EXPECT_EQ(track->track(&clip, f0, unrelated.frames[1].get(), 0, 1, true, false, false),
                  UserTrack::TRACK_NO_DATA);
        EXPECT_FALSE(data.isTracked(1));
        EXPECT_TRUE(track->trackFailed_);
        EXPECT_EQ(data.patternTransform_, (Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}));

        EXPECT_EQ(track->track(&clip, f0, unrelated.frames[1].get(), 0, 1, true, true, false), UserTrack::TRACK_DONE);
        EXPECT_TRUE(data.isTracked(1));
        EXPECT_LT(data.getScore(1), params.failThreshold);
        EXPECT_FALSE(track->trackFailed_);
    }
}

// Runs go backwards as well as forwards; the prediction follows the run.
TEST(UserTrackTrack, BackwardRunWithPredictionTest)
{
    Motion m;
    m.frames = 5;
    m.dx = 4.6;
    m.dy = -3.9;
    m.seed = 51;
    const Sequence s = makeSequence(m, {kPoints[1]});
    ASSERT_EQ(s.frames.size(), 5u);
    const FakeTrackClip clip(0, m.frames - 1, m.width, m.height);
    TrackingParams params;
    params.consistency = true;
    const int last = m.frames - 1;
    auto track = keyedTrack(clip, s.truth[size_t(last)][0], params, last);
    for (int k = last; k > 0; --k)
        EXPECT_EQ(track->track(&clip, s.frames[size_t(k)].get(), s.frames[size_t(k - 1)].get(), k, k - 1, k == last,
                               false, k < last),
                  UserTrack::TRACK_DONE)
            << "from " << k;
    EXPECT_LT(distance(trackedAt(*track, clip, 0), s.truth[0][0]), 0.25);
}

// Tracks of one frame pair tracked on the multi-threader, one per worker,
// as the automatic tracker does: the same keys on one thread and on many.
struct ThreadedRun : MultiThreaderParam
{
    std::vector<UserTrack*>* tracks = nullptr;
    const FakeTrackClip* clip = nullptr;
    const Frame* from = nullptr;
    const Frame* to = nullptr;
    std::vector<int>* statuses = nullptr;
    MultiThreaderParam* clone() const override { return new ThreadedRun(*this); }
};

void trackOne(int index, MultiThreaderParam* param)
{
    auto* run = static_cast<ThreadedRun*>(param);
    (*run->statuses)[size_t(index)] =
        (*run->tracks)[size_t(index)]->track(run->clip, run->from, run->to, 0, 1, true, false, false);
}

TEST(UserTrackTrack, SameResultsOnOneAndManyThreads)
{
    Motion m;
    m.frames = 2;
    m.dx = 3.3;
    m.dy = -1.2;
    m.degrees = 0.5;
    m.seed = 61;
    std::vector<Point2> points;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            points.emplace_back(40.3 + 45.1 * x, 45.7 + 50.2 * y);
    const Sequence s = makeSequence(m, points);
    ASSERT_EQ(s.frames.size(), 2u);
    const FakeTrackClip clip(0, m.frames - 1, m.width, m.height);

    std::vector<std::vector<Vector3>> results;
    for (int threads : {1, 8}) {
        TrackingParams params;
        params.deform = 1;
        std::vector<std::unique_ptr<UserTrack>> owned;
        std::vector<UserTrack*> tracks;
        for (const Point2& p : points) {
            owned.push_back(keyedTrack(clip, p, params));
            tracks.push_back(owned.back().get());
        }
        std::vector<int> statuses(points.size(), -1);
        ThreadedRun run;
        run.tracks = &tracks;
        run.clip = &clip;
        run.from = s.frames[0].get();
        run.to = s.frames[1].get();
        run.statuses = &statuses;
        MultiThreader threader(1, 0);
        threader.setNumThreads(threads);
        threader.setCallback(trackOne);
        ASSERT_TRUE(threader.run(0, int(points.size()) - 1, &run));
        std::vector<Vector3> keys;
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(statuses[i], UserTrack::TRACK_DONE) << "point " << i;
            keys.push_back(tracks[i]->getTrackData(clip.trackClipId())->getPositionAndScore(1));
        }
        results.push_back(keys);
    }
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(results[0][i].x, results[1][i].x) << "point " << i;
        EXPECT_EQ(results[0][i].y, results[1][i].y) << "point " << i;
        EXPECT_EQ(results[0][i].z, results[1][i].z) << "point " << i;
        EXPECT_LT(distance(Point2(results[0][i].x, results[0][i].y), s.truth[1][i]), 0.3) << "point " << i;
    }
}

// The other eye is the same view moved by a known disparity.
TEST(UserTrackStereo, TransfersIntoNewData)
{
    Motion m;
    m.frames = 2;
    m.stereo = true;
    m.dx = -17.35;
    m.dy = 0.42;
    m.seed = 71;
    const Point2 feature(180.6, 110.3);
    const Sequence s = makeSequence(m, {feature});
    ASSERT_EQ(s.frames.size(), 2u);
    const FakeTrackClip left(0, 39, m.width, m.height);
    const FakeTrackClip right(0, 39, m.width, m.height);

    TrackingParams params;
    params.failThreshold = 0.6f;
    params.blend = 3;
    params.illum = true;
    const int frame = 12;
    const Point2 offset(1.5, -2.25);
    auto track = keyedTrack(left, feature - offset, params, frame);
    UserTrackData& from = *track->getTrackData(left.trackClipId());
    from.offset_ = offset;
    ASSERT_TRUE(from.setSearchWindow(FloatRectangle(-30.0f, 30.0f, -20.0f, 20.0f), false));
    ASSERT_TRUE(from.setPatternWindow(FloatRectangle(-9.5f, 9.5f, -8.0f, 8.0f), false));
    from.setStartFrame(3);
    from.setEndFrame(30);
    track->trackFailed_ = true;

    EXPECT_EQ(track->stereoTransfer(&left, &right, s.frames[0].get(), s.frames[1].get(), frame, 5, true, true,
                                    FloatRectangle(-25.0f, 5.0f, -4.0f, 4.0f)),
              UserTrack::TRACK_DONE);
    const UserTrackData* to = track->getTrackData(right.trackClipId());
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->trackingParams_, params);
    EXPECT_EQ(to->offset_, offset);
    EXPECT_EQ(to->patternWindow_, from.patternWindow_);
    EXPECT_EQ(to->searchWindow_, from.searchWindow_);
    EXPECT_EQ(to->inPoint_, 3);
    EXPECT_EQ(to->outPoint_, 30);
    EXPECT_TRUE(to->isTracked(frame));
    for (int other : {frame - 1, frame + 1, 3, 30})
        EXPECT_FALSE(to->isTracked(other) || to->isKeyed(other)) << other;
    EXPECT_LT(distance(to->getPosition(frame) + offset, s.truth[1][0]), 0.15);
    EXPECT_GT(to->getScore(frame), 0.9f);
    EXPECT_TRUE(track->trackFailed_);
    EXPECT_FALSE(track->referenceWindows_.empty());
}

// Transfer into data that exists keeps its windows and settings, and the
// statuses of the transfer.
TEST(UserTrackStereo, ExistingDataAndStatuses)
{
    Motion m;
    m.frames = 2;
    m.stereo = true;
    m.dx = 9.8;
    m.dy = -0.6;
    m.seed = 72;
    const Point2 feature(120.4, 130.9);
    const Sequence s = makeSequence(m, {feature});
    ASSERT_EQ(s.frames.size(), 2u);
    const FakeTrackClip left(0, 9, m.width, m.height);
    const FakeTrackClip right(0, 9, m.width, m.height);
    const Frame* l = s.frames[0].get();
    const Frame* r = s.frames[1].get();
    const FloatRectangle across(-4.0f, 16.0f, -3.0f, 3.0f);

    TrackingParams params;
    params.deform = 1 | 2;
    auto track = keyedTrack(left, feature, params, 5);
    UserTrackData* existing = track->createTrackData(right, 2.0f, 2.0f);
    const FloatRectangle pattern = existing->patternWindow_;
    EXPECT_EQ(track->stereoTransfer(&left, &right, l, r, 5, 3, true, true, across), UserTrack::TRACK_DONE);
    EXPECT_EQ(existing->patternWindow_, pattern);
    EXPECT_EQ(existing->trackingParams_, TrackingParams());
    EXPECT_LT(distance(existing->getPosition(5), s.truth[1][0]), 0.2);
    EXPECT_FALSE(track->gradientWindows_.empty());

    {
        SCOPED_TRACE("missing clip or image");
        EXPECT_EQ(track->stereoTransfer(nullptr, &right, l, r, 5, 3, true, true, across), UserTrack::TRACK_NO_DATA);
        EXPECT_EQ(track->stereoTransfer(&left, nullptr, l, r, 5, 3, true, true, across), UserTrack::TRACK_NO_DATA);
        EXPECT_EQ(track->stereoTransfer(&left, &right, nullptr, r, 5, 3, true, true, across),
                  UserTrack::TRACK_NO_DATA);
        EXPECT_EQ(track->stereoTransfer(&left, &right, l, nullptr, 5, 3, true, true, across),
                  UserTrack::TRACK_NO_DATA);
    }
    {
        SCOPED_TRACE("no data in the from clip");
        const FakeTrackClip third(0, 9, m.width, m.height);
        AssertionCapture capture;
        EXPECT_EQ(track->stereoTransfer(&third, &right, l, r, 5, 3, true, true, across), UserTrack::TRACK_NO_DATA);
        EXPECT_NE(capture.text().find("from_data"), std::string::npos) << capture.text();
    }
    {
        SCOPED_TRACE("pattern outside the image");
        auto outside = keyedTrack(left, Point2(-60.0, 50.0), params, 5);
        EXPECT_EQ(outside->stereoTransfer(&left, &right, l, r, 5, 3, true, true, across), UserTrack::TRACK_OUTSIDE);
        EXPECT_EQ(outside->getTrackData(right.trackClipId())->isTracked(5), false);
    }
    {
        SCOPED_TRACE("a rejected match leaves no key");
        Motion other = m;
        other.stereo = false;
        other.seed = 73;
        const Sequence unrelated = makeSequence(other, {feature});
        ASSERT_EQ(unrelated.frames.size(), 2u);
        auto lost = keyedTrack(left, feature, TrackingParams(), 5);
        EXPECT_EQ(lost->stereoTransfer(&left, &right, l, unrelated.frames[0].get(), 5, 5, false, false, across),
                  UserTrack::TRACK_NO_DATA);
        EXPECT_FALSE(lost->getTrackData(right.trackClipId())->isTracked(5));
    }
}

} // namespace
