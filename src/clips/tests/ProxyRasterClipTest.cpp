#include "clips/ClipFactory.h"
#include "clips/ClipFrameMap.h"
#include "clips/ClipFrameMapMapEntry.h"
#include "clips/EffectTree.h"
#include "clips/ProxyRasterClip.h"
#include "metadata/MetaData.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"
#include "utils/XMLElement.h"

#include "FootageClip.h"
#include "IndependentXmlReader.h"
#include "StackLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

FootageClip* footage(int width, int height, float value, int pixelType = Pix::AF_, int first = 1, int last = 10)
{
    return new FootageClip("MovieRasterClip", first, last, value, width, height, pixelType);
}

std::vector<int> widths(const ProxyRasterClip& clip)
{
    std::vector<ClipDescription> descriptions;
    clip.getClipDescriptions(descriptions);
    std::vector<int> out;
    for (const ClipDescription& d : descriptions)
        out.push_back(d.width);
    return out;
}

// A 2048x1556 master with 1024x778 and 512x389 proxies, added smallest
// proxy first.
struct FilmScan
{
    FilmScan()
    {
        master = footage(2048, 1556, 0.1f);
        quarter = footage(512, 389, 0.4f);
        half = footage(1024, 778, 0.2f);
        EXPECT_TRUE(clip.addClipSource(master, 1, UniqueId(), -1.0f, -1.0f));
        EXPECT_TRUE(clip.addClipSource(quarter, 0, master->getId(), -1.0f, -1.0f));
        EXPECT_TRUE(clip.addClipSource(half, 0, master->getId(), -1.0f, -1.0f));
    }
    ProxyRasterClip clip{"scan"};
    FootageClip* master = nullptr;
    FootageClip* quarter = nullptr;
    FootageClip* half = nullptr;
};

std::unique_ptr<Raster> floatRaster(int width, int height, float value)
{
    std::unique_ptr<Raster> raster(createRaster("frame", Pix::AF_, 0, width - 1, 0, height - 1, true));
    raster->fill(value);
    return raster;
}

} // namespace

TEST(ProxyRasterClip, SourcesAreKeptLargestFirstWithComputedRatios)
{
    FilmScan s;
    EXPECT_EQ(widths(s.clip), (std::vector<int>{2048, 1024, 512}));
    EXPECT_EQ(s.clip.getClipSource(0), s.master);
    EXPECT_EQ(s.clip.getClipSource(1), s.half);
    EXPECT_EQ(s.clip.getClipSource(2), s.quarter);
    EXPECT_EQ(s.clip.getClipSource(3), nullptr);
    EXPECT_EQ(s.clip.getClipSource(-1), nullptr);

    struct Case
    {
        const FootageClip* source;
        UniqueId label;
        float ratio;
    };
    const Case cases[] = {{s.master, UniqueId(), 1.0f}, {s.half, s.master->getId(), 2.0f},
                          {s.quarter, s.master->getId(), 4.0f}};
    for (const Case& c : cases) {
        UniqueId label;
        float x = 0.0f;
        float y = 0.0f;
        c.source->getMasterLabel(label, x, y);
        EXPECT_EQ(label, c.label);
        EXPECT_FLOAT_EQ(x, c.ratio);
        EXPECT_FLOAT_EQ(y, c.ratio);
    }
    // The master stays current while proxies go in behind it.
    EXPECT_EQ(s.clip.currentClipSource(), 0);
    EXPECT_EQ(s.clip.getCurrentClipSource(3), s.master);
}

TEST(ProxyRasterClip, EqualSizesGoDeeperFirstThenNewestFirst)
{
    ProxyRasterClip clip("equal");
    FootageClip* shallow = footage(64, 48, 0.1f, Pix::RGB8_);
    FootageClip* deep = footage(64, 48, 0.2f, Pix::RGB16_);
    FootageClip* later = footage(64, 48, 0.3f, Pix::RGB8_);
    FootageClip* small = footage(32, 24, 0.4f, Pix::RGBF_);
    EXPECT_TRUE(clip.addClipSource(shallow, 0, UniqueId(), -1.0f, -1.0f));
    EXPECT_TRUE(clip.addClipSource(small, 0, UniqueId(), -1.0f, -1.0f));
    EXPECT_TRUE(clip.addClipSource(deep, 0, UniqueId(), -1.0f, -1.0f));
    EXPECT_TRUE(clip.addClipSource(later, 0, UniqueId(), -1.0f, -1.0f));
    const std::vector<RasterClip*> expected{deep, later, shallow, small};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(clip.getClipSource(int(i)), expected[i]) << i;
    // The current source followed the clip it was pointing at.
    EXPECT_EQ(clip.getCurrentClipSource(1), shallow);
}

