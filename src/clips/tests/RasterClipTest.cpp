#include "clips/ClipFrameMap.h"
#include "clips/ClipFrameMapMapEntry.h"
#include "clips/ClipFrameMapPanAndScan.h"
#include "clips/EffectTree.h"
#include "clips/MultiTrackVirtualRasterClip.h"
#include "clips/RasterClip.h"
#include "colour/IdentityLUT.h"
#include "metadata/MetaData.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/FileTestFolder.h"
#include "utils/PixelAspect.h"

#include "StackLayer.h"

#include <cmath>

#include <gtest/gtest.h>

#include <memory>

// The clone test logs the layer it leaves out.
static auto* const folder = FileTestFolder::install();

namespace {

class CountedLayer : public MetaData {
public:
    CountedLayer(std::string type, int* deleted) : type_(std::move(type)), deleted_(deleted) {}
    ~CountedLayer() override { ++*deleted_; }
    std::string typeString() const override { return type_; }
    std::string typeName() const override { return type_; }
    std::string typeCategory() const override { return "Global"; }
    bool typeGlobal() const override { return true; }
    bool isEmpty() const override { return false; }

private:
    std::string type_;
    int* deleted_;
};

} // namespace

TEST(RasterClip, OwnsOneLayerPerType)
{
    int deleted = 0;
    {
        RasterClip clip;
        EXPECT_EQ(clip.getClipData("GrainPreset"), nullptr);
        clip.addClipData(nullptr);

        auto* grain = new CountedLayer("GrainPreset", &deleted);
        auto* other = new CountedLayer("Other", &deleted);
        clip.addClipData(grain);
        clip.addClipData(other);
        EXPECT_EQ(clip.getClipData("GrainPreset"), grain);
        EXPECT_EQ(clip.getClipData("Other"), other);
        EXPECT_EQ(clip.getClipData("grainpreset"), nullptr);

        // Adding the same layer again keeps it.
        clip.addClipData(grain);
        EXPECT_EQ(deleted, 0);
        EXPECT_EQ(clip.getClipData("GrainPreset"), grain);

        // A new layer of the same type replaces and deletes the old one.
        auto* replacement = new CountedLayer("GrainPreset", &deleted);
        clip.addClipData(replacement);
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(clip.getClipData("GrainPreset"), replacement);
    }
    EXPECT_EQ(deleted, 3);
}

TEST(RasterClip, TracksKeyTheirDataByTheSourceClip)
{
    RasterClip footage;
    RasterClip nodeClip;
    EXPECT_EQ(nodeClip.trackClipId(), nodeClip.getId());
    nodeClip.setSourceClip(&footage);
    EXPECT_EQ(nodeClip.trackClipId(), footage.getId());
    EXPECT_NE(footage.getId(), nodeClip.getId());

    // A new clip's range is the empty one, last before first.
    int first = 5, last = 5;
    nodeClip.getTrackFrameRange(first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, -1);
    nodeClip.setFrameRange(10, 20);
    nodeClip.getTrackFrameRange(first, last);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 20);
}

TEST(RasterClip, CloneGoesWithoutLayersItCannotCopy)
{
    int deleted = 0;
    RasterClip clip;
    clip.addClipData(new CountedLayer("Other", &deleted));
    std::unique_ptr<RasterClip> copy(clip.clone());
    EXPECT_EQ(copy->getId(), clip.getId());
    EXPECT_EQ(copy->getClipData("Other"), nullptr);
    EXPECT_NE(clip.getClipData("Other"), nullptr);
}

namespace {

const bool kindsRegistered = (StackLayer::registerKinds(), true);

std::unique_ptr<Raster> frameOf(int width, int height, int pixelType = Pix::A8_)
{
    return std::unique_ptr<Raster>(createRaster("frame", pixelType, 0, width - 1, 0, height - 1, false));
}

// A clip whose every frame is full white, and which remembers what it was
// asked to write.
class WhiteClip : public RasterClip
{
public:
    using RasterClip::RasterClip;
    bool frameValid(int frame) const override { return frame % 2 == 0; }
    bool readRaster(int, Raster& raster, int) override
    {
        raster.fill(1.0f);
        return true;
    }
    bool writeRaster(int frame, const Raster& raster, int, const AttributeMap&) override
    {
        written_ = frame;
        float value = 0.0f;
        raster.getAlpha(raster.extents().x1, raster.extents().y1, value);
        writtenCorner_ = value;
        return true;
    }
    int written_ = -1;
    float writtenCorner_ = -1.0f;
};

} // namespace

