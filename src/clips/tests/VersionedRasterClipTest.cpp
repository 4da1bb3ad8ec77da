#include "clips/ClipFactory.h"
#include "clips/ClipFrameMap.h"
#include "clips/ClipFrameMapMapEntry.h"
#include "clips/EffectTree.h"
#include "clips/ProxyRasterClip.h"
#include "clips/VersionedRasterClip.h"
#include "metadata/MetaData.h"
#include "raster/ErrorRaster.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"

#include "FootageClip.h"
#include "IndependentXmlReader.h"
#include "StackLayer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// Versions 0 (frames 1 to 100), 1 (20 to 30) and 2 (25 to 26), each read as
// its own grey.
struct ThreeVersions
{
    ThreeVersions() : clip(new FootageClip("MovieRasterClip", 1, 100, 0.25f), "shot")
    {
        v0 = static_cast<FootageClip*>(clip.getClipVersion(0));
        v1 = new FootageClip("MovieRasterClip", 20, 30, 0.5f);
        v2 = new FootageClip("MovieRasterClip", 25, 26, 0.75f);
        EXPECT_TRUE(clip.addClipVersion(v1));
        EXPECT_TRUE(clip.addClipVersion(v2));
    }
    VersionedRasterClip clip;
    FootageClip* v0 = nullptr;
    FootageClip* v1 = nullptr;
    FootageClip* v2 = nullptr;
};

std::unique_ptr<Raster> frameRaster()
{
    return std::unique_ptr<Raster>(createRaster("frame", Pix::AF_, 0, 7, 0, 5, true));
}

float readValue(RasterClip& clip, int frame, bool* ok = nullptr)
{
    auto raster = frameRaster();
    raster->fill(-1.0f);
    const bool read = clip.readRaster(frame, *raster, 0);
    if (ok)
        *ok = read;
    return FootageClip::firstValue(*raster);
}

// A proxy clip of a master and one half-size proxy of the given type word.
ProxyRasterClip* proxyOf(const std::string& proxyWord, int first, int last)
{
    auto* proxy = new ProxyRasterClip("vault");
    auto* master = new FootageClip("MovieRasterClip", first, last, 0.1f, 16, 12);
    EXPECT_TRUE(proxy->addClipSource(master, 1, UniqueId(), -1.0f, -1.0f));
    EXPECT_TRUE(proxy->addClipSource(new FootageClip(proxyWord, first, last, 0.2f, 8, 6), 0, master->getId(),
                                     -1.0f, -1.0f));
    return proxy;
}

using Runs = std::vector<std::tuple<int, int, const RasterClip*>>;

Runs runsOf(const ClipFrameMap& map)
{
    Runs runs;
    for (const ClipFrameMap::MapEntry& entry : map.entries())
        runs.emplace_back(entry.start_, entry.end_, entry.clip_);
    return runs;
}

} // namespace

TEST(VersionedRasterClip, NewestVersionUpToTheCurrentOneServesEachFrame)
{
    ThreeVersions s;
    EXPECT_EQ(s.clip.currentClipVersion(), 2);
    int first = 0;
    int last = -1;
    s.clip.getFrameRange(first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 100);

    struct Case
    {
        int current;
        int frame;
        int version;
        float value;
    };
    const Case cases[] = {
        {2, 1, 0, 0.25f},  {2, 19, 0, 0.25f}, {2, 20, 1, 0.5f},  {2, 24, 1, 0.5f},  {2, 25, 2, 0.75f},
        {2, 26, 2, 0.75f}, {2, 27, 1, 0.5f},  {2, 30, 1, 0.5f},  {2, 31, 0, 0.25f}, {2, 100, 0, 0.25f},
        {1, 25, 1, 0.5f},  {1, 26, 1, 0.5f},  {0, 25, 0, 0.25f}, {0, 20, 0, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "current " << c.current << ", frame " << c.frame);
        ASSERT_TRUE(s.clip.setCurrentClipVersion(c.current));
        EXPECT_EQ(s.clip.findClipVersion(c.frame), c.version);
        EXPECT_TRUE(s.clip.frameValid(c.frame));
        EXPECT_FLOAT_EQ(readValue(s.clip, c.frame), c.value);
        EXPECT_EQ(s.clip.getFrameSource(c.frame), s.clip.getClipVersion(c.version));
        int sourceFrame = -1;
        EXPECT_EQ(s.clip.getCurrentClipSource(c.frame, &sourceFrame), s.clip.getClipVersion(c.version));
        EXPECT_EQ(sourceFrame, c.frame);
    }
}