TEST(ProxyRasterClip, MasterRulesRefuseWhatWouldBreakTheOrder)
{
    FilmScan s;
    struct Case
    {
        const char* what;
        int attributes;
        bool namesMaster;
        UniqueId label;
        bool added;
    };
    const Case cases[] = {
        {"a second master", 1, false, UniqueId(), false},
        {"a proxy naming a clip that is not source 0", 0, false, UniqueId::createRandom(), false},
        {"a proxy naming the master", 0, true, UniqueId(), true},
        {"a proxy naming no master", 0, false, UniqueId(), true},
    };
    FootageClip* unlabelled = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = s.clip.numClipSources();
        FootageClip* clip = footage(256, 194, 0.6f);
        const UniqueId label = c.namesMaster ? s.master->getId() : c.label;
        EXPECT_EQ(s.clip.addClipSource(clip, c.attributes, label, -1.0f, -1.0f), c.added);
        EXPECT_EQ(s.clip.numClipSources(), before + (c.added ? 1 : 0));
        if (!c.added)
            delete clip;
        else if (label.isNil())
            unlabelled = clip;
    }
    // The proxy naming no master carries no master information, and of two
    // sources of one size and depth the later goes first.
    ASSERT_NE(unlabelled, nullptr);
    EXPECT_EQ(s.clip.getClipSource(3), unlabelled);
    UniqueId label;
    float x = 0.0f;
    float y = 0.0f;
    unlabelled->getMasterLabel(label, x, y);
    EXPECT_TRUE(label.isNil());
    EXPECT_FLOAT_EQ(x, 1.0f);

    // A proxy may not name a master when source 0 is none.
    ProxyRasterClip plain("plain");
    FootageClip* first = footage(64, 48, 0.1f);
    EXPECT_TRUE(plain.addClipSource(first, 0, UniqueId(), -1.0f, -1.0f));
    FootageClip* proxy = footage(32, 24, 0.1f);
    EXPECT_FALSE(plain.addClipSource(proxy, 0, first->getId(), -1.0f, -1.0f));
    delete proxy;
    // Nor when there are no sources at all.
    ProxyRasterClip none("none");
    FootageClip* orphan = footage(32, 24, 0.1f);
    EXPECT_FALSE(none.addClipSource(orphan, 0, first->getId(), -1.0f, -1.0f));
    delete orphan;
}

TEST(ProxyRasterClip, AttributesAndGivenRatiosAreKept)
{
    ProxyRasterClip clip("given");
    FootageClip* master = footage(100, 50, 0.1f);
    master->setAttributes(4);
    EXPECT_TRUE(clip.addClipSource(master, 1, UniqueId(), -1.0f, -1.0f));
    EXPECT_EQ(master->getAttributes(), 5);
    FootageClip* proxy = footage(50, 25, 0.1f);
    EXPECT_TRUE(clip.addClipSource(proxy, 8, master->getId(), 3.0f, -1.0f));
    EXPECT_EQ(proxy->getAttributes(), 8);
    UniqueId label;
    float x = 0.0f;
    float y = 0.0f;
    proxy->getMasterLabel(label, x, y);
    // Only both ratios below 0 are computed.
    EXPECT_FLOAT_EQ(x, 3.0f);
    EXPECT_FLOAT_EQ(y, -1.0f);
}

TEST(ProxyRasterClip, RatiosOfSourcesWithoutTemplateStayUnknown)
{
    ProxyRasterClip clip("no templates");
    auto* master = new FootageClip("MovieRasterClip", 1, 5, 0.1f, 0, 0);
    auto* proxy = new FootageClip("MovieRasterClip", 1, 5, 0.1f, 0, 0);
    EXPECT_TRUE(clip.addClipSource(master, 1, UniqueId(), -1.0f, -1.0f));
    EXPECT_TRUE(clip.addClipSource(proxy, 0, master->getId(), -1.0f, -1.0f));
    UniqueId label;
    float x = 0.0f;
    float y = 0.0f;
    proxy->getMasterLabel(label, x, y);
    EXPECT_TRUE(std::isfinite(x));
    EXPECT_TRUE(std::isfinite(y));
    EXPECT_LE(x, 0.0f);
    EXPECT_LE(y, 0.0f);
}

