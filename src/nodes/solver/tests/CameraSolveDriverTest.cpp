// The whole solve driver: refusals before the solve starts, the order and
// stages of a solve (initial frames, frame step, initial-only, preview,
// abort), the background run, and an end-to-end solve of a synthetic shot
// against its truth.

#include "support/SyntheticScene.h"

#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "geometry/MatrixUtils.h"
#include "nodes/solver/CameraSolveFunctions.h"
#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/SolveMessageHandler.h"
#include "nodes/solver/SolveProgress.h"
#include "nodes/solver/SolveProgressFactory.h"
#include "nodes/solver/TransformKeyFrames.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "tree/BackgroundProgressReceiver.h"
#include "tree/SceneObject.h"
#include "utils/ApplicationRunMode.h"
#include "utils/QkvSolverLogEvent.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The solver posts its log lines as events: one application for the
// whole program.
void ensureApp()
{
    static int argc = 1;
    static char name[] = "CameraSolveDriverTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Keeps the warning boxes the solver would show.
class MessageCatcher : public SolveMessageHandler
{
public:
    void warning(const std::string&, const std::string& text) override { warnings.push_back(text); }
    int question(const std::string&, const std::string&, const std::string&, const std::string&) override
    {
        return 0;
    }
    std::vector<std::string> warnings;
};

// Keeps the solver-log lines posted to it.
class LogReceiver : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QkvSolverLogEvent::kType) {
            lines.push_back(static_cast<QkvSolverLogEvent*>(e)->text());
            return true;
        }
        return QObject::event(e);
    }
    // The lines posted so far.
    const QStringList& take()
    {
        QCoreApplication::sendPostedEvents(this);
        return lines;
    }
    QStringList lines;
};

// An interactive session with a window: messages go to the catcher.
class Interactive
{
public:
    explicit Interactive(bool allowStationary = false)
    {
        setApplicationRunMode(RUN_INTERACTIVE);
        setApplicationHasGui(true);
        setAllowStationarySolve(allowStationary);
        SolveMessageHandler::install(&messages);
    }
    ~Interactive()
    {
        SolveMessageHandler::install(nullptr);
        setApplicationHasGui(false);
        setAllowStationarySolve(false);
    }
    MessageCatcher messages;
};

// A progress dialog that is cancelled once the solver has polled it a
// given number of times; it keeps the labels it was given.
class FakeProgress : public SolveProgress
{
public:
    FakeProgress(int cancelAfterPolls, QStringList& labels) : cancelAfterPolls_(cancelAfterPolls), labels_(labels) {}
    void setProgress(int, int, bool) override {}
    void setLabelText(const QString& text) override { labels_.push_back(text); }
    bool wasCancelled() const override
    {
        ++polls_;
        return cancelAfterPolls_ >= 0 && polls_ > cancelAfterPolls_;
    }

private:
    int cancelAfterPolls_;
    QStringList& labels_;
    mutable int polls_ = 0;
};

class FakeProgressFactory : public SolveProgressFactory
{
public:
    explicit FakeProgressFactory(int cancelAfterPolls) : cancelAfterPolls_(cancelAfterPolls) {}
    SolveProgress* create(const std::string& label, const std::string& cancelText, int steps,
                          const std::string& objectName) override
    {
        this->label = label;
        this->cancelText = cancelText;
        this->steps = steps;
        this->objectName = objectName;
        ++created;
        return new FakeProgress(cancelAfterPolls_, labels);
    }
    std::string label, cancelText, objectName;
    int steps = -1;
    int created = 0;
    // Every label the dialog showed (the dialog itself is gone after the
    // solve).
    QStringList labels;

private:
    int cancelAfterPolls_;
};