TEST(VersionedRasterClip, FrameMapHasOneEntryPerRunOfAVersion)
{
    ThreeVersions s;
    ClipFrameMap map;
    s.clip.fillFrameMap(map, 0, -1);
    EXPECT_EQ(runsOf(map), (Runs{{1, 19, s.v0}, {20, 24, s.v1}, {25, 26, s.v2}, {27, 30, s.v1}, {31, 100, s.v0}}));
    for (const ClipFrameMap::MapEntry& entry : map.entries())
        EXPECT_EQ(entry.clipOffset_, entry.start_);

    // A window cuts the runs; a version past the current one is ignored.
    s.clip.fillFrameMap(map, 22, 40);
    EXPECT_EQ(runsOf(map), (Runs{{22, 24, s.v1}, {25, 26, s.v2}, {27, 30, s.v1}, {31, 40, s.v0}}));
    ASSERT_TRUE(s.clip.setCurrentClipVersion(1));
    s.clip.fillFrameMap(map, 0, -1);
    EXPECT_EQ(runsOf(map), (Runs{{1, 19, s.v0}, {20, 30, s.v1}, {31, 100, s.v0}}));

    // A window outside the clip leaves the map empty.
    s.clip.fillFrameMap(map, 200, 300);
    EXPECT_EQ(map.numEntries(), 0);

    // A single version fills the map itself.
    VersionedRasterClip single(new FootageClip("MovieRasterClip", 5, 9, 0.5f), "single");
    single.fillFrameMap(map, 0, -1);
    EXPECT_EQ(runsOf(map), (Runs{{5, 9, single.getClipVersion(0)}}));
}

TEST(VersionedRasterClip, FrameNoVersionHoldsIsReadFromVersionZero)
{
    ThreeVersions s;
    s.v0->forget(50);
    EXPECT_EQ(s.clip.findClipVersion(50), -1);
    EXPECT_FALSE(s.clip.frameValid(50));
    const int readsBefore = s.v0->reads;
    bool ok = true;
    readValue(s.clip, 50, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(s.v0->reads, readsBefore + 1);
    // The clip itself stands for the frame no version holds.
    EXPECT_EQ(s.clip.getFrameSource(50), &s.clip);
    ClipFrameMap map;
    s.clip.fillFrameMap(map, 48, 52);
    EXPECT_EQ(runsOf(map), (Runs{{48, 52, s.v0}}));
}

TEST(VersionedRasterClip, WritesAndReservationsGoToTheLastVersionWhateverIsCurrent)
{
    ThreeVersions s;
    ASSERT_TRUE(s.clip.setCurrentClipVersion(0));
    auto raster = frameRaster();
    raster->fill(0.9f);
    EXPECT_TRUE(s.clip.writeRaster(120, *raster, 0, RasterClip::AttributeMap()));
    ASSERT_EQ(s.v2->written.size(), 1u);
    EXPECT_EQ(s.v2->written[0].frame, 120);
    EXPECT_TRUE(s.v0->written.empty());
    EXPECT_TRUE(s.v1->written.empty());
    // The range follows the written frame.
    int first = 0;
    int last = -1;
    s.clip.getFrameRange(first, last);
    EXPECT_EQ(last, 120);
    // The frame is past the current version: not valid yet.
    EXPECT_FALSE(s.clip.frameValid(120));

    s.v2->writeResult = false;
    EXPECT_FALSE(s.clip.writeRaster(121, *raster, 0, RasterClip::AttributeMap()));

    EXPECT_TRUE(s.clip.reserveFrames(130, 140));
    EXPECT_EQ(s.v2->reserved, (std::vector<std::pair<int, int>>{{130, 140}}));
    EXPECT_TRUE(s.v0->reserved.empty());
}

TEST(VersionedRasterClip, CurrentVersionIsSavedAndRestoredAroundARead)
{
    ThreeVersions s;
    EXPECT_FALSE(s.clip.popClipVersion());
    EXPECT_EQ(s.clip.currentClipVersion(), 2);

    EXPECT_TRUE(s.clip.pushClipVersion(0));
    EXPECT_EQ(s.clip.currentClipVersion(), 0);
    EXPECT_TRUE(s.clip.pushClipVersion(-1));
    EXPECT_EQ(s.clip.currentClipVersion(), 2);
    EXPECT_FALSE(s.clip.pushClipVersion(3));
    EXPECT_FALSE(s.clip.pushClipVersion(-2));
    EXPECT_EQ(s.clip.currentClipVersion(), 2);
    EXPECT_TRUE(s.clip.popClipVersion());
    EXPECT_EQ(s.clip.currentClipVersion(), 0);
    EXPECT_TRUE(s.clip.popClipVersion());
    EXPECT_EQ(s.clip.currentClipVersion(), 2);
    EXPECT_FALSE(s.clip.popClipVersion());

    EXPECT_FALSE(s.clip.setCurrentClipVersion(3));
    EXPECT_FALSE(s.clip.setCurrentClipVersion(-1));
    EXPECT_EQ(s.clip.getClipVersion(-1), s.v2);
    EXPECT_EQ(s.clip.getClipVersion(1), s.v1);
    EXPECT_EQ(s.clip.getClipVersion(3), nullptr);
    EXPECT_EQ(s.clip.getClipVersion(-2), nullptr);

    // A saved index that no longer names a version is dropped.
    EXPECT_TRUE(s.clip.pushClipVersion(2));
    s.clip = VersionedRasterClip(new FootageClip("MovieRasterClip", 1, 10, 0.5f), "shorter");
    EXPECT_EQ(s.clip.numClipVersions(), 1);
    EXPECT_FALSE(s.clip.popClipVersion());
    EXPECT_EQ(s.clip.currentClipVersion(), 0);
    EXPECT_FALSE(s.clip.popClipVersion());
}

TEST(VersionedRasterClip, CopiesOwnClonesAndShowTheLastVersion)
{
    ThreeVersions s;
    ASSERT_TRUE(s.clip.setCurrentClipVersion(0));
    std::unique_ptr<RasterClip> copy(s.clip.clone());
    ASSERT_TRUE(VersionedRasterClip::isType(copy.get()));
    auto* versioned = static_cast<VersionedRasterClip*>(copy.get());
    EXPECT_EQ(versioned->getId(), s.clip.getId());
    EXPECT_EQ(versioned->numClipVersions(), 3);
    EXPECT_EQ(versioned->currentClipVersion(), 2);
    EXPECT_FALSE(versioned->popClipVersion());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(versioned->getClipVersion(i), s.clip.getClipVersion(i));
        EXPECT_EQ(versioned->getClipVersion(i)->getId(), s.clip.getClipVersion(i)->getId());
    }
    EXPECT_FLOAT_EQ(readValue(*versioned, 25), 0.75f);

    VersionedRasterClip assigned("other");
    assigned = s.clip;
    EXPECT_EQ(assigned.getId(), s.clip.getId());
    EXPECT_EQ(assigned.numClipVersions(), 3);
    EXPECT_EQ(assigned.currentClipVersion(), 2);
    int first = 0;
    int last = -1;
    assigned.getFrameRange(first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 100);
    assigned = assigned;
    EXPECT_EQ(assigned.numClipVersions(), 3);
}