TEST(ProxyRasterClip, DescriptionsChooseTheSource)
{
    FilmScan s;
    struct Case
    {
        const char* what;
        ClipDescription wanted;
        bool found;
        FootageClip* FilmScan::*source;
    };
    const Case cases[] = {
        {"the master by its attribute", ClipDescription(1, -1, -1, 0xffff, -1.0f, -1.0f), true, &FilmScan::master},
        {"the half-size proxy by its ratios", ClipDescription(-1, -1, -1, 0xffff, 2.0f, 2.0f), true,
         &FilmScan::half},
        {"the quarter-size proxy by its size", ClipDescription(-1, 512, 389, Pix::RGB8_, -1.0f, -1.0f), true,
         &FilmScan::quarter},
        {"no source of that size", ClipDescription(-1, 100, 100, 0xffff, -1.0f, -1.0f), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(s.clip.setClipSource(ClipDescription(1, -1, -1, 0xffff, -1.0f, -1.0f)));
        EXPECT_EQ(s.clip.setClipSource(c.wanted), c.found);
        const RasterClip* expected = c.found ? s.*(c.source) : s.master;
        EXPECT_EQ(s.clip.getCurrentClipSource(0), expected);
        EXPECT_EQ(s.clip.getFrameSource(0), expected);
        EXPECT_EQ(s.clip.getCurrentClipDescription().width, expected->getCurrentClipDescription().width);
        EXPECT_EQ(s.clip.getRasterTemplate(), expected->getRasterTemplate());
    }
}

TEST(ProxyRasterClip, PushAndPopRestoreTheSource)
{
    FilmScan s;
    EXPECT_FALSE(s.clip.popClipSource());
    const ClipDescription half(-1, 1024, 778, 0xffff, -1.0f, -1.0f);
    const ClipDescription quarter(-1, 512, 389, 0xffff, -1.0f, -1.0f);
    EXPECT_TRUE(s.clip.pushClipSource(half));
    EXPECT_TRUE(s.clip.pushClipSource(quarter));
    EXPECT_EQ(s.clip.getCurrentClipSource(1), s.quarter);
    // A description nothing matches pushes nothing.
    EXPECT_FALSE(s.clip.pushClipSource(ClipDescription(-1, 7, 7, 0xffff, -1.0f, -1.0f)));
    EXPECT_TRUE(s.clip.popClipSource());
    EXPECT_EQ(s.clip.getCurrentClipSource(1), s.half);
    EXPECT_TRUE(s.clip.popClipSource());
    EXPECT_EQ(s.clip.getCurrentClipSource(1), s.master);
    EXPECT_FALSE(s.clip.popClipSource());

    // A saved source removed meanwhile is dropped.
    EXPECT_TRUE(s.clip.pushClipSource(quarter));
    EXPECT_TRUE(s.clip.pushClipSource(half));
    EXPECT_TRUE(s.clip.removeClipSource(2));
    EXPECT_FALSE(s.clip.popClipSource());
    EXPECT_EQ(s.clip.getCurrentClipSource(1), s.half);
}

TEST(ProxyRasterClip, RemovingSourcesMovesTheCurrentOne)
{
    FilmScan s;
    ASSERT_TRUE(s.clip.setClipSource(ClipDescription(-1, 512, 389, 0xffff, -1.0f, -1.0f)));
    EXPECT_FALSE(s.clip.removeClipSource(3));
    EXPECT_FALSE(s.clip.removeClipSource(-1));
    // Removing a source below the current one keeps the same clip current.
    EXPECT_TRUE(s.clip.removeClipSource(1));
    EXPECT_EQ(s.clip.currentClipSource(), 1);
    EXPECT_EQ(s.clip.getCurrentClipSource(0), s.quarter);
    // Removing the current one makes source 0 current.
    EXPECT_TRUE(s.clip.removeClipSource(1));
    EXPECT_EQ(s.clip.getCurrentClipSource(0), s.master);
    // Removing the last one leaves nothing current.
    EXPECT_TRUE(s.clip.removeClipSource(0));
    EXPECT_EQ(s.clip.numClipSources(), 0);
    EXPECT_EQ(s.clip.getCurrentClipSource(0), nullptr);
    EXPECT_FALSE(s.clip.valid());
    int first = 0;
    int last = 0;
    s.clip.getFrameRange(first, last);
    EXPECT_LT(last, first);
}

TEST(ProxyRasterClip, RangeIsTheUnionOfTheSources)
{
    ProxyRasterClip clip("range");
    FootageClip* master = footage(64, 48, 0.1f, Pix::AF_, 10, 20);
    FootageClip* proxy = footage(32, 24, 0.1f, Pix::AF_, 5, 12);
    EXPECT_TRUE(clip.addClipSource(master, 1, UniqueId(), -1.0f, -1.0f));
    EXPECT_TRUE(clip.addClipSource(proxy, 0, master->getId(), -1.0f, -1.0f));
    EXPECT_TRUE(clip.addClipSource(footage(16, 12, 0.1f, Pix::AF_, 0, -1), 0, UniqueId(), -1.0f, -1.0f));
    int first = 0;
    int last = -1;
    clip.getFrameRange(first, last);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(last, 20);

    // Removing frames keeps the range; reserving widens it.
    EXPECT_TRUE(clip.removeFrames(18, 20));
    clip.getFrameRange(first, last);
    EXPECT_EQ(last, 20);
    EXPECT_EQ(master->removed.size(), 1u);
    EXPECT_EQ(proxy->removed.size(), 1u);
    EXPECT_TRUE(clip.reserveFrames(21, 30));
    clip.getFrameRange(first, last);
    EXPECT_EQ(last, 30);
    proxy->reserveResult = false;
    EXPECT_FALSE(clip.reserveFrames(31, 32));
    EXPECT_EQ(master->reserved.size(), 2u);

    // Changing the range passes it to every source.
    clip.setFrameRange(1, 3);
    proxy->getFrameRange(first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
}

TEST(ProxyRasterClip, WrittenFramesReachTheProxiesOnlyWithAMaster)
{
    struct Case
    {
        const char* what;
        int masterAttributes;
        bool fannedOut;
    };
    const Case cases[] = {
        {"a master", 1, true},
        {"a master with further attribute bits", 3, false},
        {"no master", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProxyRasterClip clip("write");
        FootageClip* big = footage(16, 12, 0.1f);
        FootageClip* small = footage(8, 6, 0.2f);
        FootageClip* tiny = footage(4, 3, 0.3f);
        EXPECT_TRUE(clip.addClipSource(big, c.masterAttributes, UniqueId(), -1.0f, -1.0f));
        EXPECT_TRUE(clip.addClipSource(small, 0, UniqueId(), -1.0f, -1.0f));
        EXPECT_TRUE(clip.addClipSource(tiny, 0, UniqueId(), -1.0f, -1.0f));

        auto raster = floatRaster(16, 12, 0.75f);
        EXPECT_TRUE(clip.writeRaster(11, *raster, 0, RasterClip::AttributeMap()));
        ASSERT_EQ(big->written.size(), 1u);
        EXPECT_EQ(big->written[0].width, 16);
        EXPECT_EQ(small->written.size(), c.fannedOut ? 1u : 0u);
        EXPECT_EQ(tiny->written.size(), c.fannedOut ? 1u : 0u);
        if (c.fannedOut) {
            // Scaled to each proxy's own template.
            EXPECT_EQ(small->written[0].frame, 11);
            EXPECT_EQ(small->written[0].width, 8);
            EXPECT_FLOAT_EQ(small->written[0].value, 0.75f);
            EXPECT_EQ(tiny->written[0].width, 4);
        }
        // The current source's answer is the clip's, whatever the others did.
        big->writeResult = false;
        EXPECT_FALSE(clip.writeRaster(12, *raster, 0, RasterClip::AttributeMap()));
    }
}

TEST(ProxyRasterClip, WritingWithoutPixelsCopiesTheCurrentSourcesFrame)
{
    ProxyRasterClip clip("copy");
    FootageClip* big = footage(16, 12, 0.6f);
    FootageClip* small = footage(8, 6, 0.2f);
    EXPECT_TRUE(clip.addClipSource(big, 1, UniqueId(), -1.0f, -1.0f));
    EXPECT_TRUE(clip.addClipSource(small, 0, big->getId(), -1.0f, -1.0f));
    std::unique_ptr<Raster> empty(createRaster("frame", Pix::AF_, 0, 15, 0, 11, false));
    clip.writeRaster(4, *empty, 0, RasterClip::AttributeMap());
    ASSERT_EQ(small->written.size(), 1u);
    EXPECT_FLOAT_EQ(small->written[0].value, 0.6f);
}

TEST(ProxyRasterClip, UpdatingSourcesRebuildsTheOthersFromOne)
{
    FilmScan s;
    s.half->forget(3);
    const ClipDescription half(-1, 1024, 778, 0xffff, -1.0f, -1.0f);
    // Frame 3 does not read from the half-size proxy: it is skipped.
    EXPECT_FALSE(s.clip.updateClipSources(2, 4, &half));
    std::vector<int> masterFrames;
    for (const FootageClip::Write& w : s.master->written) {
        masterFrames.push_back(w.frame);
        EXPECT_EQ(w.width, 2048);
        EXPECT_FLOAT_EQ(w.value, 0.2f);
    }
    EXPECT_EQ(masterFrames, (std::vector<int>{2, 4}));
    EXPECT_EQ(s.quarter->written.size(), 2u);
    EXPECT_TRUE(s.half->written.empty());

    // Without a description the current source is read.
    EXPECT_TRUE(s.clip.updateClipSources(5, 5, nullptr));
    EXPECT_FLOAT_EQ(s.half->written.back().value, 0.1f);
    const ClipDescription none(-1, 3, 3, 0xffff, -1.0f, -1.0f);
    EXPECT_FALSE(s.clip.updateClipSources(5, 5, &none));
}

TEST(ProxyRasterClip, FramesAndTimesComeFromTheCurrentSource)
{
    FilmScan s;
    s.half->forget(7);
    s.half->modifyTimes[6] = 42;
    s.master->modifyTimes[6] = 7;
    ASSERT_TRUE(s.clip.setClipSource(ClipDescription(-1, 1024, 778, 0xffff, -1.0f, -1.0f)));
    EXPECT_FALSE(s.clip.frameValid(7));
    EXPECT_TRUE(s.clip.frameValid(6));
    EXPECT_EQ(s.clip.modifyTime(6), 42);
    std::unique_ptr<Raster> raster(createRaster("frame", Pix::AF_, 0, 7, 0, 5, true));
    EXPECT_TRUE(s.clip.readRaster(6, *raster, 0));
    EXPECT_FLOAT_EQ(FootageClip::firstValue(*raster), 0.2f);
    EXPECT_FALSE(s.clip.readRaster(7, *raster, 0));

    std::unique_ptr<Raster> shape(s.clip.rasterTemplate(6));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->extents().x1, 1023);
    int sourceFrame = -1;
    EXPECT_EQ(s.clip.getFrameSource(6, &sourceFrame), s.half);
    EXPECT_EQ(sourceFrame, 6);

    ClipFrameMap map;
    s.clip.fillFrameMap(map, 2, 4);
    ASSERT_EQ(map.numEntries(), 1);
    EXPECT_EQ(map.entries()[0].clip_, s.half);
    EXPECT_EQ(map.entries()[0].start_, 2);
    EXPECT_EQ(map.entries()[0].end_, 4);
}

TEST(ProxyRasterClip, LayersAndTimingBelongToSourceZero)
{
    FilmScan s;
    ASSERT_TRUE(s.clip.setClipSource(ClipDescription(-1, 512, 389, 0xffff, -1.0f, -1.0f)));
    StackLayer layer("paint");
    EXPECT_TRUE(s.clip.setMetaData(layer));
    EXPECT_EQ(s.master->countMetaData(), 1);
    EXPECT_EQ(s.quarter->countMetaData(), 0);
    EXPECT_EQ(s.clip.getEffectTree(), s.master->getEffectTree());
    EXPECT_EQ(s.clip.currentMetaDataLayerId(), layer.getId());
    EXPECT_TRUE(s.clip.setCurrentMetaDataLayerId(s.clip.getId()));
    EXPECT_EQ(s.master->currentMetaDataLayerId(), s.master->getId());
    EXPECT_EQ(s.clip.currentMetaDataLayerId(), s.clip.getId());
    EXPECT_EQ(s.clip.getMetaDataIndex(layer.getId()), 0);
    EXPECT_EQ(s.clip.previousMetaDataLayerId(layer.getId()), s.clip.getId());
    StackLayer above("above");
    EXPECT_TRUE(s.clip.insertMetaData(above));
    EXPECT_EQ(s.master->countMetaData(), 2);
    // With the clip itself current the new layer went to the bottom.
    EXPECT_EQ(s.clip.getMetaDataIndex(above.getId()), 0);
    EXPECT_EQ(s.clip.previousMetaDataLayerId(), s.clip.getId());
    EXPECT_EQ(s.clip.previousMetaDataLayerId(layer.getId()), above.getId());
    EXPECT_TRUE(s.clip.removeMetaData(StackLayer::TYPE_STRING_, false));
    EXPECT_EQ(s.master->countMetaData(), 1);

    s.clip.setFrameRate(25.0f);
    EXPECT_FLOAT_EQ(s.master->frameRate(), 25.0f);
    s.master->setFrameRate(50.0f);
    EXPECT_FLOAT_EQ(s.clip.frameRate(), 50.0f);
    s.clip.setSourceMaterial("/scan/a.dpx");
    EXPECT_EQ(s.master->getSourceMaterial(), "/scan/a.dpx");
    EXPECT_EQ(s.clip.getSourceMaterial(), "/scan/a.dpx");

    EXPECT_TRUE(s.clip.usesClip(s.quarter->getId()));
    EXPECT_TRUE(s.clip.usesClip(s.clip.getId()));
    EXPECT_FALSE(s.clip.usesClip(UniqueId::createRandom()));
}

TEST(ProxyRasterClip, CopiesCloneEverySourceAndStartAtTheFirst)
{
    FilmScan s;
    ASSERT_TRUE(s.clip.pushClipSource(ClipDescription(-1, 512, 389, 0xffff, -1.0f, -1.0f)));
    std::unique_ptr<RasterClip> copy(s.clip.clone());
    ASSERT_TRUE(ProxyRasterClip::isType(copy.get()));
    auto* proxy = static_cast<ProxyRasterClip*>(copy.get());
    EXPECT_EQ(proxy->getId(), s.clip.getId());
    EXPECT_EQ(widths(*proxy), (std::vector<int>{2048, 1024, 512}));
    EXPECT_EQ(proxy->currentClipSource(), 0);
    EXPECT_FALSE(proxy->popClipSource());
    EXPECT_NE(proxy->getClipSource(0), s.master);

    ProxyRasterClip assigned("assigned");
    assigned = s.clip;
    EXPECT_EQ(assigned.numClipSources(), 3);
    EXPECT_EQ(assigned.currentClipSource(), 0);
    assigned = assigned;
    EXPECT_EQ(assigned.numClipSources(), 3);

    // Assigning a clip without sources leaves the current index alone.
    ASSERT_TRUE(assigned.setClipSource(ClipDescription(-1, 512, 389, 0xffff, -1.0f, -1.0f)));
    assigned = ProxyRasterClip("empty");
    EXPECT_EQ(assigned.numClipSources(), 0);
    EXPECT_EQ(assigned.currentClipSource(), 2);
    EXPECT_EQ(assigned.getCurrentClipSource(0), nullptr);
}

TEST(ProxyRasterClip, WithoutSourcesAnswersAsAnEmptyClip)
{
    ProxyRasterClip clip("empty");
    EXPECT_FALSE(clip.valid());
    EXPECT_TRUE(clip.empty());
    EXPECT_FALSE(clip.frameValid(1));
    EXPECT_EQ(clip.numClipSources(), 0);
    std::vector<ClipDescription> descriptions(2, ProxyRasterClip::emptyDescription());
    EXPECT_EQ(clip.getClipDescriptions(descriptions), 0);
    EXPECT_TRUE(descriptions.empty());
    const ClipDescription d = clip.getCurrentClipDescription();
    EXPECT_EQ(d.attributes, -1);
    EXPECT_EQ(d.pixelType, 0xffff);
    EXPECT_EQ(d.width, -1);
    EXPECT_EQ(d.height, -1);
    EXPECT_FLOAT_EQ(d.xRatio, -1.0f);
    EXPECT_FALSE(clip.setClipSource(d));
    EXPECT_FALSE(clip.pushClipSource(d));
    EXPECT_FALSE(clip.popClipSource());
    EXPECT_FALSE(clip.updateClipSources(1, 2, nullptr));
    EXPECT_EQ(clip.getCurrentClipSource(1), nullptr);

    std::unique_ptr<Raster> raster(createRaster("frame", Pix::AF_, 0, 7, 0, 5, true));
    raster->fill(0.5f);
    EXPECT_FALSE(clip.readRaster(1, *raster, 0));
    EXPECT_NE(FootageClip::firstValue(*raster), 0.5f);
    EXPECT_FALSE(clip.writeRaster(1, *raster, 0, RasterClip::AttributeMap()));
    EXPECT_TRUE(clip.reserveFrames(1, 2));
    EXPECT_TRUE(clip.removeFrames(1, 2));
    EXPECT_EQ(clip.accessTime(1), 0);
    EXPECT_EQ(clip.createTime(1), 0);
    EXPECT_EQ(clip.modifyTime(1), 0);
    EXPECT_TRUE(clip.setFileName(SequenceFileName("/a/b.mov")));

    StackLayer layer("paint");
    EXPECT_FALSE(clip.setMetaData(layer));
    EXPECT_EQ(clip.countMetaData(), 0);
    EXPECT_EQ(clip.getEffectTree(), nullptr);
    EXPECT_EQ(clip.currentMetaDataLayer(), -2);
    EXPECT_EQ(clip.getMetaDataIndex(layer.getId()), -3);
    clip.setEffectTree(new EffectTree());
    EXPECT_EQ(clip.getEffectTree(), nullptr);

    ClipFrameMap map;
    map.addFrameRange(0, 4, nullptr, 0, 1, 1.0f, ClipFrameMap::PanAndScan(), std::string(), UniqueId());
    clip.fillFrameMap(map, 0, -1);
    EXPECT_EQ(map.numEntries(), 0);
}

TEST(ProxyRasterClip, UnusualSourcesAreReportedButKept)
{
    AssertionCapture capture;
    ProxyRasterClip clip("odd");
    EXPECT_TRUE(clip.addClipSource(new FootageClip("SlugRasterClip", 1, 2, 0.1f), 0, UniqueId(), -1.0f, -1.0f));
    EXPECT_NE(capture.text().find("'FileRasterClip::isType(*clip) || MovieRasterClip::isType(*clip)'"),
              std::string::npos);
    EXPECT_FALSE(clip.addClipSource(nullptr, 0, UniqueId(), -1.0f, -1.0f));
    EXPECT_NE(capture.text().find("ProxyRasterClip::addClipSource"), std::string::npos);
    EXPECT_EQ(clip.numClipSources(), 1);
    EXPECT_EQ(clip.findInsertionPosition(nullptr), -1);
    EXPECT_NE(capture.text().find("ProxyRasterClip::findInsertionPosition"), std::string::npos);
}

TEST(ProxyRasterClip, XmlListsEverySourceLast)
{
    FilmScan s;
    std::unique_ptr<XMLElement> element(s.clip.getXML());
    EXPECT_EQ(element->getAttribute("type"), "ProxyRasterClip");
    const XMLElement* list = element->getChild(element->getNumChildren() - 1);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getName(), "clipSources");
    ASSERT_EQ(list->getNumChildren(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->getChild(i)->getName(), "clip");
        const XMLElement* id = list->getChild(i)->findChild("uniqueId");
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(id->getValue(), s.clip.getClipSource(i)->getIdString());
    }
}

namespace {

std::unique_ptr<ProxyRasterClip> readProxy(const XMLElement& element)
{
    FootageClip::letFactoryBuildMovies();
    RasterClip* clip = ClipFactory::createFromXML(&element);
    EXPECT_TRUE(ProxyRasterClip::isType(clip));
    return std::unique_ptr<ProxyRasterClip>(static_cast<ProxyRasterClip*>(clip));
}

// A small master with a half and a quarter proxy.
std::unique_ptr<ProxyRasterClip> smallScan()
{
    auto clip = std::make_unique<ProxyRasterClip>("small scan");
    FootageClip* master = footage(64, 48, 0.1f);
    EXPECT_TRUE(clip->addClipSource(master, 1, UniqueId(), -1.0f, -1.0f));
    EXPECT_TRUE(clip->addClipSource(footage(16, 12, 0.3f), 0, master->getId(), -1.0f, -1.0f));
    EXPECT_TRUE(clip->addClipSource(footage(32, 24, 0.2f, Pix::AF_, 3, 14), 0, master->getId(), -1.0f, -1.0f));
    return clip;
}

} // namespace

TEST(ProxyRasterClip, XmlRoundTripKeepsOrderMasterAndRatios)
{
    auto clip = smallScan();
    std::unique_ptr<XMLElement> element(clip->getXML());

    const std::string path = IndependentXmlReader::writeTemporary(*element, "proxy.xml");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(IndependentXmlReader::xmllintErrors(path), "");
    const std::string outline = IndependentXmlReader::etreeOutline(path, 2);
    std::remove(path.c_str());
    const std::string tail = "  clipSources\n    clip\n    clip\n    clip\n";
    ASSERT_GE(outline.size(), tail.size());
    EXPECT_EQ(outline.substr(outline.size() - tail.size()), tail) << outline;

    auto back = readProxy(*element);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getId(), clip->getId());
    EXPECT_EQ(widths(*back), (std::vector<int>{64, 32, 16}));
    EXPECT_EQ(back->currentClipSource(), 0);
    int first = 0;
    int last = -1;
    back->getFrameRange(first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 14);
    const float ratios[] = {1.0f, 2.0f, 4.0f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back->getClipSource(i)->getId(), clip->getClipSource(i)->getId());
        UniqueId label;
        float x = 0.0f;
        float y = 0.0f;
        back->getClipSource(i)->getMasterLabel(label, x, y);
        EXPECT_EQ(label, i == 0 ? UniqueId() : clip->getClipSource(0)->getId());
        EXPECT_FLOAT_EQ(x, ratios[i]);
        EXPECT_FLOAT_EQ(y, ratios[i]);
    }
    EXPECT_EQ(back->getClipSource(0)->getAttributes(), 1);
    // The chosen sizes still select the same sources.
    EXPECT_TRUE(back->setClipSource(ClipDescription(-1, -1, -1, 0xffff, 4.0f, 4.0f)));
    EXPECT_EQ(back->getCurrentClipDescription().width, 16);
}

