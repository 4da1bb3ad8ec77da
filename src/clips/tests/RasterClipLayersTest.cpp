#include "clips/ClipReadManager.h"
#include "clips/EffectTree.h"
#include "clips/RasterClip.h"
#include "metadata/MetaData.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "raster/WarpMap.h"
#include "testsupport/AssertionCapture.h"

#include "StackLayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A stack layer that logs what the clip asks of it: applies, warps and
// map walks, each as "name:call".
class ProbeLayer : public StackLayer
{
public:
    ProbeLayer(const std::string& name, std::vector<std::string>* calls) : StackLayer(name) { log_ = calls; }
    MetaData* copy(bool) const override { return new ProbeLayer(*this); }

    bool applyToRaster(Raster*, int frame, unsigned, RasterClip*, const UniqueId&) override
    {
        note("apply " + std::to_string(frame));
        return true;
    }
    bool isCached(int frame) const override { return cached_.count(frame) > 0; }
    bool warpsRaster(int mode) const override
    {
        const_cast<ProbeLayer*>(this)->note("warps? " + std::to_string(mode));
        return warps_;
    }
    void warpMap(RasterClip*, int mode, WarpMap&) const override
    {
        const_cast<ProbeLayer*>(this)->note("warp " + std::to_string(mode));
    }
    void unWarpMap(RasterClip*, int mode, WarpMap&) const override
    {
        const_cast<ProbeLayer*>(this)->note("unwarp " + std::to_string(mode));
    }

    std::set<int> cached_;
    bool warps_ = false;

private:
    void note(const std::string& call)
    {
        if (log_)
            log_->push_back(name() + ":" + call);
    }
};

// A clip over frames 0..99 with layers A, B, C in its current stack, C
// current.
struct ThreeLayers
{
    std::vector<std::string> calls;
    ProbeLayer a{"A", &calls};
    ProbeLayer b{"B", &calls};
    ProbeLayer c{"C", &calls};
    RasterClip clip{nullptr, "plate"};

    ThreeLayers()
    {
        clip.setFrameRange(0, 99);
        clip.setMetaData(a);
        clip.setMetaData(b);
        clip.setMetaData(c);
    }
    MetaData* layer(const ProbeLayer& probe) { return clip.getMetaData(probe.getId()); }
    ProbeLayer* probe(const ProbeLayer& p) { return static_cast<ProbeLayer*>(layer(p)); }
};

TEST(RasterClipLayers, AFreshClipHasNoLayerBelowAndNoName)
{
    RasterClip clip;
    EXPECT_TRUE(clip.previousMetaDataLayerId().isNil());
    EXPECT_TRUE(clip.previousMetaDataLayerId(4).isNil());
    EXPECT_EQ(clip.previousMetaDataLayerId(UniqueId::createRandom()), clip.getId());
    EXPECT_EQ(clip.getMetaDataName(clip.getId()), "");
    EXPECT_EQ(clip.getMetaData(std::string(StackLayer::TYPE_STRING_)), nullptr);
    std::vector<UniqueId> ids{UniqueId::createRandom()};
    clip.cachedMetaDataIds(ids);
    EXPECT_TRUE(ids.empty());
}

TEST(RasterClipLayers, NamesAndNeighboursFollowTheStack)
{
    ThreeLayers s;
    struct Case
    {
        const ProbeLayer* layer;
        std::string name;
        UniqueId below;
    };
    const Case cases[] = {
        {&s.a, "[ 1 ] Stack Test", s.clip.getId()},
        {&s.b, "[ 2 ] Stack Test", s.a.getId()},
        {&s.c, "[ 3 ] Stack Test", s.b.getId()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.clip.getMetaDataName(c.layer->getId()), c.name);
        EXPECT_EQ(s.clip.getMetaDataName(7, c.layer->getId()), c.name);
        EXPECT_EQ(s.clip.previousMetaDataLayerId(c.layer->getId()), c.below);
        ASSERT_TRUE(s.clip.setCurrentMetaDataLayerId(c.layer->getId()));
        EXPECT_EQ(s.clip.previousMetaDataLayerId(), c.below);
        EXPECT_EQ(s.clip.getMetaData(std::string(StackLayer::TYPE_STRING_))->getId(), c.layer->getId());
        EXPECT_EQ(s.clip.getMetaData(std::string("Dust")), nullptr);
    }
    EXPECT_EQ(s.clip.getMetaDataName(UniqueId::createRandom()), "");
    s.clip.setCurrentMetaDataLayerId(s.clip.getId());
    EXPECT_TRUE(s.clip.previousMetaDataLayerId().isNil());
    EXPECT_EQ(s.clip.getMetaData(std::string(StackLayer::TYPE_STRING_)), nullptr);
}