// Cancels the node's background run once the progress passes a value.
class CancellingReceiver : public BackgroundProgressReceiver
{
public:
    CancellingReceiver(CameraSolveNode& node, int cancelAbove) : node_(node), cancelAbove_(cancelAbove) {}
    void backgroundProgress(const TrackingTreeNode*, int percentage) override
    {
        values.push_back(percentage);
        if (cancelAbove_ >= 0 && percentage > cancelAbove_ && !node_.isBackgroundCancelled())
            node_.cancelInBackground();
    }
    std::vector<int> values;

private:
    CameraSolveNode& node_;
    int cancelAbove_;
};

SyntheticScene::Options smallShot()
{
    SyntheticScene::Options o;
    o.seed = 7;
    o.frames = 20;
    o.points = 40;
    return o;
}

// A shot for the solving tests: noise and trackers that live part of the
// shot; the focal length unknown unless said otherwise (a known one makes
// the initial search a single slice).
SyntheticScene::Options solvingShot(int frames, int points, int focalStatus = Camera::UNKNOWN)
{
    SyntheticScene::Options o;
    o.seed = 3;
    o.frames = frames;
    o.points = points;
    o.noise = 0.3;
    o.lifetime = frames / 2;
    o.focalStatus = focalStatus;
    o.path = SyntheticScene::SMOOTH;
    return o;
}

int solvedTrackerCount(const CameraSolveNode& node)
{
    int n = 0;
    for (const UserTrack* t : node.getTrackers())
        n += t->solved_ ? 1 : 0;
    return n;
}

// Frames of "Solved frame N" lines among lines[from..to).
std::vector<int> solvedFramesLogged(const QStringList& lines, int from, int to)
{
    static const QRegularExpression re("^Solved frame (-?\\d+):");
    std::vector<int> frames;
    for (int i = from; i < to && i < lines.size(); ++i) {
        const QRegularExpressionMatch m = re.match(lines[i]);
        if (m.hasMatch())
            frames.push_back(m.captured(1).toInt());
    }
    return frames;
}

} // namespace

// ---- refusals before the solve starts ----

struct RefusalCase {
    const char* name;
    std::function<void(SyntheticScene&)> setup;
    bool useClip;
    bool allowStationary;
    const char* message; // null: no refusal message
};

TEST(CameraSolveDriver, RefusesWithTheRightMessage)
{
    ensureApp();

    auto hideEvery = [](int period) {
        // Hides every period-th frame of every tracker: the measured runs
        // are period - 1 frames long.
        return [period](SyntheticScene& s) {
            for (UserTrack* t : s.node().getTrackers()) {
                UserTrackData* d = t->getTrackData(s.clip().getId());
                if (!d)
                    continue;
                std::vector<uint8_t> flags(size_t(d->outPoint_ - d->inPoint_ + 1), 0);
                for (size_t i = 0; i < flags.size(); ++i)
                    flags[i] = (i % size_t(period)) == size_t(period - 1) ? 1 : 0;
                d->setHiddenRanges(flags);
            }
        };
    };
    const std::vector<RefusalCase> cases = {
        {"no clip", nullptr, false, false, "No clip available."},
        {"no active tracker",
         [](SyntheticScene& s) {
             for (UserTrack* t : s.node().getTrackers())
                 t->active_ = false;
         },
         true, false, "Can't find any trackers."},
        {"runs of two frames in a long clip", hideEvery(3), true, false, "Can't find any trackers."},
        {"runs of three frames are enough", hideEvery(4), true, false, nullptr},
        {"start frame past the trackers", [](SyntheticScene& s) { s.node().setSolveRange(100, -1); }, true, false,
         "Failed to find any frames to solve."},
        {"clip range past the trackers", [](SyntheticScene& s) { s.node().setInputFrameRange(0, 100, 200); }, true,
         false, "Trackers are all outside the clip in/out points."},
        {"equal initial frames",
         [](SyntheticScene& s) {
             s.node().setAutoInitialFrames(false);
             s.node().setInitialFrames(5, 5);
         },
         true, false, "Bad initial frames."},
        {"initial frame outside the range",
         [](SyntheticScene& s) {
             s.node().setAutoInitialFrames(false);
             s.node().setInitialFrames(2, 30);
         },
         true, false, "Bad initial frames."},
        {"stationary camera",
         [](SyntheticScene& s) {
             s.node().getCamera(0)->translationConstraint_ = 0;
             s.node().getCamera(0)->rotationConstraint_ = 0;
         },
         true, false, "Cannot solve for a stationary camera."},
        {"single-frame clip", [](SyntheticScene& s) { s.node().setInputFrameRange(0, 4, 4); }, true, false,
         "Cannot solve for a single frame camera."},
        {"stationary camera when allowed",
         [](SyntheticScene& s) {
             s.node().getCamera(0)->translationConstraint_ = 0;
             s.node().getCamera(0)->rotationConstraint_ = 0;
         },
         true, true, nullptr},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticScene scene(smallShot());
        if (c.setup)
            c.setup(scene);
        Interactive session(c.allowStationary);
        LogReceiver log;
        scene.node().solveAll(c.useClip ? &scene.clip() : nullptr, false, false, &log);
        std::set<std::string> refusals = {"No clip available.",
                                          "No camera available.",
                                          "Cannot solve for a single frame camera.",
                                          "Cannot solve for a stationary camera.",
                                          "Can't find any trackers.",
                                          "Trackers are all outside the clip in/out points.",
                                          "Failed to find any frames to solve.",
                                          "Can't determine initial frames automatically.",
                                          "Bad initial frames."};
        std::vector<std::string> got;
        for (const std::string& w : session.messages.warnings)
            if (refusals.count(w))
                got.push_back(w);
        if (c.message) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], c.message);
        } else {
            EXPECT_TRUE(got.empty()) << got.front();
            // It went on to its initial frames.
            EXPECT_FALSE(log.take().filter("Using initial frame").isEmpty());
        }
    }
}