TEST(RasterClip, LayerPositionsTellTheClipTheLayerAndNoTree)
{
    RasterClip clip;
    const UniqueId absent = UniqueId::createRandom();
    // Without a tree: -2 for the current layer, -3 for any index.
    EXPECT_EQ(clip.currentMetaDataLayer(), -2);
    EXPECT_EQ(clip.getMetaDataIndex(clip.getId()), -3);
    EXPECT_EQ(clip.getMetaDataIndex(7, absent), -3);
    EXPECT_EQ(clip.countMetaData(), 0);
    EXPECT_EQ(clip.currentMetaDataIdString(), "");

    StackLayer a("A"), b("B");
    ASSERT_TRUE(clip.setMetaData(a));
    ASSERT_TRUE(clip.setMetaData(3, b));
    EXPECT_EQ(clip.currentMetaDataLayerId(), b.getId());

    struct Case {
        UniqueId current;
        int expectedCurrent;
        int expectedIndex;
    };
    AssertionCapture capture;
    const Case cases[] = {
        {clip.getId(), -1, -1},
        {a.getId(), 0, 0},
        {b.getId(), 1, 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(clip.setCurrentMetaDataLayerId(c.current));
        EXPECT_EQ(clip.currentMetaDataLayer(), c.expectedCurrent);
        EXPECT_EQ(clip.currentMetaDataLayer(12), c.expectedCurrent);
        EXPECT_EQ(clip.getMetaDataIndex(c.current), c.expectedIndex);
    }
    EXPECT_EQ(capture.reports(), 0);
    // An id no stack holds is refused as current and reported as an index.
    EXPECT_FALSE(clip.setCurrentMetaDataLayerId(absent));
    EXPECT_EQ(clip.currentMetaDataLayerId(), b.getId());
    EXPECT_EQ(clip.getMetaDataIndex(absent), -1);
    EXPECT_NE(capture.text().find("Assertion 'idx >= 0' failed."), std::string::npos);
}

TEST(RasterClip, DisplayNameShowsTheCurrentLayer)
{
    RasterClip clip(nullptr, "plate");
    EXPECT_EQ(clip.getDisplayName(), "plate");
    StackLayer a("A"), b("B");
    clip.setMetaData(a);
    clip.setMetaData(b);
    EXPECT_EQ(clip.getDisplayName(), "plate [2/2StackTest]");
    clip.setCurrentMetaDataLayerId(a.getId());
    EXPECT_EQ(clip.getDisplayName(), "plate [1/2StackTest]");
    clip.setCurrentMetaDataLayerId(clip.getId());
    EXPECT_EQ(clip.getDisplayName(), "plate");
    EXPECT_FALSE(clip.hasEmptyEffectTree());
    clip.getEffectTree()->clear(false);
    EXPECT_TRUE(clip.hasEmptyEffectTree());
}

TEST(RasterClip, TheClipStaysCurrentAcrossIdChanges)
{
    RasterClip clip;
    EXPECT_EQ(clip.currentMetaDataLayerId(), clip.getId());
    clip.createNewId();
    EXPECT_EQ(clip.currentMetaDataLayerId(), clip.getId());
    const UniqueId id = UniqueId::createRandom();
    clip.setIdFromString(id.toString());
    EXPECT_EQ(clip.currentMetaDataLayerId(), id);

    StackLayer layer("A");
    clip.setMetaData(layer);
    clip.setId(UniqueId::createRandom());
    EXPECT_EQ(clip.currentMetaDataLayerId(), layer.getId());
}

TEST(RasterClip, CopiesShareIdsButOwnEverything)
{
    auto description = frameOf(64, 32, Pix::RGB8_);
    description->setPixelAspect(2.0f);
    auto clip = std::make_unique<RasterClip>(description.get(), "plate", 5);
    IdentityLUT lut;
    clip->setColourLUT(&lut);
    clip->setClipData(StackLayer("G", true));
    StackLayer layer("A");
    clip->setMetaData(layer);
    clip->addAutomation("nightly");
    clip->addUserAttribute(3);
    clip->setMasterLabel(UniqueId::createRandom(), 0.5f, 0.25f);
    RasterClip::PreProcInfo renders;
    renders.addRender("denoise", "/renders/denoise.####.exr");
    clip->setPreProcInfo(renders);

    RasterClip copy(*clip);
    EXPECT_EQ(copy.getId(), clip->getId());
    EXPECT_EQ(copy.currentMetaDataLayerId(), layer.getId());
    EXPECT_NE(copy.getInstanceId(), clip->getInstanceId());
    EXPECT_EQ(copy.getAttributes(), 5);
    EXPECT_NE(copy.getColourLUT(), clip->getColourLUT());
    EXPECT_NE(copy.getEffectTree(), clip->getEffectTree());
    EXPECT_NE(copy.getClipData(0), clip->getClipData(0));
    EXPECT_EQ(copy.getClipData(0)->getId(), clip->getClipData(0)->getId());
    EXPECT_EQ(copy.getAutomations(), std::vector<std::string>{"nightly"});
    EXPECT_EQ(copy.ownUserAttributes(), std::vector<int32_t>{3});
    EXPECT_EQ(copy.getPreProcInfo().renders, renders.renders);

    RasterClip assigned;
    const UniqueId instance = assigned.getInstanceId();
    assigned = copy;
    assigned = assigned;
    EXPECT_EQ(assigned.getId(), clip->getId());
    EXPECT_EQ(assigned.currentMetaDataLayerId(), layer.getId());
    EXPECT_NE(assigned.getInstanceId(), instance);
    EXPECT_NE(assigned.getInstanceId(), copy.getInstanceId());

    clip.reset();
    ASSERT_NE(copy.getRasterTemplate(), nullptr);
    EXPECT_EQ(copy.getPixelAspect(), 2.0f);
    EXPECT_FALSE(copy.getRasterTemplate()->hasMemory());
    EXPECT_NE(copy.getColourLUT(), nullptr);
    EXPECT_NE(copy.getMetaData(layer.getId()), nullptr);
    EXPECT_NE(assigned.getEffectTree(), copy.getEffectTree());

    // A clip that pointed at itself points at the copy, not the source.
    RasterClip plain;
    RasterClip plainCopy(plain);
    plainCopy.createNewId();
    EXPECT_EQ(plainCopy.currentMetaDataLayerId(), plainCopy.getId());
}

TEST(RasterClip, MoveParametersTakesTheOtherClipOver)
{
    auto mine = frameOf(10, 10);
    mine->setPixelAspect(1.0f);
    RasterClip receiver(mine.get(), "fresh");
    auto theirs = frameOf(20, 20);
    theirs->setPixelAspect(1.5f);
    auto* other = new RasterClip(theirs.get(), "old", 9);
    const UniqueId otherId = other->getId();
    IdentityLUT lut;
    other->setColourLUT(&lut);
    const ColourLUT* otherLut = other->getColourLUT();
    other->setClipData(StackLayer("G", true));
    StackLayer a("A"), b("B");
    other->setMetaData(a);
    other->setMetaData(b);
    other->setCurrentMetaDataLayerId(a.getId());
    const EffectTree* tree = other->getEffectTree();
    other->setFrameRange(3, 30);
    other->addAutomation("sync");
    other->setSourceMaterial("/footage/old");

    AssertionCapture capture;
    EXPECT_TRUE(receiver.moveParameters(other));
    EXPECT_EQ(capture.reports(), 0);
    EXPECT_EQ(receiver.getId(), otherId);
    EXPECT_EQ(receiver.name(), "old");
    EXPECT_EQ(receiver.getAttributes(), 9);
    EXPECT_EQ(receiver.getColourLUT(), otherLut);
    EXPECT_EQ(receiver.getEffectTree(), tree);
    EXPECT_EQ(receiver.currentMetaDataLayerId(), a.getId());
    EXPECT_EQ(receiver.countClipData(), 1);
    EXPECT_EQ(receiver.getAutomations(), std::vector<std::string>{"sync"});
    EXPECT_EQ(receiver.getSourceMaterial(), "/footage/old");
    int first = 0, last = 0;
    receiver.getFrameRange(first, last);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 30);
    // The receiver keeps its own template, with the other's pixel aspect.
    EXPECT_EQ(receiver.getRasterTemplate()->extents(), Extents(0, 9, 0, 9));
    EXPECT_EQ(receiver.getPixelAspect(), 1.5f);
}