TEST(RasterClipLayers, InsertGoesAboveTheCurrentLayerOrToTheBottom)
{
    struct Case
    {
        const char* current; // "clip" or a layer name
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"clip", {"N", "A", "B", "C"}},
        {"A", {"A", "N", "B", "C"}},
        {"C", {"A", "B", "C", "N"}},
    };
    for (const Case& c : cases) {
        ThreeLayers s;
        const std::string current = c.current;
        s.clip.setCurrentMetaDataLayerId(current == "clip" ? s.clip.getId()
                                         : current == "A"  ? s.a.getId()
                                                           : s.c.getId());
        StackLayer n("N");
        EXPECT_TRUE(s.clip.insertMetaData(5, n));
        EXPECT_EQ(s.clip.currentMetaDataLayerId(), n.getId()) << c.current;
        std::vector<std::string> order;
        for (int i = 0; i < s.clip.countMetaData(); ++i)
            order.push_back(static_cast<StackLayer*>(s.clip.getMetaData(i))->name());
        EXPECT_EQ(order, c.order) << c.current;
    }
    // A clip without a tree gets one.
    RasterClip fresh;
    StackLayer n("N");
    EXPECT_TRUE(fresh.insertMetaData(n));
    EXPECT_EQ(fresh.countMetaData(), 1);
    EXPECT_EQ(fresh.currentMetaDataLayer(), 0);
}

TEST(RasterClipLayers, GlobalLayersInTheStackAreReported)
{
    AssertionCapture capture;
    RasterClip clip;
    StackLayer global("G", true);
    clip.setMetaData(global);
    clip.insertMetaData(global);
    const std::string text = capture.text();
    EXPECT_NE(text.find("!metaData->typeGlobal()"), std::string::npos);
    EXPECT_NE(text.find("metaData->typeGlobal() == false"), std::string::npos);
}

TEST(RasterClipLayers, RemovalMakesTheNeighbourCurrentWhetherOrNotItRemoved)
{
    struct Case
    {
        const char* current;
        const char* type;
        bool removed;
        const char* successor; // "clip" or a layer name
        int count;
    };
    const Case cases[] = {
        {"B", StackLayer::TYPE_STRING_, true, "A", 2},
        {"A", StackLayer::TYPE_STRING_, true, "B", 2},
        {"B", "Dust", false, "A", 3},
        {"clip", StackLayer::TYPE_STRING_, false, "clip", 3},
    };
    for (const Case& c : cases) {
        ThreeLayers s;
        const std::string current = c.current;
        s.clip.setCurrentMetaDataLayerId(current == "A" ? s.a.getId()
                                         : current == "B" ? s.b.getId()
                                                          : s.clip.getId());
        EXPECT_EQ(s.clip.removeMetaData(c.type, false), c.removed) << c.current << " " << c.type;
        EXPECT_EQ(s.clip.countMetaData(), c.count) << c.current;
        const std::string successor = c.successor;
        const UniqueId expected = successor == "A" ? s.a.getId() : successor == "B" ? s.b.getId() : s.clip.getId();
        EXPECT_EQ(s.clip.currentMetaDataLayerId(), expected) << c.current << " " << c.type;
    }
    // The only layer leaves the clip itself current; its frames go when asked.
    std::vector<std::string> calls;
    RasterClip clip;
    StackLayer only("only");
    only.log_ = &calls;
    clip.setMetaData(only);
    EXPECT_TRUE(clip.removeMetaData(StackLayer::TYPE_STRING_, true));
    EXPECT_EQ(clip.currentMetaDataLayerId(), clip.getId());
    EXPECT_EQ(calls, (std::vector<std::string>{"only:delete 0..-1"}));
    // Without a tree: reported, false.
    AssertionCapture capture;
    RasterClip bare;
    EXPECT_FALSE(bare.removeMetaData(StackLayer::TYPE_STRING_, false));
    EXPECT_NE(capture.text().find("effectTree_ != NULL"), std::string::npos);
}