// Sources equal in size and depth keep their order through a save and a
// load (added one by one, the newer would go first and swap them each time).
TEST(ProxyRasterClip, XmlKeepsTheOrderOfEqualSources)
{
    ProxyRasterClip clip("equal");
    FootageClip* older = footage(64, 48, 0.1f, Pix::RGB8_);
    FootageClip* newer = footage(64, 48, 0.2f, Pix::RGB8_);
    FootageClip* small = footage(32, 24, 0.3f, Pix::RGB8_);
    EXPECT_TRUE(clip.addClipSource(older, 0, UniqueId(), -1.0f, -1.0f));
    EXPECT_TRUE(clip.addClipSource(small, 0, UniqueId(), -1.0f, -1.0f));
    EXPECT_TRUE(clip.addClipSource(newer, 0, UniqueId(), -1.0f, -1.0f));
    const std::vector<UniqueId> order{newer->getId(), older->getId(), small->getId()};

    std::unique_ptr<XMLElement> element(clip.getXML());
    for (int generation = 1; generation <= 2; ++generation) {
        SCOPED_TRACE(generation);
        auto back = readProxy(*element);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->numClipSources(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(back->getClipSource(i)->getId(), order[size_t(i)]) << i;
        element.reset(back->getXML());
    }
    // Added by hand afterwards, an equal source still goes first.
    auto back = readProxy(*element);
    FootageClip* latest = footage(64, 48, 0.4f, Pix::RGB8_);
    EXPECT_TRUE(back->addClipSource(latest, 0, UniqueId(), -1.0f, -1.0f));
    EXPECT_EQ(back->getClipSource(0), latest);
}

TEST(ProxyRasterClip, XmlProxiesBeforeTheirMasterAndUnknownKindsAreDropped)
{
    auto clip = smallScan();
    std::unique_ptr<XMLElement> element(clip->getXML());
    XMLElement* list = element->findChild("clipSources");
    ASSERT_NE(list, nullptr);
    // Master moved behind its proxies, then a kind the factory does not make.
    XMLElement* master = list->getChild(0);
    list->removeChild(master);
    list->addChild(master);
    list->addChild(RasterClip().getXML());

    auto back = readProxy(*element);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->numClipSources(), 1);
    EXPECT_EQ(back->getClipSource(0)->getId(), clip->getClipSource(0)->getId());
    EXPECT_EQ(back->currentClipSource(), 0);
}

