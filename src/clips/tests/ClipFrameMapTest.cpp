#include "clips/ClipFrameMap.h"

#include "clips/ClipFrameMapMapEntry.h"
#include "clips/MultiTrackVirtualRasterClip.h"
#include "clips/RasterClip.h"
#include "testsupport/AssertionCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using MapEntry = ClipFrameMap::MapEntry;
using PanAndScan = ClipFrameMap::PanAndScan;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// Every clip the tests make comes from here, so a change to how clips are
// made touches one place.
std::unique_ptr<RasterClip> makeClip(int first, int last)
{
    auto clip = std::make_unique<RasterClip>();
    clip->setFrameRange(first, last);
    return clip;
}

const PanAndScan& none()
{
    return PanAndScan::defaultRecord();
}

// The map's entries as "[start, end] clip offset direction" with the clip
// given by its index in `clips` (-1 for a gap).
std::string layout(const ClipFrameMap& map, const std::vector<const RasterClip*>& clips)
{
    std::string out;
    for (const MapEntry& e : map.entries()) {
        int index = -1;
        for (size_t i = 0; i < clips.size(); ++i) {
            if (clips[i] == e.clip_)
                index = int(i);
        }
        out += "[" + std::to_string(e.start_) + ", " + std::to_string(e.end_) + "] " + std::to_string(index) + " " +
               std::to_string(e.clipOffset_) + " " + std::to_string(e.direction_) + "; ";
    }
    return out;
}

struct Range
{
    int start;
    int end;
    int clip; // index into the clips, -1 for none
    int offset;
    int direction;
    float timeScale;
};

struct BuildCase
{
    const char* what;
    std::vector<Range> ranges;
    std::string layout;
    int reports;
};

