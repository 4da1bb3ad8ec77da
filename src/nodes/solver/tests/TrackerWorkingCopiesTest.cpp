#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/TrackerTrim.h"

#include "clips/RasterClip.h"
#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/FileTestFolder.h"
#include "tree/SceneObject.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

static auto* const folder = FileTestFolder::install();

namespace
{

constexpr int kLast = 29;

// A clip of 1920x1080 frames 0..kLast.
struct TestClip
{
    TestClip()
    {
        std::unique_ptr<Raster> description(createRaster("format", Pix::RGBA8_, 0, 1919, 0, 1079, false));
        clip.setRasterTemplate(*description);
        clip.setFrameRange(0, kLast);
    }
    UniqueId id() const { return clip.trackClipId(); }
    RasterClip clip;
};

// A tracker with a path on each clip given: a slow drift from a start that
// depends on the seed, so every tracker and clip differ.
UserTrack* makeTracker(const std::string& name, const std::vector<const TestClip*>& clips, int seed)
{
    auto* t = new UserTrack(name, true);
    for (size_t c = 0; c < clips.size(); ++c) {
        UserTrackData data;
        data.clipId_ = clips[c]->id();
        data.setStartFrame(0);
        data.setEndFrame(kLast);
        for (int f = 0; f <= kLast; ++f)
            data.setKey(f, UserTrackData::TRACKED,
                        Point2(150.0 + 53.0 * seed + 2.0 * f + 7.0 * double(c), 120.0 + 31.0 * seed + 1.5 * f), 1.0f,
                        Vector3());
        t->addTrackData(data);
    }
    return t;
}

struct Rig
{
    explicit Rig(int inputs)
    {
        clips.resize(size_t(inputs));
        scenes.resize(size_t(inputs));
        if (inputs > 1)
            node.addInputs(inputs - 1);
        for (int i = 0; i < inputs; ++i) {
            clips[size_t(i)] = std::make_unique<TestClip>();
            scenes[size_t(i)] = std::make_unique<SceneObject>();
            node.setNodeRasterClip(i, &clips[size_t(i)]->clip);
            node.setInputSceneObject(i, scenes[size_t(i)].get());
        }
        node.resizeCameras();
    }

    UserTrack* add(int input, const std::string& name, int seed, const std::vector<int>& clipInputs)
    {
        std::vector<const TestClip*> cs;
        for (int c : clipInputs)
            cs.push_back(clips[size_t(c)].get());
        UserTrack* t = makeTracker(name, cs, seed);
        scenes[size_t(input)]->addTracker(t);
        return t;
    }

    UserTrack* working(const UniqueId& id) { return node.findTracker(id); }

    std::vector<std::unique_ptr<TestClip>> clips;
    std::vector<std::unique_ptr<SceneObject>> scenes;
    CameraSolveNode node{"solve"};
};

std::vector<Point2> path(const UserTrackData& data)
{
    std::vector<Point2> out;
    for (int f = data.inPoint_; f <= data.outPoint_; ++f)
        out.push_back(data.getPosition(f));
    return out;
}

// A barrel lens preset file of a known strength for the camera.
std::string writeLensPreset(const Camera& camera, const std::string& name, float lowOrder)
{
    LensModel preset;
    preset.initialiseForCamera(camera);
    preset.setLowOrder(35.0, lowOrder);
    const std::string path = FileTestFolder::get().work() + "/" + name;
    std::unique_ptr<XMLElement> element(preset.getXML());
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return path;
    element->writeXML(file, 0);
    std::fclose(file);
    return path;
}

double maxDistance(const std::vector<Point2>& a, const std::vector<Point2>& b)
{
    double d = a.size() == b.size() ? 0.0 : INFINITY;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        d = std::max(d, std::hypot(a[i].x - b[i].x, a[i].y - b[i].y));
    return d;
}

} // namespace

TEST(TrackerWorkingCopies, FindByIdFromWalksListsOfOneOrderInStep)
{
    std::vector<std::unique_ptr<UserTrack>> owned;
    std::vector<UserTrack*> list;
    for (int i = 0; i < 5; ++i) {
        owned.push_back(std::make_unique<UserTrack>("t", true));
        list.push_back(owned.back().get());
    }
    int hint = 0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(CameraSolveNode::findByIdFrom(list, list[size_t(i)]->getId(), hint), list[size_t(i)]);
        EXPECT_EQ(hint, (i + 1) % 5);
    }
    // Behind the hint: found from the start, the hint on the hit.
    hint = 3;
    EXPECT_EQ(CameraSolveNode::findByIdFrom(list, list[1]->getId(), hint), list[1]);
    EXPECT_EQ(hint, 1);
    hint = 2;
    EXPECT_EQ(CameraSolveNode::findByIdFrom(list, UniqueId::createRandom(), hint), nullptr);
    EXPECT_EQ(hint, 2);
    std::vector<UserTrack*> empty;
    EXPECT_EQ(CameraSolveNode::findByIdFrom(empty, list[0]->getId(), hint), nullptr);
}