TEST(CameraSolveDriver, PreviewAndBackgroundRefuseQuietly)
{
    for (const bool preview : {true, false}) {
        SyntheticScene scene(smallShot());
        for (UserTrack* t : scene.node().getTrackers())
            t->active_ = false;
        Interactive session;
        scene.node().solveAll(&scene.clip(), preview, !preview, nullptr);
        scene.node().solveAll(nullptr, preview, !preview, nullptr);
        EXPECT_TRUE(session.messages.warnings.empty());
    }
}

TEST(CameraSolveDriver, TwoFrameClipTakesTrackersMeasuredOnBoth)
{
    ensureApp();
    SyntheticScene::Options o = smallShot();
    o.frames = 2;
    SyntheticScene scene(o);
    Interactive session;
    LogReceiver log;
    scene.node().solveAll(&scene.clip(), false, false, &log);
    for (const std::string& w : session.messages.warnings)
        EXPECT_NE(w, "Can't find any trackers.");
    EXPECT_TRUE(log.take().contains("Using initial frames 0 and 1.."));
}

TEST(CameraSolveDriver, InitialFramesGivenBackwardsAreUsedInOrder)
{
    ensureApp();
    SyntheticScene scene(smallShot());
    scene.node().setAutoInitialFrames(false);
    scene.node().setInitialFrames(10, 5);
    Interactive session;
    LogReceiver log;
    scene.node().solveAll(&scene.clip(), false, false, &log);
    EXPECT_TRUE(log.take().contains("Using initial frames 5 and 10.."));
    for (const std::string& w : session.messages.warnings)
        EXPECT_NE(w, "Bad initial frames.");
}