TEST(ClipFrameMap, AddingRangesMergesContinuationsAndFillsHoles)
{
    std::unique_ptr<RasterClip> a = makeClip(0, 1000), b = makeClip(0, 1000);
    const std::vector<const RasterClip*> clips = {a.get(), b.get()};
    const BuildCase cases[] = {
        {"continuing offsets merge", {{0, 9, 0, 100, 1, 1.0f}, {10, 19, 0, 110, 1, 1.0f}}, "[0, 19] 0 100 1; ", 0},
        {"a jump in the source starts an entry",
         {{0, 9, 0, 100, 1, 1.0f}, {10, 19, 0, 111, 1, 1.0f}},
         "[0, 9] 0 100 1; [10, 19] 0 111 1; ",
         0},
        {"another clip after a hole",
         {{0, 9, 0, 0, 1, 1.0f}, {20, 29, 1, 0, 1, 1.0f}},
         "[0, 9] 0 0 1; [10, 19] -1 0 0; [20, 29] 1 0 1; ",
         0},
        {"same source after a hole stays apart",
         {{0, 9, 0, 0, 1, 1.0f}, {20, 29, 0, 10, 1, 1.0f}},
         "[0, 9] 0 0 1; [10, 19] -1 0 0; [20, 29] 0 10 1; ",
         0},
        {"no clip after a clip is a gap from the end",
         {{0, 29, 0, 0, 1, 1.0f}, {50, 60, -1, 7, 1, 1.0f}},
         "[0, 29] 0 0 1; [30, 60] -1 0 0; ",
         0},
        {"no clip after a gap extends the gap",
         {{0, 9, 0, 0, 1, 1.0f}, {20, 29, -1, 0, 0, 1.0f}, {50, 60, -1, 0, 0, 1.0f}},
         "[0, 9] 0 0 1; [10, 60] -1 0 0; ",
         0},
        {"a clip after a gap and a hole widens the gap",
         {{0, 9, 0, 0, 1, 1.0f}, {10, 19, -1, 0, 0, 1.0f}, {30, 39, 1, 5, 1, 1.0f}},
         "[0, 9] 0 0 1; [10, 29] -1 0 0; [30, 39] 1 5 1; ",
         0},
        {"reversed footage continues backwards",
         {{0, 9, 0, 50, -1, 1.0f}, {10, 19, 0, 40, -1, 1.0f}},
         "[0, 19] 0 50 -1; ",
         0},
        {"slowed footage continues at half speed",
         {{0, 9, 0, 100, 1, 2.0f}, {10, 19, 0, 105, 1, 2.0f}},
         "[0, 19] 0 100 1; ",
         0},
        {"other speed stays apart",
         {{0, 9, 0, 100, 1, 2.0f}, {10, 19, 0, 105, 1, 1.0f}},
         "[0, 9] 0 100 1; [10, 19] 0 105 1; ",
         0},
        {"held frames with time scale 0 continue on the same frame",
         {{0, 9, 0, 100, 1, 0.0f}, {10, 19, 0, 100, 1, 0.0f}},
         "[0, 19] 0 100 1; ",
         0},
        {"front: continuing offsets merge", {{0, 9, 0, 100, 1, 1.0f}, {-10, -1, 0, 90, 1, 1.0f}}, "[-10, 9] 0 90 1; ", 0},
        {"front: a hole gets a gap",
         {{0, 9, 0, 100, 1, 1.0f}, {-20, -11, 1, 0, 1, 1.0f}},
         "[-20, -11] 1 0 1; [-10, -1] -1 0 0; [0, 9] 0 100 1; ",
         0},
        {"front: no clip is a gap up to the map",
         {{0, 9, 0, 100, 1, 1.0f}, {-20, -15, -1, 3, 1, 1.0f}},
         "[-20, -1] -1 0 0; [0, 9] 0 100 1; ",
         0},
        {"front: no clip before a gap extends the gap",
         {{0, 9, -1, 0, 0, 1.0f}, {-20, -15, -1, 0, 0, 1.0f}},
         "[-20, 9] -1 0 0; ",
         0},
        {"front: a clip before a leading gap and a hole widens the gap",
         {{0, 9, -1, 0, 0, 1.0f}, {10, 19, 0, 0, 1, 1.0f}, {-30, -21, 1, 0, 1, 1.0f}},
         "[-30, -21] 1 0 1; [-20, 9] -1 0 0; [10, 19] 0 0 1; ",
         0},
        {"an overlapping range is reported and skipped",
         {{0, 29, 0, 0, 1, 1.0f}, {5, 12, 1, 0, 1, 1.0f}},
         "[0, 29] 0 0 1; ",
         1},
        {"a range covering the map is skipped", {{0, 29, 0, 0, 1, 1.0f}, {-5, 40, 1, 0, 1, 1.0f}}, "[0, 29] 0 0 1; ", 1},
        {"a reversed range is reported and skipped", {{0, 9, 0, 0, 1, 1.0f}, {20, 15, 1, 0, 1, 1.0f}}, "[0, 9] 0 0 1; ", 1},
    };
    for (const BuildCase& c : cases) {
        AssertionCapture capture;
        ClipFrameMap map;
        for (const Range& r : c.ranges) {
            RasterClip* clip = r.clip < 0 ? nullptr : clips[size_t(r.clip)] == a.get() ? a.get() : b.get();
            EXPECT_TRUE(map.addFrameRange(r.start, r.end, clip, r.offset, r.direction, r.timeScale, none(), "",
                                          UniqueId()))
                << c.what;
        }
        EXPECT_EQ(layout(map, clips), c.layout) << c.what;
        EXPECT_EQ(capture.reports(), c.reports) << c.what << "\n" << capture.text();
    }
}

TEST(ClipFrameMap, OverlapReportNamesTheOperation)
{
    AssertionCapture capture;
    ClipFrameMap map;
    map.addFrameRange(0, 29, nullptr, 0, 0, 1.0f, none(), "", UniqueId());
    map.addFrameRange(5, 12, nullptr, 0, 0, 1.0f, none(), "", UniqueId());
    EXPECT_NE(capture.text().find("ClipFrameMap::addFrameRange: Assertion 'false' failed."), std::string::npos)
        << capture.text();
}

TEST(ClipFrameMap, DifferentSettingsOrNamesKeepRangesApart)
{
    std::unique_ptr<RasterClip> a = makeClip(0, 1000);
    PanAndScan framed;
    framed.valid_ = true;
    framed.active_ = true;
    PanAndScan::makeStaticParam(framed.scale_, 2.0f);

    ClipFrameMap map;
    const UniqueId first = UniqueId::createRandom(), second = UniqueId::createRandom();
    map.addFrameRange(0, 9, a.get(), 0, 1, 1.0f, none(), "one", first);
    map.addFrameRange(10, 19, a.get(), 10, 1, 1.0f, framed, "two", second);
    map.addFrameRange(20, 29, a.get(), 20, 1, 1.0f, framed, "three", UniqueId::createRandom());
    ASSERT_EQ(map.numEntries(), 2);
    // A merged range keeps the name and id of the entry it joined.
    EXPECT_EQ(map.entries()[0].name_, "one");
    EXPECT_EQ(map.entries()[0].id_, first);
    EXPECT_EQ(map.entries()[1].name_, "two");
    EXPECT_EQ(map.entries()[1].id_, second);
    EXPECT_EQ(map.entries()[1].end_, 29);
    EXPECT_TRUE(map.entries()[1].panAndScan_.active_);
    EXPECT_FALSE(map.entries()[0].panAndScan_.valid_);
}