TEST(TrackerWorkingCopies, PullKeepsTheSolveStateAndTrimsOfTheCopies)
{
    Rig rig(2);
    const UniqueId group = UniqueId::createRandom();
    UserTrack* a = rig.add(0, "a", 1, {0});
    UserTrack* both = rig.add(0, "both", 2, {0});
    UserTrack* grouped = rig.add(0, "grouped", 3, {0});
    grouped->setGroup(group);
    a->survey_ = true;
    // At input 1: the same tracker with its data for the second clip, and
    // one only the second input has.
    rig.add(1, "both", 2, {1})->setId(both->getId());
    UserTrack* onlyRight = rig.add(1, "right", 4, {1});

    rig.node.pullFromUpstream();
    ASSERT_EQ(rig.node.getTrackers().size(), 3u);
    EXPECT_EQ(rig.working(grouped->getId()), nullptr);
    UserTrack* wa = rig.working(a->getId());
    ASSERT_NE(wa, nullptr);
    EXPECT_NE(wa, a);
    EXPECT_FALSE(wa->survey_);
    UserTrack* wboth = rig.working(both->getId());
    ASSERT_NE(wboth, nullptr);
    EXPECT_NE(wboth->getTrackData(rig.clips[0]->id()), nullptr);
    EXPECT_NE(wboth->getTrackData(rig.clips[1]->id()), nullptr);
    UserTrack* wright = rig.working(onlyRight->getId());
    ASSERT_NE(wright, nullptr);
    EXPECT_NE(wright->getTrackData(rig.clips[1]->id()), nullptr);

    // Solve state on the copies, then a second pull.
    wa->solved_ = true;
    wa->solvedPos_ = Vector3(1, 2, 3);
    wa->selected_ = true;
    wa->active_ = false;
    wa->hard_ = false;
    wa->weight_ = 0.5;
    wa->distance_ = 4.0;
    wa->distanceUncertainty_ = 0.5;
    wa->getTrackData(rig.clips[0]->id())->trimmed_ = {FramePair{3, 4}};
    wboth->getTrackData(rig.clips[1]->id())->trimmed_ = {FramePair{7, 7}};

    rig.node.pullFromUpstream();
    ASSERT_EQ(rig.node.getTrackers().size(), 3u);
    wa = rig.working(a->getId());
    ASSERT_NE(wa, nullptr);
    EXPECT_TRUE(wa->solved_);
    EXPECT_EQ(wa->solvedPos_, Vector3(1, 2, 3));
    EXPECT_TRUE(wa->selected_);
    EXPECT_FALSE(wa->active_);
    EXPECT_FALSE(wa->hard_);
    EXPECT_EQ(wa->weight_, 0.5);
    EXPECT_EQ(wa->distance_, 4.0);
    EXPECT_EQ(wa->distanceUncertainty_, 0.5);
    EXPECT_TRUE(wa->getTrackData(rig.clips[0]->id())->isTrimmed(3));
    EXPECT_TRUE(wa->getTrackData(rig.clips[0]->id())->isTrimmed(4));
    EXPECT_FALSE(wa->getTrackData(rig.clips[0]->id())->isTrimmed(5));
    wboth = rig.working(both->getId());
    EXPECT_TRUE(wboth->getTrackData(rig.clips[1]->id())->isTrimmed(7));
    EXPECT_FALSE(wboth->getTrackData(rig.clips[0]->id())->isTrimmed(7));
    // Upstream stays as it was.
    EXPECT_FALSE(a->solved_);
    EXPECT_TRUE(a->survey_);

    // The grouped tracker alone when the node solves its group.
    rig.node.setTrackerGroup(group);
    rig.node.pullFromUpstream();
    ASSERT_EQ(rig.node.getTrackers().size(), 1u);
    EXPECT_EQ(rig.node.getTrackers()[0]->getId(), grouped->getId());
}