TEST(RasterClip, MoveParametersIntoAUsedClipIsReported)
{
    RasterClip receiver;
    receiver.setClipData(StackLayer("Mine", true));
    auto* other = new RasterClip;
    other->setClipData(StackLayer("Theirs", true));
    AssertionCapture capture;
    EXPECT_TRUE(receiver.moveParameters(other));
    EXPECT_NE(capture.text().find("Assertion '!getEffectTree() && countClipData()==0 && !lut_' failed."),
              std::string::npos);
    // Both layers share a type word: the other's replaces the receiver's.
    ASSERT_EQ(receiver.countClipData(), 1);
    EXPECT_EQ(receiver.getClipData(0)->note(), "Theirs");
}

TEST(RasterClip, UserAttributesFallBackToTheProjectDefaults)
{
    static UniqueId known;
    RasterClip::setUserAttributeDefaultsSource([](const UniqueId& id, std::vector<int32_t>& defaults) {
        defaults = {0, 2};
        return id == known;
    });
    RasterClip clip;
    EXPECT_TRUE(userAttributes(clip).empty());
    known = clip.getId();
    EXPECT_EQ(userAttributes(clip), (std::vector<int32_t>{0, 2}));
    clip.addUserAttribute(4);
    clip.addUserAttribute(4);
    clip.addUserAttribute(1);
    EXPECT_EQ(userAttributes(clip), (std::vector<int32_t>{4, 1}));
    clip.removeUserAttributeAt(2);
    clip.removeUserAttributeAt(-1);
    EXPECT_EQ(clip.ownUserAttributes(), (std::vector<int32_t>{4, 1}));
    clip.removeUserAttributeAt(0);
    EXPECT_EQ(clip.ownUserAttributes(), std::vector<int32_t>{1});

    // Taking a clip over makes its defaults explicit.
    RasterClip receiver;
    auto* other = new RasterClip;
    known = other->getId();
    receiver.moveParameters(other);
    EXPECT_EQ(receiver.ownUserAttributes(), (std::vector<int32_t>{0, 2}));
    RasterClip::setUserAttributeDefaultsSource(nullptr);
}