TEST(RasterClipLayers, UpdatesTaintTheLayerAndEverythingAboveIt)
{
    struct Case
    {
        const char* what;
        const char* layer; // "clip", "current" or a layer name
        int first, last;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"middle layer", "B", 3, 8, {"C:taint 3..8"}},
        {"reversed range means the clip's range", "A", 5, 2, {"B:taint 0..99", "C:taint 0..99"}},
        {"top layer", "C", 1, 1, {}},
    };
    for (const Case& c : cases) {
        ThreeLayers s;
        const std::string layer = c.layer;
        const UniqueId id = layer == "A" ? s.a.getId() : layer == "B" ? s.b.getId() : s.c.getId();
        s.calls.clear();
        s.clip.metaDataLayerUpdated(9, id, c.first, c.last);
        EXPECT_EQ(s.calls, c.calls) << c.what;
    }
    // With the clip itself current the bottom layer stands in.
    ThreeLayers s;
    s.clip.setCurrentMetaDataLayerId(s.clip.getId());
    s.calls.clear();
    s.clip.currentMetaDataLayerUpdated(4, 6);
    EXPECT_EQ(s.calls, (std::vector<std::string>{"B:taint 4..6", "C:taint 4..6"}));
    s.clip.setCurrentMetaDataLayerId(s.b.getId());
    s.calls.clear();
    s.clip.currentMetaDataLayerUpdated(0, 4, 6);
    EXPECT_EQ(s.calls, (std::vector<std::string>{"C:taint 4..6"}));
}

TEST(RasterClipLayers, WarpQueriesWalkTheChosenLayersTopFirst)
{
    struct Case
    {
        const char* what;
        const char* from; // "nil", "clip" or a layer name
        const char* to;
        std::vector<std::string> walked;
    };
    const Case cases[] = {
        {"whole stack", "clip", "nil", {"C", "B", "A"}},
        {"from a layer up to the top", "B", "nil", {"C", "B"}},
        {"one layer", "B", "B", {"B"}},
        {"from the top", "nil", "nil", {"C"}},
        {"to below from", "C", "A", {}},
        {"to the clip asks nobody", "clip", "clip", {}},
        {"from an absent layer", "X", "nil", {}},
    };
    for (const Case& c : cases) {
        ThreeLayers s;
        const UniqueId absent = UniqueId::createRandom();
        auto idOf = [&](const std::string& n) {
            return n == "nil"    ? UniqueId()
                   : n == "clip" ? s.clip.getId()
                   : n == "A"    ? s.a.getId()
                   : n == "B"    ? s.b.getId()
                   : n == "C"    ? s.c.getId()
                                 : absent;
        };
        const UniqueId from = idOf(c.from);
        const UniqueId to = idOf(c.to);
        WarpMap map(4, 4);
        auto walked = [&](const std::string& call) {
            std::vector<std::string> names;
            for (const std::string& entry : s.calls)
                if (entry.substr(2) == call)
                    names.push_back(entry.substr(0, 1));
            return names;
        };
        s.calls.clear();
        EXPECT_FALSE(s.clip.metaDataWarpsRaster(1, from, to, 2)) << c.what;
        EXPECT_EQ(walked("warps? 2"), c.walked) << c.what;
        s.clip.metaDataWarpMap(1, from, to, map, 3);
        EXPECT_EQ(walked("warp 3"), c.walked) << c.what;
        s.clip.metaDataUnWarpMap(1, from, to, map, 4);
        EXPECT_EQ(walked("unwarp 4"), c.walked) << c.what;
    }
    // The first warping layer answers; the walk stops there.
    ThreeLayers s;
    s.probe(s.b)->warps_ = true;
    s.calls.clear();
    EXPECT_TRUE(s.clip.metaDataWarpsRaster(s.clip.getId(), UniqueId(), 0));
    EXPECT_EQ(s.calls, (std::vector<std::string>{"C:warps? 0", "B:warps? 0"}));
}