TEST(CameraSolveDriver, SolveTrackersSolvesOnlyTheUnsolvedOnes)
{
    ensureApp();
    SyntheticScene scene(smallShot());
    CameraSolveNode& node = scene.node();
    scene.keyTrueMotion(scene.firstFrame(), scene.lastFrame());
    // Some trackers selected, none solved.
    std::vector<UserTrack*>& trackers = node.getTrackers();
    for (size_t i = 0; i < trackers.size(); ++i)
        trackers[i]->setSelected(i % 2 == 0);

    Interactive session;
    LogReceiver log;
    node.solveStructure(true, &log);
    int selectedSolved = 0, otherSolved = 0;
    for (size_t i = 0; i < trackers.size(); ++i)
        (i % 2 == 0 ? selectedSolved : otherSolved) += trackers[i]->solved_ ? 1 : 0;
    EXPECT_GT(selectedSolved, 0);
    EXPECT_EQ(otherSolved, 0);
    const QStringList lines = log.take();
    EXPECT_EQ(lines.size(), selectedSolved);
    EXPECT_TRUE(lines.value(0).startsWith("Solved tracker Tracker")) << lines.value(0).toStdString();

    // Every solved point sits on its truth (the camera is the true one).
    std::vector<Vector3> solved, truth;
    scene.solvedPointPairs(solved, truth);
    for (size_t i = 0; i < solved.size(); ++i)
        EXPECT_LT(vec3Length(solved[i] - truth[i]), 1e-2);

    node.solveStructure(false, nullptr);
    EXPECT_EQ(solvedTrackerCount(node), int(std::count_if(trackers.begin(), trackers.end(), [&](UserTrack* t) {
                                                  return t->getTrackData(scene.clip().getId()) != nullptr;
                                              })));
    EXPECT_TRUE(session.messages.warnings.empty());
    node.solveStructure(false, nullptr);
    ASSERT_EQ(session.messages.warnings.size(), 1u);
    EXPECT_EQ(session.messages.warnings[0], "Can't find any un-solved trackers.");

    CameraSolveNode empty("empty");
    empty.solveStructure(false, nullptr);
    ASSERT_EQ(session.messages.warnings.size(), 2u);
    EXPECT_EQ(session.messages.warnings[1], "No camera available.");
}

// ---- solves (these run the initial motion solve) ----

namespace {


// Mean distance between the measured and the reprojected positions of the
// solved trackers over the camera's keyed frames.
double meanReprojectionError(const CameraSolveNode& node, const Camera& camera)
{
    double sum = 0.0;
    int count = 0;
    for (int f : transformKeyFrames(camera)) {
        Matrix3x4 p;
        cameraProjectionMatrix(p, camera.getTranslation(f), camera.getRotationQuaternion(f),
                               focalToVariable(camera.getFocalLength(f, Camera::FOCAL_PIXELS)), camera.pixelAspect_,
                               camera.getImageCentre());
        for (const UserTrack* t : node.getTrackers()) {
            const UserTrackData* d = t->solved_ ? t->getTrackData(camera.linkedId_) : nullptr;
            if (!d || !d->isValidFrame(f))
                continue;
            const Vector3& x = t->solvedPos_;
            const double w = 1.0 / (p(2, 0) * x.x + p(2, 1) * x.y + p(2, 2) * x.z + p(2, 3));
            const Point2 m = d->getPosition(f);
            const double dx = (p(0, 0) * x.x + p(0, 1) * x.y + p(0, 2) * x.z + p(0, 3)) * w - m.x;
            const double dy = (p(1, 0) * x.x + p(1, 1) * x.y + p(1, 2) * x.z + p(1, 3)) * w - m.y;
            sum += std::sqrt(dx * dx + dy * dy);
            ++count;
        }
    }
    return count ? sum / count : -1.0;
}

bool keyedEveryFrame(const Camera& camera, int first, int last)
{
    for (int f = first; f <= last; ++f)
        if (!camera.isKeyFrame(f, Camera::TRANSLATION | Camera::ROTATION))
            return false;
    return true;
}

} // namespace

