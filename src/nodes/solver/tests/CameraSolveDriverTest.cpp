// The whole solve driver: refusals before the solve starts, the order and
// stages of a solve (initial frames, frame step, initial-only, preview,
// abort), the background run, and an end-to-end solve of a synthetic shot
// against its truth.

#include "support/SyntheticScene.h"

#include "geometry/Camera.h"
#include "geometry/MatrixUtils.h"
#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/SolveMessageHandler.h"
#include "nodes/solver/SolveProgress.h"
#include "nodes/solver/SolveProgressFactory.h"
#include "nodes/solver/TransformKeyFrames.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "tree/BackgroundProgressReceiver.h"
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
    explicit FakeProgress(int cancelAfterPolls) : cancelAfterPolls_(cancelAfterPolls) {}
    void setProgress(int step, int total, bool) override
    {
        lastStep = step;
        lastTotal = total;
    }
    void setLabelText(const QString& text) override { labels.push_back(text); }
    bool wasCancelled() const override
    {
        ++polls_;
        return cancelAfterPolls_ >= 0 && polls_ > cancelAfterPolls_;
    }
    QStringList labels;
    int lastStep = -1;
    int lastTotal = -1;

private:
    int cancelAfterPolls_;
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
        made = new FakeProgress(cancelAfterPolls_);
        ++created;
        return made;
    }
    std::string label, cancelText, objectName;
    int steps = -1;
    int created = 0;
    FakeProgress* made = nullptr; // owned by the solve, gone after it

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

// A shot for the solving tests: unknown focal length, noise and trackers
// that live part of the shot.
SyntheticScene::Options solvingShot(int frames, int points)
{
    SyntheticScene::Options o;
    o.seed = 3;
    o.frames = frames;
    o.points = points;
    o.noise = 0.3;
    o.lifetime = frames / 2;
    o.focalStatus = Camera::UNKNOWN;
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