TEST(VersionedRasterClip, NewVersionMustMatchVersionZero)
{
    struct Case
    {
        const char* what;
        std::function<RasterClip*()> make;
        bool added;
    };
    const Case cases[] = {
        {"same kind and sources", [] { return proxyOf("MovieRasterClip", 1, 5); }, true},
        {"a movie clip", [] { return new FootageClip("MovieRasterClip", 1, 5, 0.5f); }, false},
        {"a proxy of another source type", [] { return proxyOf("FileRasterClip", 1, 5); }, false},
        {"a proxy with one source more",
         [] {
             ProxyRasterClip* p = proxyOf("MovieRasterClip", 1, 5);
             p->addClipSource(new FootageClip("MovieRasterClip", 1, 5, 0.3f, 4, 3), 0, UniqueId(), -1.0f, -1.0f);
             return p;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VersionedRasterClip clip(proxyOf("MovieRasterClip", 1, 10), "shot");
        RasterClip* version = c.make();
        EXPECT_EQ(clip.addClipVersion(version), c.added);
        EXPECT_EQ(clip.numClipVersions(), c.added ? 2 : 1);
        EXPECT_EQ(clip.currentClipVersion(), c.added ? 1 : 0);
        if (!c.added)
            delete version;
    }
}

TEST(VersionedRasterClip, UnusualVersionsAreReportedButKept)
{
    struct Case
    {
        const char* word;
        const char* report;
    };
    const Case cases[] = {
        {"FileRasterClip", "'!FileRasterClip::isType(*clip)'"},
        {"SlugRasterClip", "'ProxyRasterClip::isType(*clip) || FileRasterClip::isType(*clip) || "
                           "MovieRasterClip::isType(*clip)'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        AssertionCapture capture;
        VersionedRasterClip clip("shot");
        EXPECT_TRUE(clip.addClipVersion(new FootageClip(c.word, 1, 3, 0.5f)));
        EXPECT_NE(capture.text().find(c.report), std::string::npos) << capture.text();
        EXPECT_NE(capture.text().find("VersionedRasterClip::addClipVersion"), std::string::npos);
    }
    AssertionCapture capture;
    VersionedRasterClip clip("shot");
    EXPECT_FALSE(clip.addClipVersion(nullptr));
    EXPECT_NE(capture.text().find("'clip != NULL'"), std::string::npos);
    EXPECT_EQ(clip.numClipVersions(), 0);
}

TEST(VersionedRasterClip, SizeChoicesReachEveryVersion)
{
    VersionedRasterClip clip(proxyOf("MovieRasterClip", 1, 10), "shot");
    ASSERT_TRUE(clip.addClipVersion(proxyOf("MovieRasterClip", 3, 4)));
    EXPECT_EQ(clip.numClipSources(), 2);
    std::vector<ClipDescription> descriptions;
    EXPECT_EQ(clip.getClipDescriptions(descriptions), 2);
    ASSERT_EQ(descriptions.size(), 2u);
    EXPECT_EQ(descriptions[1].width, 8);

    const ClipDescription half(-1, 8, 6, Pix::AF_, -1.0f, -1.0f);
    EXPECT_TRUE(clip.pushClipSource(half));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(clip.getClipVersion(i)->getCurrentClipDescription().width, 8);
    EXPECT_FLOAT_EQ(readValue(clip, 3), 0.2f);
    EXPECT_TRUE(clip.popClipSource());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(clip.getClipVersion(i)->getCurrentClipDescription().width, 16);
    EXPECT_FLOAT_EQ(readValue(clip, 3), 0.1f);
    // The description of the whole clip is version 0's current one.
    EXPECT_EQ(clip.getCurrentClipDescription().width, 16);

    // One version without such a size fails the push; the others still move.
    const ClipDescription quarter(-1, 4, 3, Pix::AF_, -1.0f, -1.0f);
    EXPECT_FALSE(clip.pushClipSource(quarter));
    EXPECT_FALSE(clip.popClipSource());

    // Versions are reached through getClipVersion only.
    AssertionCapture capture;
    EXPECT_EQ(clip.getClipSource(0), nullptr);
    EXPECT_NE(capture.text().find("VersionedRasterClip::getClipSource"), std::string::npos);
}

TEST(VersionedRasterClip, TimeStampsCombineTheVersionsThatHoldTheFrame)
{
    ThreeVersions s;
    s.v0->accessTimes[25] = 100;
    s.v0->createTimes[25] = 100;
    s.v0->modifyTimes[25] = 100;
    s.v1->accessTimes[25] = 300;
    s.v1->createTimes[25] = 50;
    s.v1->modifyTimes[25] = 80;
    s.v2->accessTimes[25] = 200;
    s.v2->createTimes[25] = 70;
    s.v2->modifyTimes[25] = 400;
    EXPECT_EQ(s.clip.accessTime(25), 300);
    EXPECT_EQ(s.clip.createTime(25), 50);
    EXPECT_EQ(s.clip.modifyTime(25), 400);

    // Versions past the current one, or without the frame, do not count;
    // version 0 always does.
    ASSERT_TRUE(s.clip.setCurrentClipVersion(0));
    EXPECT_EQ(s.clip.accessTime(25), 100);
    EXPECT_EQ(s.clip.createTime(25), 100);
    ASSERT_TRUE(s.clip.setCurrentClipVersion(2));
    s.v1->forget(25);
    EXPECT_EQ(s.clip.accessTime(25), 200);
    EXPECT_EQ(s.clip.createTime(25), 70);
    s.v0->forget(25);
    s.v0->accessTimes[25] = 900;
    EXPECT_EQ(s.clip.accessTime(25), 900);
}

TEST(VersionedRasterClip, LayersLiveInVersionZero)
{
    ThreeVersions s;
    StackLayer layer("paint");
    EXPECT_TRUE(s.clip.setMetaData(layer));
    EXPECT_EQ(s.v0->countMetaData(), 1);
    EXPECT_EQ(s.clip.countMetaData(), 1);
    EXPECT_EQ(s.v1->countMetaData(), 0);
    EXPECT_EQ(s.clip.getEffectTree(), s.v0->getEffectTree());
    EXPECT_EQ(s.clip.getMetaData(0), s.v0->getMetaData(0));
    EXPECT_EQ(s.clip.getMetaData(7, 0), s.v0->getMetaData(0));
    EXPECT_EQ(s.clip.getMetaDataIndex(layer.getId()), 0);
    EXPECT_EQ(s.clip.currentMetaDataLayerId(), layer.getId());
    EXPECT_EQ(s.clip.currentMetaDataLayer(), 0);

    // The layer beneath the bottom one is the clip itself: this clip's id.
    EXPECT_EQ(s.clip.previousMetaDataLayerId(), s.clip.getId());
    EXPECT_EQ(s.clip.previousMetaDataLayerId(layer.getId()), s.clip.getId());
    EXPECT_TRUE(s.clip.previousMetaDataLayerId(s.clip.getId()).isNil());
    StackLayer above("above");
    EXPECT_TRUE(s.clip.insertMetaData(above));
    EXPECT_EQ(s.v0->countMetaData(), 2);
    EXPECT_EQ(s.clip.previousMetaDataLayerId(), layer.getId());
    EXPECT_EQ(s.clip.getMetaData(std::string(StackLayer::TYPE_STRING_)), s.v0->getMetaData(1));
    EXPECT_EQ(s.clip.getMetaDataName(above.getId()), s.v0->getMetaDataName(above.getId()));
    EXPECT_FALSE(s.clip.getMetaDataName(above.getId()).empty());
    EXPECT_TRUE(s.clip.removeMetaData(StackLayer::TYPE_STRING_, false));
    EXPECT_EQ(s.v0->countMetaData(), 1);
    EXPECT_EQ(s.clip.getTrackingTreeClipData(0), nullptr);

    // Version 0's own id and the versioned clip's stand for one another.
    EXPECT_TRUE(s.clip.setCurrentMetaDataLayerId(s.clip.getId()));
    EXPECT_EQ(s.v0->currentMetaDataLayerId(), s.v0->getId());
    EXPECT_EQ(s.clip.currentMetaDataLayerId(), s.clip.getId());
    EXPECT_EQ(s.clip.currentMetaDataLayerId(3), s.clip.getId());
    EXPECT_EQ(s.clip.currentMetaDataLayer(), -1);

    StackLayer global("grain", true);
    EXPECT_TRUE(s.clip.setClipData(global));
    EXPECT_EQ(s.clip.countClipData(), 1);
    EXPECT_NE(s.v0->getClipData(StackLayer::GLOBAL_TYPE_STRING_), nullptr);
    EXPECT_EQ(s.clip.getClipData(0, StackLayer::GLOBAL_TYPE_STRING_), s.v0->getClipData(StackLayer::GLOBAL_TYPE_STRING_));
    EXPECT_TRUE(s.clip.removeClipData(StackLayer::GLOBAL_TYPE_STRING_, false));
    EXPECT_EQ(s.v0->countClipData(), 0);
}

TEST(VersionedRasterClip, WithoutVersionsAnswersAsAnEmptyClip)
{
    AssertionCapture capture;
    VersionedRasterClip clip("empty");
    EXPECT_FALSE(clip.valid());
    EXPECT_TRUE(clip.empty());
    EXPECT_EQ(clip.numClipVersions(), 0);
    EXPECT_EQ(clip.findClipVersion(1), -1);
    EXPECT_FALSE(clip.frameValid(1));
    EXPECT_EQ(clip.getClipVersion(-1), nullptr);
    EXPECT_FALSE(clip.pushClipVersion(-1));
    EXPECT_FALSE(clip.setCurrentClipVersion(0));

    auto raster = frameRaster();
    raster->fill(0.5f);
    EXPECT_FALSE(clip.readRaster(1, *raster, 0));
    // The missing-media picture is white on black: no longer the grey.
    EXPECT_NE(FootageClip::firstValue(*raster), 0.5f);
    EXPECT_FALSE(clip.writeRaster(1, *raster, 0, RasterClip::AttributeMap()));
    EXPECT_FALSE(clip.reserveFrames(1, 2));
    EXPECT_EQ(clip.accessTime(1), 0);
    EXPECT_EQ(clip.createTime(1), 0);
    EXPECT_EQ(clip.modifyTime(1), 0);
    EXPECT_EQ(clip.rasterTemplate(1), nullptr);
    EXPECT_EQ(clip.getFrameSource(1), nullptr);
    EXPECT_EQ(clip.getCurrentClipSource(1), nullptr);
    int sourceFrame = -1;
    EXPECT_EQ(clip.getFrameSource(4, &sourceFrame), nullptr);
    EXPECT_EQ(sourceFrame, 4);
    EXPECT_NE(capture.text().find("'!clipVersions_.empty()'"), std::string::npos);

    EXPECT_EQ(clip.numClipSources(), 0);
    std::vector<ClipDescription> descriptions(3, ProxyRasterClip::emptyDescription());
    EXPECT_EQ(clip.getClipDescriptions(descriptions), 0);
    EXPECT_TRUE(descriptions.empty());
    EXPECT_TRUE(clip.pushClipSource(ProxyRasterClip::emptyDescription()));
    EXPECT_TRUE(clip.popClipSource());

    StackLayer layer("paint");
    EXPECT_FALSE(clip.setMetaData(layer));
    EXPECT_FALSE(clip.setClipData(layer));
    EXPECT_FALSE(clip.removeClipData(StackLayer::TYPE_STRING_, false));
    EXPECT_FALSE(clip.pruneMetaData(""));
    EXPECT_EQ(clip.countMetaData(), 0);
    EXPECT_EQ(clip.countClipData(), 0);
    EXPECT_EQ(clip.getMetaData(0), nullptr);
    EXPECT_EQ(clip.getClipData(0), nullptr);
    EXPECT_EQ(clip.getEffectTree(), nullptr);
    EXPECT_FALSE(clip.hasEmptyEffectTree());
    EXPECT_EQ(clip.currentMetaDataLayer(), -2);
    EXPECT_EQ(clip.currentMetaDataLayerId(), clip.getId());
    EXPECT_EQ(clip.getMetaDataIndex(clip.getId()), -1);
    EXPECT_EQ(clip.getMetaDataIndex(layer.getId()), -3);
    EXPECT_FALSE(clip.setCurrentMetaDataLayerId(clip.getId()));
    EXPECT_TRUE(clip.previousMetaDataLayerId().isNil());
    EXPECT_FALSE(clip.insertMetaData(layer));
    EXPECT_FALSE(clip.removeMetaData(StackLayer::TYPE_STRING_, false));
    EXPECT_EQ(clip.getMetaData(std::string(StackLayer::TYPE_STRING_)), nullptr);
    EXPECT_EQ(clip.getMetaDataName(layer.getId()), "");
    EXPECT_FALSE(clip.metaDataWarpsRaster(UniqueId(), UniqueId(), 0));
    EXPECT_FALSE(clip.applyMetaData(1, *raster, 0, UniqueId()));
    EXPECT_EQ(clip.getTrackingTreeClipData(0), nullptr);
    clip.metaDataLayerUpdated(layer.getId(), 1, 2);
    clip.currentMetaDataLayerUpdated(1, 2);
    clip.setEffectTree(new EffectTree());
    EXPECT_EQ(clip.getEffectTree(), nullptr);
    EXPECT_FALSE(clip.getROI(1, UniqueId()).isDefined());

    ClipFrameMap map;
    clip.fillFrameMap(map, 0, -1);
    EXPECT_EQ(map.numEntries(), 0);
}

TEST(VersionedRasterClip, OperationsOfOtherKindsAreRefused)
{
    ThreeVersions s;
    AssertionCapture capture;
    EXPECT_FALSE(s.clip.removeFrames(1, 5));
    EXPECT_TRUE(s.v0->removed.empty());
    const ClipDescription any = ProxyRasterClip::emptyDescription();
    EXPECT_FALSE(s.clip.updateClipSources(1, 5, &any));
    EXPECT_EQ(capture.reports(), 2);
    EXPECT_NE(capture.text().find("VersionedRasterClip::removeFrames"), std::string::npos);
    EXPECT_NE(capture.text().find("VersionedRasterClip::updateClipSources"), std::string::npos);
}

TEST(VersionedRasterClip, TimingAndMaterialBelongToVersionZero)
{
    ThreeVersions s;
    s.clip.setFrameRate(25.0f);
    EXPECT_FLOAT_EQ(s.v0->frameRate(), 25.0f);
    EXPECT_FLOAT_EQ(s.clip.frameRate(), 25.0f);
    s.v0->setFrameRate(30.0f);
    EXPECT_FLOAT_EQ(s.clip.frameRate(), 30.0f);
    s.clip.setDropFrame(true);
    EXPECT_TRUE(s.v0->dropFrame());
    EXPECT_EQ(s.clip.timecodeAt(10, false), s.v0->timecodeAt(10, false));

    s.clip.setSourceMaterial("/footage/a.mov");
    EXPECT_EQ(s.v0->getSourceMaterial(), "/footage/a.mov");
    EXPECT_EQ(s.clip.getSourceMaterial(), "/footage/a.mov");
    EXPECT_TRUE(s.clip.setFileName(SequenceFileName("/footage/b.mov")));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.clip.getClipVersion(i)->getSourceMaterial(), "/footage/b.mov");

    EXPECT_EQ(s.clip.getRasterTemplate(), s.v0->getRasterTemplate());
    EXPECT_EQ(s.clip.pixelType(), Pix::AF_);

    // Every version's id is the clip's too.
    EXPECT_TRUE(s.clip.usesClip(s.v2->getId()));
    EXPECT_TRUE(s.clip.usesClip(s.clip.getId()));
    EXPECT_FALSE(s.clip.usesClip(UniqueId::createRandom()));

    // Changing the range passes it to every version.
    s.clip.setFrameRange(10, 20);
    int first = 0;
    int last = -1;
    s.v2->getFrameRange(first, last);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 20);

    s.clip.refresh();
    s.clip.sync();
    EXPECT_EQ(s.v1->refreshes, 1);
    EXPECT_EQ(s.v1->syncs, 1);
}

TEST(VersionedRasterClip, XmlListsEveryVersionLast)
{
    ThreeVersions s;
    std::unique_ptr<XMLElement> element(s.clip.getXML());
    ASSERT_EQ(element->getName(), "clip");
    EXPECT_EQ(element->getAttribute("type"), "VersionedRasterClip");
    ASSERT_GT(element->getNumChildren(), 0);
    const XMLElement* list = element->getChild(element->getNumChildren() - 1);
    ASSERT_EQ(list->getName(), "clipVersions");
    ASSERT_EQ(list->getNumChildren(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->getChild(i)->getName(), "clip");
        EXPECT_EQ(list->getChild(i)->getAttribute("type"), "MovieRasterClip");
        const XMLElement* id = list->getChild(i)->findChild("uniqueId");
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(id->getValue(), s.clip.getClipVersion(i)->getIdString());
    }
}

namespace {

std::unique_ptr<RasterClip> readBack(const XMLElement& element)
{
    FootageClip::letFactoryBuildMovies();
    return std::unique_ptr<RasterClip>(ClipFactory::createFromXML(&element));
}

} // namespace

TEST(VersionedRasterClip, XmlRoundTripKeepsVersionsSourcesAndMasters)
{
    VersionedRasterClip clip(proxyOf("MovieRasterClip", 1, 10), "shot");
    ASSERT_TRUE(clip.addClipVersion(proxyOf("MovieRasterClip", 4, 12)));
    ASSERT_TRUE(clip.setCurrentClipVersion(0));
    std::unique_ptr<XMLElement> element(clip.getXML());

    const std::string path = IndependentXmlReader::writeTemporary(*element, "versioned.xml");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(IndependentXmlReader::xmllintErrors(path), "");
    const std::string outline = IndependentXmlReader::etreeOutline(path, 3);
    std::remove(path.c_str());
    // The versions come last, each a whole clip with its sources last.
    const std::string tail = "  clipVersions\n    clip\n";
    const size_t at = outline.find(tail);
    ASSERT_NE(at, std::string::npos) << outline;
    const std::string versions = outline.substr(at);
    const std::string sources = "      clipSources\n";
    size_t count = 0;
    for (size_t p = versions.find(sources); p != std::string::npos; p = versions.find(sources, p + 1))
        ++count;
    EXPECT_EQ(count, 2u) << versions;
    EXPECT_EQ(versions.substr(versions.size() - sources.size()), sources);

    auto back = readBack(*element);
    ASSERT_TRUE(VersionedRasterClip::isType(back.get()));
    auto* versioned = static_cast<VersionedRasterClip*>(back.get());
    EXPECT_EQ(versioned->getId(), clip.getId());
    EXPECT_EQ(versioned->name(), "shot");
    ASSERT_EQ(versioned->numClipVersions(), 2);
    EXPECT_EQ(versioned->currentClipVersion(), 1);
    int first = 0;
    int last = -1;
    versioned->getFrameRange(first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 12);
    for (int v = 0; v < 2; ++v) {
        SCOPED_TRACE(v);
        RasterClip* version = versioned->getClipVersion(v);
        ASSERT_TRUE(ProxyRasterClip::isType(version));
        EXPECT_EQ(version->getId(), clip.getClipVersion(v)->getId());
        ASSERT_EQ(version->numClipSources(), 2);
        RasterClip* master = version->getClipSource(0);
        RasterClip* proxy = version->getClipSource(1);
        EXPECT_EQ(master->getId(), clip.getClipVersion(v)->getClipSource(0)->getId());
        EXPECT_EQ(master->getAttributes(), 1);
        EXPECT_EQ(proxy->getCurrentClipDescription().width, 8);
        UniqueId label;
        float x = 0.0f;
        float y = 0.0f;
        proxy->getMasterLabel(label, x, y);
        EXPECT_EQ(label, master->getId());
        EXPECT_FLOAT_EQ(x, 2.0f);
        EXPECT_FLOAT_EQ(y, 2.0f);
    }
    // The frames of the versions read back serve as before.
    EXPECT_EQ(versioned->findClipVersion(11), 1);
    EXPECT_EQ(versioned->findClipVersion(2), 0);
}

TEST(VersionedRasterClip, XmlWithoutVersionsGivesAnInvalidClip)
{
    struct Case
    {
        const char* what;
        bool withList;
    };
    const Case cases[] = {{"an empty list", true}, {"no list", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VersionedRasterClip source("bare");
        std::unique_ptr<XMLElement> element(source.getXML());
        XMLElement* list = element->findChild("clipVersions");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getNumChildren(), 0);
        if (!c.withList) {
            element->removeChild(list);
            delete list;
        }
        auto back = readBack(*element);
        ASSERT_TRUE(VersionedRasterClip::isType(back.get()));
        auto* versioned = static_cast<VersionedRasterClip*>(back.get());
        EXPECT_FALSE(versioned->valid());
        EXPECT_EQ(versioned->currentClipVersion(), -1);
        EXPECT_EQ(versioned->numClipVersions(), 0);
    }
}

TEST(VersionedRasterClip, XmlChildrenAreReadUncheckedAndUnknownKindsSkipped)
{
    VersionedRasterClip source("mixed");
    std::unique_ptr<XMLElement> element(source.getXML());
    XMLElement* list = element->findChild("clipVersions");
    FootageClip movie("MovieRasterClip", 1, 5, 0.5f);
    ProxyRasterClip* proxy = proxyOf("MovieRasterClip", 1, 5);
    std::unique_ptr<ProxyRasterClip> owner(proxy);
    list->addChild(proxy->getXML());
    list->addChild(RasterClip().getXML());
    // A version under another tag is reported and read all the same.
    std::unique_ptr<XMLElement> misnamed(movie.getXML());
    auto* renamed = new XMLElement("version");
    for (const auto& [name, value] : misnamed->getAttributes())
        renamed->setAttribute(name, value);
    for (int i = 0; i < misnamed->getNumChildren(); ++i)
        renamed->addChild(new XMLElement(*misnamed->getChild(i)));
    list->addChild(renamed);

    AssertionCapture capture;
    auto back = readBack(*element);
    ASSERT_TRUE(VersionedRasterClip::isType(back.get()));
    auto* versioned = static_cast<VersionedRasterClip*>(back.get());
    ASSERT_EQ(versioned->numClipVersions(), 2);
    EXPECT_TRUE(ProxyRasterClip::isType(versioned->getClipVersion(0)));
    EXPECT_EQ(versioned->getClipVersion(1)->typeName(), "MovieRasterClip");
    EXPECT_EQ(versioned->getClipVersion(1)->getId(), movie.getId());
    EXPECT_EQ(versioned->currentClipVersion(), 1);
    EXPECT_NE(capture.text().find("clipVersions->getChild(i)->getTag() == \"clip\""), std::string::npos)
        << capture.text();
}

TEST(VersionedRasterClip, XmlWrittenByPythonIsRead)
{
    const char* script = R"PY(
import sys
import xml.etree.ElementTree as ET
clip = ET.Element("clip", type="VersionedRasterClip")
ET.SubElement(clip, "name").text = "from python"
ET.SubElement(clip, "startFrame").text = "1"
ET.SubElement(clip, "endFrame").text = "40"
versions = ET.SubElement(clip, "clipVersions")
for first, last in ((1, 50), (10, 20)):
    v = ET.SubElement(versions, "clip", type="MovieRasterClip")
    ET.SubElement(v, "startFrame").text = str(first)
    ET.SubElement(v, "endFrame").text = str(last)
ET.ElementTree(clip).write(sys.argv[1])
)PY";
    const std::string path = IndependentXmlReader::writeWithPython(script, "python-versioned.xml");
    ASSERT_FALSE(path.empty());
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    XMLElement* root = nullptr;
    QString error;
    ASSERT_TRUE(xmlFromByteArray(QByteArray::fromStdString(bytes), root, error)) << error.toStdString();
    std::unique_ptr<XMLElement> element(root);
    auto back = readBack(*element);
    ASSERT_TRUE(VersionedRasterClip::isType(back.get()));
    auto* versioned = static_cast<VersionedRasterClip*>(back.get());
    EXPECT_EQ(versioned->name(), "from python");
    ASSERT_EQ(versioned->numClipVersions(), 2);
    EXPECT_EQ(versioned->findClipVersion(15), 1);
    EXPECT_EQ(versioned->findClipVersion(30), 0);
    // The range is the element's until something refreshes it.
    ClipFrameMap map;
    versioned->fillFrameMap(map, 0, -1);
    EXPECT_EQ(runsOf(map), (Runs{{1, 9, versioned->getClipVersion(0)}, {10, 20, versioned->getClipVersion(1)},
                                 {21, 40, versioned->getClipVersion(0)}}));
    versioned->refresh();
    versioned->fillFrameMap(map, 0, -1);
    ASSERT_EQ(map.numEntries(), 3);
    EXPECT_EQ(map.entries()[2].end_, 50);
}

TEST(VersionedRasterClip, ReadingXmlKeepsTheHistory)
{
    ThreeVersions s;
    ASSERT_TRUE(s.clip.pushClipVersion(2));
    VersionedRasterClip shorter(new FootageClip("MovieRasterClip", 1, 5, 0.5f), "one");
    std::unique_ptr<XMLElement> element(shorter.getXML());
    FootageClip::letFactoryBuildMovies();
    s.clip.buildFromXML(*element);
    EXPECT_EQ(s.clip.numClipVersions(), 1);
    EXPECT_EQ(s.clip.currentClipVersion(), 0);
    // The saved index 2 names no version any more.
    EXPECT_FALSE(s.clip.popClipVersion());
    EXPECT_EQ(s.clip.currentClipVersion(), 0);
}