TEST(CameraSolveDriver, SolvesASyntheticShotEndToEnd)
{
    ensureApp();
    SyntheticScene scene(solvingShot(60, 300));
    CameraSolveNode& node = scene.node();
    Interactive session;
    LogReceiver log;
    node.solveAll(&scene.clip(), false, false, &log);
    EXPECT_TRUE(session.messages.warnings.empty()) << session.messages.warnings.front();

    const Camera& camera = *node.getCamera(0);
    EXPECT_TRUE(keyedEveryFrame(camera, scene.firstFrame(), scene.lastFrame()));

    // Points and path against the truth after one similarity transform.
    std::vector<Vector3> solved, truth;
    scene.solvedPointPairs(solved, truth);
    int seen = 0;
    for (const UserTrack* t : node.getTrackers())
        seen += t->getTrackData(scene.clip().getId()) ? 1 : 0;
    EXPECT_GT(int(solved.size()), seen * 9 / 10);
    double scale = 1.0;
    Quaternion rotation;
    Vector3 translation;
    const double pointRms = SyntheticScene::alignedRmsError(solved, truth, scale, rotation, translation);
    ASSERT_GE(pointRms, 0.0);
    EXPECT_LT(pointRms, 0.05); // the points span 12 x 6 x 8 units
    // The path on its own alignment: with an unknown focal length a
    // fraction of a percent of depth trades against the focal length, which
    // one alignment of points 18 units from the camera would show as an
    // offset.
    std::vector<Vector3> path, truePath;
    for (int f = scene.firstFrame(); f <= scene.lastFrame(); ++f) {
        path.push_back(camera.getTranslation(f));
        truePath.push_back(scene.truePosition(f));
    }
    const double pathRms = SyntheticScene::alignedRmsError(path, truePath);
    EXPECT_LT(pathRms, 0.03); // the path is 12 units long
    EXPECT_NEAR(camera.getFocalLength(scene.firstFrame(), Camera::FOCAL_PIXELS), scene.focalPixels(),
                0.01 * scene.focalPixels());
    EXPECT_LT(meanReprojectionError(node, camera), 1.0);

    // The stages as the log tells them.
    const QStringList lines = log.take();
    EXPECT_FALSE(lines.filter("Using initial frames").isEmpty());
    EXPECT_FALSE(lines.filter(QRegularExpression("^Solved frame \\d+: FOV: ")).isEmpty());
    EXPECT_TRUE(lines.filter("Solving additional frames").isEmpty());
    EXPECT_TRUE(node.getTrackers().size() == size_t(scene.options().points));
}

TEST(CameraSolveDriver, FrameStepGrowsEveryFifthFrameThenFillsTheRest)
{
    ensureApp();
    SyntheticScene scene(solvingShot(40, 200, Camera::KNOWN));
    CameraSolveNode& node = scene.node();
    node.setFrameStep(2);
    node.setAutoInitialFrames(false);
    node.setInitialFrames(12, 24);
    Interactive session;
    LogReceiver log;
    node.solveAll(&scene.clip(), false, false, &log);

    const QStringList lines = log.take();
    const int additional = int(lines.indexOf("Solving additional frames.."));
    ASSERT_GE(additional, 0);
    // Before the additional frames: the in-between and outward frames, on
    // the step from the initial frames.
    const std::vector<int> stepped = solvedFramesLogged(lines, 0, additional);
    ASSERT_FALSE(stepped.empty());
    for (int f : stepped) {
        SCOPED_TRACE(f);
        if (f > 12 && f < 24)
            EXPECT_EQ((f - 13) % 5, 0);
        else if (f < 12)
            EXPECT_EQ((12 - f) % 5, 0);
        else
            EXPECT_EQ((f - 24) % 5, 0);
    }
    EXPECT_FALSE(solvedFramesLogged(lines, additional, int(lines.size())).empty());
    EXPECT_TRUE(keyedEveryFrame(*node.getCamera(0), scene.firstFrame(), scene.lastFrame()));
    EXPECT_LT(meanReprojectionError(node, *node.getCamera(0)), 1.0);
}