TEST(ClipFrameMap, LookUpsWalkFromTheLastEntryFound)
{
    std::unique_ptr<RasterClip> a = makeClip(0, 1000);
    ClipFrameMap map;
    for (int i = 0; i < 5; ++i)
        map.addFrameRange(i * 10, i * 10 + 9, a.get(), i * 100, 1, 1.0f, none(), "e" + std::to_string(i),
                          UniqueId());
    ASSERT_EQ(map.numEntries(), 5);

    MapEntry entry;
    struct Step
    {
        int frame;
        bool found;
        int current;
        const char* name; // the entry the caller holds afterwards
    };
    const Step steps[] = {
        {14, true, 1, "e1"}, {15, true, 1, "e1"},  {20, true, 2, "e2"}, {9, true, 0, "e0"},
        {49, true, 4, "e4"}, {50, false, -1, "e4"}, {-1, false, -1, "e4"}, {33, true, 3, "e3"},
        {32, true, 3, "e3"}, {0, true, 0, "e0"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(map.getMapEntry(s.frame, entry), s.found) << s.frame;
        EXPECT_EQ(map.currentIndex(), s.current) << s.frame;
        EXPECT_EQ(entry.name_, s.name) << s.frame;
    }

    ClipFrameMap empty;
    MapEntry untouched;
    untouched.name_ = "kept";
    EXPECT_FALSE(empty.getMapEntry(0, untouched));
    EXPECT_EQ(untouched.name_, "kept");
}

TEST(ClipFrameMap, LookUpCopiesTheEntryWithItsCurves)
{
    std::unique_ptr<RasterClip> a = makeClip(0, 100);
    PanAndScan framed;
    framed.valid_ = true;
    framed.active_ = true;
    PanAndScan::setPanAndScanKey(framed.xTranslate_, 3.0, 5.0f);
    ClipFrameMap map;
    map.addFrameRange(0, 9, a.get(), 0, 1, 1.0f, framed, "", UniqueId());
    MapEntry entry;
    ASSERT_TRUE(map.getMapEntry(4, entry));
    PanAndScan::setPanAndScanKey(entry.panAndScan_.xTranslate_, 6.0, 1.0f);
    EXPECT_EQ(map.entries()[0].panAndScan_.xTranslate_.numKeys(0), 1);
    EXPECT_EQ(entry.panAndScan_.xTranslate_.numKeys(0), 2);
}

TEST(ClipFrameMap, SourceFramesOfAnOutputFrame)
{
    std::unique_ptr<RasterClip> clip = makeClip(0, 1000);
    struct Case
    {
        const char* what;
        int offset;
        int direction;
        float timeScale;
        int step; // output frame - start
        int intFrame;
        float floatFrame;
    };
    const Case cases[] = {
        {"forward", 100, 1, 1.0f, 5, 105, 105.0f},
        {"reversed", 50, -1, 1.0f, 3, 47, 47.0f},
        {"half speed, first of a pair", 100, 1, 2.0f, 2, 101, 101.0f},
        {"half speed, second of a pair", 100, 1, 2.0f, 3, 101, 101.5f},
        {"reversed half speed truncates toward zero", 50, -1, 2.0f, 3, 49, 48.5f},
        {"double speed", 10, 1, 0.5f, 4, 18, 18.0f},
        {"held frame", 30, 0, 1.0f, 9, 30, 30.0f},
        {"time scale 0 holds the offset", 30, 1, 0.0f, 9, 30, 30.0f},
        {"time scale 0 at the start holds the offset", 30, 1, 0.0f, 0, 30, 30.0f},
        {"time scale not a number holds the offset", 30, 1, NaN, 9, 30, 30.0f},
        {"infinite time scale advances nothing", 30, 1, Inf, 9, 30, 30.0f},
        {"tiny time scale is held to the int range", 30, 1, 1e-30f, 9, INT_MAX, 1000.0f},
        {"small time scale", 0, 1, 1e-6f, 9, 9000000, 1000.0f},
    };
    for (const Case& c : cases) {
        MapEntry e;
        e.start_ = 1000;
        e.end_ = 2000;
        e.clip_ = clip.get();
        e.clipOffset_ = c.offset;
        e.direction_ = c.direction;
        e.timeScale_ = c.timeScale;
        EXPECT_EQ(e.getIntSourceFrame(1000 + c.step), c.intFrame) << c.what;
        EXPECT_FLOAT_EQ(e.getSourceFrame(1000 + c.step), c.floatFrame) << c.what;
    }
}

TEST(ClipFrameMap, FractionalSourceFrameStopsAtTheClipsLastFrame)
{
    std::unique_ptr<RasterClip> clip = makeClip(0, 99);
    MapEntry e;
    e.start_ = 0;
    e.end_ = 200;
    e.clip_ = clip.get();
    e.clipOffset_ = 90;
    EXPECT_EQ(e.getSourceFrame(5), 95.0f);
    EXPECT_EQ(e.getSourceFrame(50), 99.0f);
    EXPECT_EQ(e.getIntSourceFrame(50), 140);

    // A gap, or a clip without frames, limits nothing.
    std::unique_ptr<RasterClip> empty = makeClip(0, -1);
    for (RasterClip* c : {static_cast<RasterClip*>(nullptr), empty.get()}) {
        e.clip_ = c;
        EXPECT_EQ(e.getSourceFrame(50), 140.0f);
    }
}

TEST(ClipFrameMap, SourceFramesAtTheEndsOfTheIntRange)
{
    MapEntry e;
    e.start_ = INT_MIN;
    e.end_ = INT_MAX;
    e.clipOffset_ = INT_MAX;
    e.direction_ = 1;
    EXPECT_EQ(e.getIntSourceFrame(INT_MAX), INT_MAX);
    e.clipOffset_ = INT_MIN;
    e.direction_ = -1;
    EXPECT_EQ(e.getIntSourceFrame(INT_MAX), INT_MIN);
    e.direction_ = INT_MIN;
    EXPECT_EQ(e.getIntSourceFrame(INT_MAX), INT_MIN);
    EXPECT_EQ(e.length(), INT_MAX);
}

MapEntry activeEntry(RasterClip* clip)
{
    MapEntry e;
    e.start_ = 20;
    e.end_ = 39;
    e.clip_ = clip;
    e.clipOffset_ = 100;
    e.panAndScan_.valid_ = true;
    e.panAndScan_.active_ = true;
    e.panAndScan_.transferable_ = UniqueId::createRandom();
    return e;
}

std::vector<double> keys(const PanAndScan::AnimValue& value)
{
    std::vector<double> times;
    for (int k = 0; k < value.numKeys(0); ++k)
        times.push_back(value.keyFrame(k, 0));
    return times;
}

TEST(ClipFrameMap, EntryKeysGoToTheSourceFrame)
{
    std::unique_ptr<RasterClip> clip = makeClip(0, 1000);
    using Edit = bool (MapEntry::*)(int, float);
    using Remove = bool (MapEntry::*)(int);
    struct Case
    {
        const char* what;
        Edit edit;
        Remove remove;
        PanAndScan::AnimValue PanAndScan::*value;
    };
    const Case cases[] = {
        {"x", &MapEntry::updatePanAndScanXTranslate, &MapEntry::removePanAndScanXTranslateKeyFrame,
         &PanAndScan::xTranslate_},
        {"y", &MapEntry::updatePanAndScanYTranslate, &MapEntry::removePanAndScanYTranslateKeyFrame,
         &PanAndScan::yTranslate_},
        {"scale", &MapEntry::updatePanAndScanScale, &MapEntry::removePanAndScanScaleKeyFrame, &PanAndScan::scale_},
        {"aspect", &MapEntry::updatePanAndScanAspect, &MapEntry::removePanAndScanAspectKeyFrame,
         &PanAndScan::aspect_},
        {"rotate", &MapEntry::updatePanAndScanRotate, &MapEntry::removePanAndScanRotateKeyFrame,
         &PanAndScan::rotate_},
    };
    for (const Case& c : cases) {
        AssertionCapture capture;
        MapEntry e = activeEntry(clip.get());
        PanAndScan::makeStaticParam(e.panAndScan_.*c.value, 1.0f);
        EXPECT_TRUE((e.*c.edit)(25, 3.0f)) << c.what;
        EXPECT_EQ(keys(e.panAndScan_.*c.value), std::vector<double>{105.0}) << c.what;
        EXPECT_TRUE(e.panAndScan_.transferable_.isNil()) << c.what;
        EXPECT_TRUE((e.*c.edit)(30, 4.0f)) << c.what;
        EXPECT_EQ(keys(e.panAndScan_.*c.value), (std::vector<double>{105.0, 110.0})) << c.what;

        e.panAndScan_.transferable_ = UniqueId::createRandom();
        EXPECT_TRUE((e.*c.remove)(25)) << c.what;
        EXPECT_EQ(keys(e.panAndScan_.*c.value), std::vector<double>{110.0}) << c.what;
        EXPECT_TRUE(e.panAndScan_.transferable_.isNil()) << c.what;
        EXPECT_EQ(capture.reports(), 0) << capture.text();
    }
}

TEST(ClipFrameMap, EntryEditsOutsideOrInactiveAreReportedButDone)
{
    std::unique_ptr<RasterClip> clip = makeClip(0, 1000);
    struct Case
    {
        const char* what;
        bool active;
        int frame;
        std::vector<const char*> reports;
    };
    const Case cases[] = {
        {"inactive", false, 25, {"panAndScan_.active_"}},
        {"before the entry", true, 10, {"(frame >= start_) && (frame <= end_)"}},
        {"after the entry, inactive", false, 45, {"panAndScan_.active_", "(frame >= start_) && (frame <= end_)"}},
    };
    for (const Case& c : cases) {
        AssertionCapture capture;
        MapEntry e = activeEntry(clip.get());
        e.panAndScan_.active_ = c.active;
        EXPECT_TRUE(e.updatePanAndScanScale(c.frame, 2.0f));
        EXPECT_EQ(keys(e.panAndScan_.scale_), std::vector<double>{double(100 + c.frame - 20)}) << c.what;
        EXPECT_TRUE(e.removePanAndScanScaleKeyFrame(c.frame));
        EXPECT_EQ(e.panAndScan_.scale_.numKeys(0), 0) << c.what;
        const std::string text = capture.text();
        EXPECT_EQ(capture.reports(), int(2 * c.reports.size())) << c.what << "\n" << text;
        for (const char* expression : c.reports) {
            EXPECT_NE(text.find("ClipFrameMap::MapEntry::updatePanAndScanScale: Assertion '" + std::string(expression)),
                      std::string::npos)
                << c.what << "\n" << text;
            EXPECT_NE(text.find("ClipFrameMap::MapEntry::removePanAndScanScaleKeyFrame: Assertion '" +
                                std::string(expression)),
                      std::string::npos)
                << c.what << "\n" << text;
        }
    }
}

TEST(ClipFrameMap, KeyTimesOfFramesPastTheClipStayOnItsLastFrame)
{
    std::unique_ptr<RasterClip> clip = makeClip(0, 104);
    MapEntry e = activeEntry(clip.get());
    EXPECT_TRUE(e.updatePanAndScanRotate(38, 10.0f));
    EXPECT_EQ(keys(e.panAndScan_.rotate_), std::vector<double>{104.0});

    // A non-finite key value is refused and the preset stays remembered.
    const UniqueId preset = e.panAndScan_.transferable_;
    EXPECT_FALSE(e.updatePanAndScanRotate(30, NaN));
    EXPECT_EQ(e.panAndScan_.transferable_, preset);
}

// The transformed clip keeps its transform at its first frame, so keys
// edited anywhere in its entry go to the entry's start.
TEST(ClipFrameMap, TransformedClipKeysGoToTheEntryStart)
{
    struct Transformed : RasterClip
    {
        const std::string& typeName() const override
        {
            static const std::string word = "TransformedRasterClip";
            return word;
        }
    };
    Transformed clip;
    clip.setFrameRange(0, 1000);
    MapEntry e = activeEntry(&clip);
    EXPECT_TRUE(e.updatePanAndScanScale(25, 2.0f));
    EXPECT_TRUE(e.updatePanAndScanScale(33, 3.0f));
    EXPECT_EQ(keys(e.panAndScan_.scale_), std::vector<double>{20.0});
    EXPECT_TRUE(e.removePanAndScanScaleKeyFrame(37));
    EXPECT_EQ(e.panAndScan_.scale_.numKeys(0), 0);
}

TEST(ClipFrameMap, MapEditsChangeOnlyTheMapsOwnCopy)
{
    std::unique_ptr<RasterClip> clip = makeClip(0, 1000);
    PanAndScan framed;
    framed.valid_ = true;
    framed.active_ = true;
    ClipFrameMap map;
    map.addFrameRange(0, 9, clip.get(), 0, 1, 1.0f, framed, "", UniqueId());
    map.addFrameRange(10, 19, clip.get(), 500, 1, 1.0f, framed, "", UniqueId());

    using Edit = bool (ClipFrameMap::*)(int, float);
    struct Case
    {
        const char* name;
        Edit edit;
        PanAndScan::AnimValue PanAndScan::*value;
    };
    const Case cases[] = {
        {"ClipFrameMap::updatePanAndScanXTranslate", &ClipFrameMap::updatePanAndScanXTranslate,
         &PanAndScan::xTranslate_},
        {"ClipFrameMap::updatePanAndScanYTranslate", &ClipFrameMap::updatePanAndScanYTranslate,
         &PanAndScan::yTranslate_},
        {"ClipFrameMap::updatePanAndScanScale", &ClipFrameMap::updatePanAndScanScale, &PanAndScan::scale_},
        {"ClipFrameMap::updatePanAndScanAspect", &ClipFrameMap::updatePanAndScanAspect, &PanAndScan::aspect_},
        {"ClipFrameMap::updatePanAndScanRotate", &ClipFrameMap::updatePanAndScanRotate, &PanAndScan::rotate_},
    };
    for (const Case& c : cases) {
        AssertionCapture capture;
        EXPECT_TRUE((map.*c.edit)(12, 7.0f)) << c.name;
        EXPECT_EQ(keys(map.entries()[1].panAndScan_.*c.value), std::vector<double>{502.0}) << c.name;
        EXPECT_EQ((map.entries()[0].panAndScan_.*c.value).numKeys(0), 0) << c.name;
        EXPECT_EQ((framed.*c.value).numKeys(0), 0) << c.name;
        EXPECT_EQ(capture.reports(), 0) << capture.text();

        EXPECT_FALSE((map.*c.edit)(20, 7.0f)) << c.name;
        EXPECT_NE(capture.text().find(std::string(c.name) + ": Assertion 'false' failed."), std::string::npos)
            << capture.text();
    }
    MapEntry entry;
    ASSERT_TRUE(map.getMapEntry(15, entry));
    EXPECT_EQ(entry.panAndScan_.getKeyTimes().size(), 1u);
}

TEST(ClipFrameMap, CopiesAndClearing)
{
    std::unique_ptr<RasterClip> clip = makeClip(0, 1000);
    ClipFrameMap map;
    map.addFrameRange(0, 9, clip.get(), 0, 1, 1.0f, none(), "", UniqueId());
    map.addFrameRange(20, 29, clip.get(), 0, 1, 1.0f, none(), "", UniqueId());
    MultiTrackVirtualRasterClip owner;
    MultiTrackVirtualRasterClip* sequence = &owner;
    map.setSequence(sequence);
    MapEntry entry;
    ASSERT_TRUE(map.getMapEntry(25, entry));

    ClipFrameMap copy(map);
    EXPECT_EQ(copy.numEntries(), 3);
    EXPECT_EQ(copy.currentIndex(), 2);
    EXPECT_EQ(copy.sequence(), sequence);
    ClipFrameMap assigned;
    assigned = map;
    EXPECT_EQ(layout(assigned, {clip.get()}), layout(map, {clip.get()}));
    EXPECT_EQ(assigned.currentIndex(), 2);

    map.clear();
    EXPECT_EQ(map.numEntries(), 0);
    EXPECT_EQ(map.currentIndex(), -1);
    EXPECT_EQ(map.sequence(), nullptr);
    EXPECT_EQ(copy.numEntries(), 3);
}

TEST(ClipFrameMap, NewEntryDefaults)
{
    MapEntry e;
    EXPECT_EQ(e.start_, 0);
    EXPECT_EQ(e.end_, -1);
    EXPECT_EQ(e.clip_, nullptr);
    EXPECT_EQ(e.clipOffset_, 0);
    EXPECT_EQ(e.direction_, 1);
    EXPECT_EQ(e.timeScale_, 1.0f);
    EXPECT_FALSE(e.panAndScan_.valid_);
    EXPECT_TRUE(e.panAndScan_.preview_);
    EXPECT_TRUE(e.name_.empty());
    EXPECT_TRUE(e.id_.isNil());
    EXPECT_EQ(e.length(), 0);
}

} // namespace