TEST(RasterClip, AutomationsAreListedOnce)
{
    RasterClip clip;
    EXPECT_TRUE(clip.addAutomation("a"));
    EXPECT_FALSE(clip.addAutomation("a"));
    EXPECT_TRUE(clip.addAutomation("b"));
    EXPECT_FALSE(clip.removeAutomation("c"));
    EXPECT_TRUE(clip.removeAutomation("a"));
    EXPECT_EQ(clip.getAutomations(), std::vector<std::string>{"b"});
}

TEST(RasterClip, ClipDataIsPlacedByItsPlacementFlags)
{
    RasterClip clip;
    StackLayer top("T", true), bottom("B", true), plain("P", true);
    top.setOnTop(true);
    bottom.setOnBottom(true);
    // One type word each, so none replaces another.
    struct Named : StackLayer {
        Named(const StackLayer& layer, std::string type) : StackLayer(layer), type_(std::move(type)) {}
        MetaData* copy(bool) const override { return new Named(*this); }
        std::string typeString() const override { return type_; }
        std::string type_;
    };
    clip.setClipData(Named(top, "t"));
    clip.setClipData(Named(plain, "p"));
    clip.setClipData(Named(bottom, "b"));
    clip.setClipData(Named(plain, "q"));
    std::string order;
    for (int i = 0; i < clip.countClipData(); ++i)
        order += clip.getClipData(i)->typeString();
    EXPECT_EQ(order, "bpqt");
    EXPECT_EQ(clip.getClipData(9), nullptr);
    EXPECT_EQ(clip.getClipData(std::string("q"))->note(), "P");
    EXPECT_TRUE(clip.removeClipData("q", false));
    EXPECT_FALSE(clip.removeClipData("q", false));
    EXPECT_EQ(clip.countClipData(5), 3);
}