TEST(CameraSolveDriver, InitialOnlySkipsTheOutwardGrowth)
{
    ensureApp();
    for (const int frameStep : {0, 1}) {
        SCOPED_TRACE(frameStep);
        SyntheticScene scene(solvingShot(40, 200, Camera::KNOWN));
            CameraSolveNode& node = scene.node();
        node.setInitialOnly(true);
        node.setFrameStep(frameStep);
        node.setAutoInitialFrames(false);
        node.setInitialFrames(10, 25);
        Interactive session;
        LogReceiver log;
        node.solveAll(&scene.clip(), false, false, &log);
        const QStringList lines = log.take();
        EXPECT_TRUE(lines.filter(QRegularExpression("^Solved frame \\d+: FOV: ")).isEmpty());
        const Camera& camera = *node.getCamera(0);
        if (frameStep == 0) {
            // Only the frames from the first to the second initial frame.
            const std::vector<int> keys = transformKeyFrames(camera);
            ASSERT_FALSE(keys.empty());
            EXPECT_EQ(keys.front(), 10);
            EXPECT_EQ(keys.back(), 25);
            EXPECT_TRUE(keyedEveryFrame(camera, 10, 25));
        } else {
            // The additional-frames stage solves all the rest.
            EXPECT_FALSE(lines.filter("Solving additional frames..").isEmpty());
            EXPECT_TRUE(keyedEveryFrame(camera, scene.firstFrame(), scene.lastFrame()));
        }
    }
}

TEST(CameraSolveDriver, PreviewKeepsTheEndKeysAndTheSolvedTrackers)
{
    ensureApp();
    SyntheticScene scene(solvingShot(40, 200, Camera::KNOWN));
    CameraSolveNode& node = scene.node();
    node.setAutoInitialFrames(false);
    node.setInitialFrames(10, 25);
    Interactive session;
    node.solveAll(&scene.clip(), true, false, nullptr);

    const std::vector<int> keys = transformKeyFrames(*node.getCamera(0));
    EXPECT_EQ(keys, (std::vector<int>{10, 25}));
    ASSERT_FALSE(node.getTrackers().empty());
    EXPECT_LT(node.getTrackers().size(), size_t(scene.options().points));
    for (const UserTrack* t : node.getTrackers())
        EXPECT_TRUE(t->solved_) << t->getName();
}

TEST(CameraSolveDriver, AbortBetweenTheInitialFramesKeepsWhatWasSolved)
{
    ensureApp();
    SyntheticScene scene(solvingShot(40, 200, Camera::KNOWN));
    CameraSolveNode& node = scene.node();
    node.setAutoInitialFrames(false);
    node.setInitialFrames(10, 25);
    Interactive session;
    // Polled once after the initial motion, then after each frame: the
    // third poll comes after the second in-between frame.
    FakeProgressFactory factory(2);
    SolveProgressFactory::install(&factory);
    LogReceiver log;
    node.solveAll(&scene.clip(), false, false, &log);
    SolveProgressFactory::install(nullptr);

    EXPECT_EQ(factory.created, 1);
    EXPECT_EQ(factory.label, "Synthetic solve");
    EXPECT_EQ(factory.cancelText, "Abort");
    EXPECT_EQ(factory.steps, 40);
    EXPECT_EQ(factory.objectName, "progress");

    const Camera& camera = *node.getCamera(0);
    const std::vector<int> keys = transformKeyFrames(camera);
    ASSERT_FALSE(keys.empty());
    // Nothing outside the initial frames, and the in-between frames solved
    // before the abort are there.
    EXPECT_EQ(keys.front(), 10);
    EXPECT_EQ(keys.back(), 25);
    EXPECT_TRUE(camera.isKeyFrame(11, Camera::TRANSLATION));
    EXPECT_TRUE(camera.isKeyFrame(12, Camera::TRANSLATION));
    EXPECT_LT(keys.size(), size_t(16));
    const QStringList lines = log.take();
    EXPECT_TRUE(lines.filter(QRegularExpression("^Solved frame \\d+: FOV: ")).isEmpty());
    EXPECT_EQ(solvedFramesLogged(lines, 0, int(lines.size())), (std::vector<int>{11, 12}));
}