TEST(ProxyRasterClip, XmlSourceUnderAnotherTagIsReportedAndRead)
{
    ProxyRasterClip clip("renamed");
    FootageClip* only = footage(32, 24, 0.1f);
    ASSERT_TRUE(clip.addClipSource(only, 1, UniqueId(), -1.0f, -1.0f));
    std::unique_ptr<XMLElement> element(clip.getXML());
    XMLElement* list = element->findChild("clipSources");
    XMLElement* source = list->getChild(0);
    list->removeChild(source);
    auto* renamed = new XMLElement("source");
    for (const auto& [name, value] : source->getAttributes())
        renamed->setAttribute(name, value);
    for (int i = 0; i < source->getNumChildren(); ++i)
        renamed->addChild(new XMLElement(*source->getChild(i)));
    delete source;
    list->addChild(renamed);

    AssertionCapture capture;
    auto back = readProxy(*element);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->numClipSources(), 1);
    EXPECT_EQ(back->getClipSource(0)->getId(), only->getId());
    EXPECT_NE(capture.text().find("clipSources->getChild(i)->getTag() == \"clip\""), std::string::npos)
        << capture.text();
}

TEST(ProxyRasterClip, XmlWithoutSourcesKeepsTheElementsRange)
{
    ProxyRasterClip clip("bare");
    clip.setFrameRange(5, 9);
    std::unique_ptr<XMLElement> element(clip.getXML());
    XMLElement* list = element->findChild("clipSources");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getNumChildren(), 0);
    element->removeChild(list);
    delete list;
    auto back = readProxy(*element);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->valid());
    EXPECT_EQ(back->getCurrentClipSource(0), nullptr);
    int first = 0;
    int last = -1;
    back->getFrameRange(first, last);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(last, 9);
}