TEST(TrackerWorkingCopies, PullWithoutInputClearsTheCopiesAndHint)
{
    Rig rig(1);
    rig.add(0, "a", 1, {0});
    auto* camera = new Camera();
    camera->name_ = "upstream";
    rig.scenes[0]->addView(rig.clips[0]->id(), camera);
    rig.node.pullFromUpstream();
    EXPECT_EQ(rig.node.getTrackers().size(), 1u);
    ASSERT_NE(rig.node.getHintCamera(), nullptr);
    EXPECT_EQ(rig.node.getHintCamera()->name_, "upstream");

    rig.node.setInputSceneObject(0, nullptr);
    rig.node.pullFromUpstream();
    EXPECT_TRUE(rig.node.getTrackers().empty());
    EXPECT_EQ(rig.node.getHintCamera(), nullptr);
}

TEST(TrackerWorkingCopies, LensUndistortsAndRemovingItRestoresThePaths)
{
    Rig rig(1);
    UserTrack* a = rig.add(0, "a", 1, {0});
    UserTrack* b = rig.add(0, "b", 25, {0});
    rig.node.pullFromUpstream();
    const UniqueId clip = rig.clips[0]->id();
    Camera* cam = rig.node.getCamera(0);
    ASSERT_NE(cam, nullptr);
    const IntRectangle roi(0, 1919, 0, 1079);
    EXPECT_EQ(cam->extents_, roi);

    ASSERT_TRUE(rig.node.createPresetLensModel(0, writeLensPreset(*cam, "lens.xml", -0.08f)));
    const LensModel* lens = rig.node.getLensModel(0);
    ASSERT_NE(lens, nullptr);
    EXPECT_FALSE(lens->estimate_);
    const IntRectangle out = lens->getOutputExtents(cam, roi);
    EXPECT_EQ(cam->extents_, out);

    // Each working path is the upstream path mapped through the lens.
    for (const UserTrack* up : {a, b}) {
        const UserTrackData* upstream = up->getTrackData(clip);
        const UserTrackData* working = rig.working(up->getId())->getTrackData(clip);
        for (int f : {0, 15, kLast}) {
            const Point2 expected = lens->inverseTransformPoint(f, cam->getFocalLength(f, Camera::FOCAL_MM), out,
                                                                roi, upstream->getPosition(f));
            const Point2 got = working->getPosition(f);
            EXPECT_NEAR(got.x, expected.x, 1e-6);
            EXPECT_NEAR(got.y, expected.y, 1e-6);
        }
        EXPECT_GT(maxDistance(path(*upstream), path(*working)), 0.5);
    }

    // A pull keeps the paths undistorted; restoring gives the upstream back.
    const std::vector<Point2> undistorted = path(*rig.working(a->getId())->getTrackData(clip));
    rig.node.pullFromUpstream();
    EXPECT_LT(maxDistance(path(*rig.working(a->getId())->getTrackData(clip)), undistorted), 1e-9);

    rig.node.removeLensModel(0);
    EXPECT_EQ(rig.node.getLensModel(0), nullptr);
    EXPECT_EQ(cam->extents_, roi);
    for (const UserTrack* up : {a, b})
        EXPECT_EQ(maxDistance(path(*up->getTrackData(clip)), path(*rig.working(up->getId())->getTrackData(clip))),
                  0.0);

    // Undistort after restore round-trips too.
    rig.node.createAutoLensModel(0);
    ASSERT_NE(rig.node.getLensModel(0), nullptr);
    EXPECT_TRUE(rig.node.getLensModel(0)->estimate_);
    rig.node.restoreTrackerPaths(rig.node.getTrackers(), -1);
    EXPECT_EQ(maxDistance(path(*a->getTrackData(clip)), path(*rig.working(a->getId())->getTrackData(clip))), 0.0);
}