TEST(RasterClipLayers, ApplyingTheStackStartsAtTheHighestCachedLayer)
{
    struct Case
    {
        const char* what;
        std::set<int> cachedA, cachedB, cachedC;
        bool disableB;
        bool emptyB;
        int flags;
        const char* below; // layer for READ_BELOW_LAYER_, or null
        std::vector<std::string> applied;
    };
    const int below = ClipReadManager::READ_BELOW_LAYER_;
    const Case cases[] = {
        {"nothing cached", {}, {}, {}, false, false, 0, nullptr, {"A", "B", "C"}},
        {"middle cached", {}, {7}, {}, false, false, 0, nullptr, {"B", "C"}},
        {"top cached", {7}, {}, {7}, false, false, 0, nullptr, {"C"}},
        {"other frame cached", {}, {6}, {}, false, false, 0, nullptr, {"A", "B", "C"}},
        {"disabled layer passed over", {}, {}, {}, true, false, 0, nullptr, {"A", "C"}},
        {"empty layer passed over", {}, {}, {}, false, true, 0, nullptr, {"A", "C"}},
        {"disabled but cached", {}, {7}, {}, true, false, 0, nullptr, {"B", "C"}},
        {"up to below C", {}, {}, {}, false, false, below, "C", {"A", "B"}},
        {"up to below A", {}, {}, {}, false, false, below, "A", {}},
        {"below flag without a layer", {}, {}, {}, false, false, below, nullptr, {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        ThreeLayers s;
        s.probe(s.a)->cached_ = c.cachedA;
        s.probe(s.b)->cached_ = c.cachedB;
        s.probe(s.c)->cached_ = c.cachedC;
        s.probe(s.b)->setEnabled(!c.disableB);
        s.probe(s.b)->empty_ = c.emptyB;
        std::unique_ptr<Raster> raster(createRaster("r", Pix::RGB8_, 0, 3, 0, 3, true));
        UniqueId layer;
        if (c.below)
            layer = std::string(c.below) == "C" ? s.c.getId() : s.a.getId();
        s.calls.clear();
        EXPECT_TRUE(s.clip.applyMetaData(7, *raster, c.flags, layer)) << c.what;
        std::vector<std::string> applied;
        for (const std::string& entry : s.calls)
            if (entry.substr(2) == "apply 7")
                applied.push_back(entry.substr(0, 1));
        EXPECT_EQ(applied, c.applied) << c.what;
    }
}

TEST(RasterClipLayers, CachedLayersAreListedStackByStack)
{
    ThreeLayers s;
    // No layer kind keeps a cache clip yet; the list is empty but emptied.
    std::vector<UniqueId> ids{UniqueId::createRandom()};
    s.clip.cachedMetaDataIds(ids);
    EXPECT_TRUE(ids.empty());
}

TEST(RasterClipLayers, TrackingTreesAreFoundByKind)
{
    struct TreeLayer : StackLayer
    {
        explicit TreeLayer(std::string word) : StackLayer("", true), word_(std::move(word)) {}
        MetaData* copy(bool) const override { return new TreeLayer(*this); }
        std::string typeString() const override { return word_; }
        std::string word_;
    };
    RasterClip clip;
    TreeLayer camera("CameraTree");
    TreeLayer depth("DepthTree");
    clip.setClipData(camera);
    clip.setClipData(depth);

    struct Case
    {
        int kind;
        const MetaData* expected;
        bool reported;
    };
    const Case cases[] = {
        {RasterClip::CAMERA_TREE_, &camera, false},
        {RasterClip::DEPTH_TREE_, &depth, false},
        {RasterClip::RENDER_TREE_, nullptr, false},
        {RasterClip::UNSET_, nullptr, true},
        {RasterClip::DEFAULT_TREE_, nullptr, true},
        {5, nullptr, false},
        {-1, nullptr, false},
    };
    for (const Case& c : cases) {
        AssertionCapture capture;
        const MetaData* found = clip.getTrackingTreeClipData(c.kind);
        EXPECT_EQ(found ? found->getId() : UniqueId(), c.expected ? c.expected->getId() : UniqueId()) << c.kind;
        EXPECT_EQ(capture.text().find("type!=UNSET_") != std::string::npos, c.reported) << c.kind;
    }
    AssertionCapture capture;
    EXPECT_EQ(clip.getClipData(std::string("TrackingTree")), nullptr);
    EXPECT_NE(capture.text().find("name!=TrackingTreeMetaData::TYPE_STRING_"), std::string::npos);
}

} // namespace