TEST(RasterClip, WithoutTemplate)
{
    RasterClip::setDefaultPixelAspectSource([] { return 1.25f; });
    RasterClip clip;
    EXPECT_EQ(clip.pixelType(), 0);
    EXPECT_EQ(clip.getPixelAspect(), 1.25f);
    EXPECT_EQ(clip.rasterTemplate(0), nullptr);
    float megabytes = 7.0f;
    EXPECT_FALSE(clip.getMemoryUsage(megabytes));
    EXPECT_EQ(megabytes, 0.0f);
    auto target = frameOf(4, 4);
    EXPECT_FALSE(clip.readScaledRaster(0, *target, true));
    EXPECT_FALSE(clip.writeScaledRaster(0, *target));
    EXPECT_EQ(clip.getCurrentClipDescription().width, -1);
    RasterClip::setDefaultPixelAspectSource(nullptr);
    EXPECT_EQ(clip.getPixelAspect(), 1.0f);
}

TEST(RasterClip, MemoryUsageCountsValidFrames)
{
    auto description = frameOf(1024, 512, Pix::RGBA8_);
    WhiteClip clip(description.get());
    clip.setFrameRange(0, 9);
    float megabytes = 0.0f;
    ASSERT_TRUE(clip.getMemoryUsage(megabytes));
    EXPECT_FLOAT_EQ(megabytes, 5 * 2.0f);
    std::unique_ptr<Raster> shape(clip.rasterTemplate(3));
    ASSERT_NE(shape, nullptr);
    EXPECT_FALSE(shape->hasMemory());
    EXPECT_EQ(shape->extents(), Extents(0, 1023, 0, 511));
    std::vector<ClipDescription> descriptions;
    EXPECT_EQ(clip.getClipDescriptions(descriptions), 1);
    EXPECT_EQ(descriptions[0].width, 1024);
    EXPECT_EQ(descriptions[0].height, 512);
}

TEST(RasterClip, ScaledReadsAreCentredInTheTarget)
{
    auto description = frameOf(100, 50);
    WhiteClip clip(description.get());
    auto target = frameOf(51, 51);
    target->fill(0.0f);
    ASSERT_TRUE(clip.readScaledRaster(0, *target, true));
    struct Probe {
        int x, y;
        float expected;
    };
    const Probe probes[] = {
        {0, 13, 1.0f}, {50, 38, 1.0f}, {25, 25, 1.0f}, {0, 12, 0.0f}, {50, 39, 0.0f},
    };
    for (const Probe& p : probes) {
        float value = -1.0f;
        target->getAlpha(p.x, p.y, value);
        EXPECT_EQ(value, p.expected) << p.x << "," << p.y;
    }

    // The other way: a frame of another clip written at this template's size.
    WhiteClip source(frameOf(8, 8).get());
    EXPECT_TRUE(clip.copyFrameFrom(4, source, 2));
    EXPECT_EQ(clip.written_, 4);
    EXPECT_EQ(clip.writtenCorner_, 1.0f);
    RasterClip empty;
    EXPECT_FALSE(clip.copyFrameFrom(4, empty, 2));
}

TEST(RasterClip, UnlistedPixelAspectsAreRegistered)
{
    PixelAspect& list = PixelAspect::instance();
    const int before = list.getPixelAspectRatios().size();
    auto description = frameOf(4, 4);
    RasterClip clip(description.get());
    clip.setPixelAspect(1.3f);
    EXPECT_EQ(clip.getPixelAspect(), 1.3f);
    ASSERT_TRUE(list.hasRatio(1.3f));
    EXPECT_EQ(list.getName(1.3f), "Custom (1.3)");
    const int after = list.getPixelAspectRatios().size();
    EXPECT_EQ(after, before + 1);
    clip.setPixelAspect(1.3f);
    EXPECT_EQ(list.getPixelAspectRatios().size(), after);

    AssertionCapture capture;
    clip.setPixelAspect(std::nanf(""));
    clip.setPixelAspect(0.0f);
    EXPECT_EQ(capture.reports(), 2);
    EXPECT_EQ(clip.getPixelAspect(), 1.3f);
}