TEST(TrackerWorkingCopies, EachInputIsUndistortedThroughItsOwnLens)
{
    Rig rig(2);
    UserTrack* a = rig.add(0, "a", 1, {0, 1});
    rig.add(1, "a", 1, {0, 1})->setId(a->getId());
    rig.node.pullFromUpstream();
    ASSERT_TRUE(rig.node.createPresetLensModel(1, writeLensPreset(*rig.node.getCamera(1), "right.xml", -0.1f)));
    EXPECT_EQ(rig.node.getLensModel(0), nullptr);

    const UniqueId left = rig.clips[0]->id(), right = rig.clips[1]->id();
    // A pull undistorts again from the upstream paths, not the undistorted ones.
    rig.node.pullFromUpstream();
    const UserTrack* w = rig.working(a->getId());
    EXPECT_EQ(maxDistance(path(*a->getTrackData(left)), path(*w->getTrackData(left))), 0.0);
    EXPECT_GT(maxDistance(path(*a->getTrackData(right)), path(*w->getTrackData(right))), 0.5);
    const std::vector<Point2> once = path(*w->getTrackData(right));
    rig.node.undistort(1);
    EXPECT_LT(maxDistance(path(*rig.working(a->getId())->getTrackData(right)), once), 1e-9);

    rig.node.restoreTrackerPaths(rig.node.getTrackers(), 1);
    EXPECT_EQ(maxDistance(path(*a->getTrackData(right)), path(*rig.working(a->getId())->getTrackData(right))), 0.0);
}

TEST(TrackerWorkingCopies, APresetThatCannotBeReadLeavesNoLens)
{
    Rig rig(1);
    UserTrack* a = rig.add(0, "a", 1, {0});
    rig.node.pullFromUpstream();
    const UniqueId clip = rig.clips[0]->id();

    const std::string work = FileTestFolder::get().work();
    const std::string notXml = work + "/broken.xml";
    FileTestFolder::writeFile(notXml, "<LensModel><model>");
    const std::string empty = work + "/empty.xml";
    FileTestFolder::writeFile(empty, "<LensModel/>");
    for (const std::string& p : {work + "/missing.xml", notXml, empty, work}) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(rig.node.createPresetLensModel(0, p));
        EXPECT_EQ(rig.node.getLensModel(0), nullptr);
        EXPECT_EQ(maxDistance(path(*a->getTrackData(clip)), path(*rig.working(a->getId())->getTrackData(clip))),
                  0.0);
    }
}

TEST(TrackerWorkingCopies, TrimsAreTheUpstreamTrimsPlusTheListedFrames)
{
    Rig rig(1);
    UserTrack* a = rig.add(0, "a", 1, {0});
    UserTrack* b = rig.add(0, "b", 2, {0});
    const UniqueId clip = rig.clips[0]->id();
    a->getTrackData(clip)->trimmed_ = {FramePair{10, 10}};
    a->getTrackData(clip)->hidden_ = {FramePair{20, 21}};
    rig.node.pullFromUpstream();
    UserTrackData* wa = rig.working(a->getId())->getTrackData(clip);
    UserTrackData* wb = rig.working(b->getId())->getTrackData(clip);

    auto trimmed = [](const UserTrackData* d) {
        std::vector<int> out;
        for (int f = 0; f <= kLast; ++f)
            if (d->isTrimmed(f))
                out.push_back(f);
        return out;
    };

    rig.node.trimTrackers(0, {TrackerTrim{a->getId(), {5}}, TrackerTrim{a->getId(), {6, 99, -1}},
                              TrackerTrim{UniqueId::createRandom(), {7}}});
    EXPECT_EQ(trimmed(wa), (std::vector<int>{5, 6, 10}));
    EXPECT_TRUE(trimmed(wb).empty());
    // Hidden frames stay hidden and are not made trims.
    EXPECT_TRUE(wa->isHidden(20));

    rig.node.trimTrackers(0, {});
    EXPECT_EQ(trimmed(wa), (std::vector<int>{10}));

    // No clip at the port: nothing happens.
    rig.node.trimTrackers(3, {TrackerTrim{a->getId(), {1}}});
    EXPECT_EQ(trimmed(wa), (std::vector<int>{10}));
}

TEST(TrackerWorkingCopies, SelectionComesFromTheOtherNodesTrackers)
{
    Rig rig(1);
    UserTrack* a = rig.add(0, "a", 1, {0});
    UserTrack* b = rig.add(0, "b", 2, {0});
    rig.node.pullFromUpstream();
    CameraSolveNode other(rig.node, false);
    other.findTracker(a->getId())->selected_ = true;
    other.findTracker(b->getId())->selected_ = false;
    rig.working(b->getId())->selected_ = true;
    UserTrack* extra = rig.add(0, "c", 3, {0});
    rig.node.pullFromUpstream();
    rig.working(extra->getId())->selected_ = true;

    rig.node.copyTrackerSelection(other);
    EXPECT_TRUE(rig.working(a->getId())->selected_);
    EXPECT_FALSE(rig.working(b->getId())->selected_);
    EXPECT_TRUE(rig.working(extra->getId())->selected_);
}