TEST(CameraSolveDriver, DialogShowsTheStagesOfTheSolve)
{
    ensureApp();
    SyntheticScene scene(solvingShot(40, 200, Camera::KNOWN));
    CameraSolveNode& node = scene.node();
    Interactive session;
    FakeProgressFactory factory(-1);
    SolveProgressFactory::install(&factory);
    node.solveAll(&scene.clip(), false, false, nullptr);
    SolveProgressFactory::install(nullptr);
    EXPECT_EQ(factory.created, 1);
    EXPECT_TRUE(keyedEveryFrame(*node.getCamera(0), scene.firstFrame(), scene.lastFrame()));
    const QStringList& labels = factory.labels;
    ASSERT_FALSE(labels.isEmpty());
    // After the initial motion: frames and trackers; while growing: frames;
    // at the end the refinement of the whole solve.
    EXPECT_TRUE(QRegularExpression("^Synthetic solve\\.\\.\n\nSolved \\d+/40 frames\\.\nSolved \\d+ trackers\\.$")
                    .match(labels.first())
                    .hasMatch())
        << labels.first().toStdString();
    EXPECT_TRUE(labels.contains("Synthetic solve..\n\nSolved 40/40 frames."));
    EXPECT_EQ(labels.last(), "Refining solution...");
}

TEST(CameraSolveDriver, BackgroundRunSolvesAndHonoursACancel)
{
    ensureApp();
    {
        SyntheticScene scene(solvingShot(40, 200, Camera::KNOWN));
            CameraSolveNode& node = scene.node();
        CancellingReceiver receiver(node, -1);
        node.runInBackground(&receiver);
        EXPECT_TRUE(keyedEveryFrame(*node.getCamera(0), scene.firstFrame(), scene.lastFrame()));
        ASSERT_FALSE(receiver.values.empty());
        EXPECT_EQ(receiver.values.back(), 100);
    }
    {
        SyntheticScene scene(solvingShot(40, 200, Camera::KNOWN));
            CameraSolveNode& node = scene.node();
        node.setAutoInitialFrames(false);
        node.setInitialFrames(10, 25);
        // Cancelled as soon as the in-between frames report progress.
        CancellingReceiver receiver(node, 8);
        node.runInBackground(&receiver);
        EXPECT_TRUE(node.isBackgroundCancelled());
        const std::vector<int> keys = transformKeyFrames(*node.getCamera(0));
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys.front(), 10);
        EXPECT_EQ(keys.back(), 25);
        EXPECT_LT(keys.size(), size_t(16));
    }
}

TEST(CameraSolveDriver, EstimatedLensIsSolvedAndStored)
{
    ensureApp();
    SyntheticScene scene(solvingShot(40, 200, Camera::KNOWN));
    CameraSolveNode& node = scene.node();
    // The working copies come back from upstream before each undistortion.
    SceneObject upstream;
    for (const UserTrack* t : node.getTrackers())
        upstream.addTracker(t->clone());
    node.setInputSceneObject(0, &upstream);
    // Automatic distortion on footage without any: the solve must find
    // next to none and store the lens with the undistorted paths.
    node.createAutoLensModel(0);
    ASSERT_TRUE(node.getLensModel(0));
    Interactive session;
    node.solveAll(&scene.clip(), false, false, nullptr);
    const LensModel* lens = node.getLensModel(0);
    ASSERT_TRUE(lens);
    EXPECT_TRUE(lens->estimate_);
    EXPECT_LT(std::fabs(lens->getLowOrder(0.0)), 0.02);
    const Camera& camera = *node.getCamera(0);
    EXPECT_TRUE(keyedEveryFrame(camera, scene.firstFrame(), scene.lastFrame()));
    EXPECT_LT(meanReprojectionError(node, camera), 1.0);
    node.setInputSceneObject(0, nullptr);
}