TEST(RasterClip, PruningSparesLayersTheClipDataReferences)
{
    // A global layer standing for the tracker, mask or flow layer.
    struct Reference : StackLayer {
        explicit Reference(std::string type) : StackLayer("ref", true), type_(std::move(type)) {}
        MetaData* copy(bool) const override { return new Reference(*this); }
        std::string typeString() const override { return type_; }
        std::string type_;
    };
    struct Case {
        const char* referenceType;
        bool referenceEmpty;
        bool spared; // whether the referenced empty layer stays
    };
    const Case cases[] = {
        {"Tracker", false, true}, {"Mask", false, true},   {"OpticalFlow", false, true},
        {"Tracker", true, false}, {"Notes", false, false},
    };
    for (const Case& c : cases) {
        RasterClip clip;
        StackLayer used("U"), unused("X"), kept("K");
        used.empty_ = unused.empty_ = true;
        clip.setMetaData(used);
        clip.setMetaData(unused);
        clip.setMetaData(kept);
        Reference reference(c.referenceType);
        reference.users_[used.getId()] = 1;
        reference.empty_ = c.referenceEmpty;
        clip.setClipData(reference);

        AssertionCapture capture;
        EXPECT_TRUE(clip.pruneMetaData(StackLayer::TYPE_STRING_)) << c.referenceType;
        EXPECT_EQ(clip.getMetaData(used.getId()) != nullptr, c.spared) << c.referenceType;
        EXPECT_EQ(clip.getMetaData(unused.getId()), nullptr);
        EXPECT_NE(clip.getMetaData(kept.getId()), nullptr);
        // Nothing left to prune.
        EXPECT_FALSE(clip.pruneMetaData(3, StackLayer::TYPE_STRING_));
        EXPECT_EQ(capture.reports(), 0);
    }
    RasterClip bare;
    AssertionCapture capture;
    EXPECT_FALSE(bare.pruneMetaData("Dust"));
    EXPECT_NE(capture.text().find("Assertion 'effectTree_ != NULL' failed."), std::string::npos);
}

TEST(RasterClip, FrameMapsCoverTheClipWithinTheWindow)
{
    struct Case {
        int first, last;
        int expectedStart, expectedEnd; // expectedEnd < expectedStart: no entry
    };
    const Case cases[] = {
        {5, 1, 10, 20},  {0, 100, 10, 20}, {12, 15, 12, 15}, {15, 30, 15, 20},
        {30, 40, 0, -1}, {0, 9, 0, -1},    {20, 20, 20, 20},
    };
    RasterClip clip;
    clip.setFrameRange(10, 20);
    for (const Case& c : cases) {
        ClipFrameMap map;
        map.addFrameRange(0, 3, nullptr, 0, 1, 1.0f, ClipFrameMap::PanAndScan(), "old", UniqueId());
        clip.fillFrameMap(map, c.first, c.last);
        if (c.expectedEnd < c.expectedStart) {
            EXPECT_EQ(map.numEntries(), 0) << c.first << ".." << c.last;
            continue;
        }
        ASSERT_EQ(map.numEntries(), 1) << c.first << ".." << c.last;
        const ClipFrameMap::MapEntry& entry = map.entries()[0];
        EXPECT_EQ(entry.start_, c.expectedStart);
        EXPECT_EQ(entry.end_, c.expectedEnd);
        EXPECT_EQ(entry.clip_, &clip);
        EXPECT_EQ(entry.clipOffset_, c.expectedStart);
        EXPECT_EQ(entry.getSourceFrame(c.expectedEnd), float(c.expectedEnd));
    }
}

TEST(RasterClip, SequencesHaveNoRegionOfInterest)
{
    auto description = frameOf(64, 32);
    RasterClip clip(description.get());
    StackLayer layer("A");
    layer.setROI(IntRectangle(10, 100, -5, 10));
    clip.setMetaData(layer);
    const IntRectangle cut = clip.getROI(0, UniqueId());
    EXPECT_EQ(cut.xmin, 10);
    EXPECT_EQ(cut.xmax, 63);
    EXPECT_EQ(cut.ymin, 0);
    EXPECT_EQ(cut.ymax, 10);
    const IntRectangle whole = clip.getROI(0, clip.getId());
    EXPECT_EQ(whole.xmax, 63);
    EXPECT_EQ(whole.ymax, 31);

    MultiTrackVirtualRasterClip sequence;
    EXPECT_FALSE(sequence.getROI(0, UniqueId()).isDefined());
}
