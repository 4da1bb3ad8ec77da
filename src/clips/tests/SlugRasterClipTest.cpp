#include "clips/ClipFactory.h"
#include "clips/MultiTrackVirtualRasterClip.h"
#include "clips/SlugRasterClip.h"
#include "raster/ErrorRaster.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/ReferencePython.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"
#include "IndependentXmlReader.h"

#include <gtest/gtest.h>


#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<Raster> raster(int32_t type, int x0, int x1, int y0, int y1, bool allocate = true)
{
    return std::unique_ptr<Raster>(createRaster("frame", type, x0, x1, y0, y1, allocate));
}

std::unique_ptr<Raster> pal()
{
    return raster(Pix::RGB16_, 0, 719, 0, 575, false);
}

int widthOf(const Raster& r)
{
    return r.extents().x1 - r.extents().x0 + 1;
}

int heightOf(const Raster& r)
{
    return r.extents().y1 - r.extents().y0 + 1;
}

// The project's proxy sizes while a test needs them.
std::vector<SlugRasterClip::ProxySize> twoProxies()
{
    // The inverted window is no size and is passed over.
    return {{"half", Extents(0, 1023, 0, 777)},
            {"inverted", Extents(10, 0, 0, 99)},
            {"quarter", Extents(0, 511, 0, 388)}};
}

struct ProxyScope
{
    ProxyScope() { SlugRasterClip::setProxySizesSource(&twoProxies); }
    ~ProxyScope() { SlugRasterClip::setProxySizesSource(nullptr); }
};

// A clip that takes its size from its neighbours as slugs do.
class TransitionStandIn : public RasterClip
{
public:
    TransitionStandIn() : RasterClip(nullptr, "dissolve", 0) {}
    const std::string& typeName() const override
    {
        static const std::string word = "TransitionRasterClip";
        return word;
    }
};

// A clip with a full and a half size, pushed and popped like a proxy clip;
// it keeps its history so tests see that a slug gives back what it took.
class TwoSizeClip : public RasterClip
{
public:
    TwoSizeClip()
        : RasterClip(nullptr, "proxied", 0), full_(createRaster("full", Pix::RGB8_, 0, 3839, 0, 2159, false)),
          half_(createRaster("half", Pix::RGB8_, 0, 1919, 0, 1079, false))
    {
    }
    int getClipDescriptions(std::vector<ClipDescription>& out) const override
    {
        out = {ClipDescription(0, 3840, 2160, Pix::RGB8_, -1, -1), ClipDescription(0, 1920, 1080, Pix::RGB8_, -1, -1)};
        return 2;
    }
    bool pushClipSource(const ClipDescription& d) override
    {
        if (refusePush)
            return false;
        history.push_back(current);
        current = d.width == 1920 ? 1 : 0;
        return true;
    }
    bool popClipSource() override
    {
        if (history.empty())
            return false;
        current = history.back();
        history.pop_back();
        return true;
    }
    Raster* getRasterTemplate() const override { return current ? half_.get() : full_.get(); }

    int current = 0;
    std::vector<int> history;
    bool refusePush = false;

private:
    std::unique_ptr<Raster> full_;
    std::unique_ptr<Raster> half_;
};

using Entry = MultiTrackVirtualRasterClip::MapEntry;

Entry entryOf(RasterClip* clip)
{
    Entry entry;
    entry.clip_ = clip;
    return entry;
}

std::string writeDocument(const XMLElement& root, const std::string& name)
{
    const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "-" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return {};
    const bool ok = XMLDocument::writeDocument(file, &root);
    return std::fclose(file) == 0 && ok ? path : std::string();
}

} // namespace

TEST(SlugRasterClip, ListsItsGeneratorsInOrder)
{
    std::vector<std::string> generators{"stale"};
    SlugRasterClip::getGenerators(generators);
    EXPECT_EQ(generators, (std::vector<std::string>{"black", "white", "red", "green", "blue", "random"}));
}

TEST(SlugRasterClip, FillsItsColourOnEveryFrame)
{
    const struct
    {
        const char* generator;
        float red, green, blue;
    } cases[] = {{"black", 0, 0, 0}, {"white", 1, 1, 1}, {"red", 1, 0, 0}, {"green", 0, 1, 0}, {"blue", 0, 0, 1}};
    const auto plate = pal();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.generator);
        SlugRasterClip slug(plate.get(), 10, c.generator, "slug");
        for (int frame : {0, 9, 10, -5, 1000000}) {
            EXPECT_TRUE(slug.frameValid(frame));
            const auto out = raster(Pix::RGBF_, 0, 2, 0, 1);
            out->fill(0.5f, 0.5f, 0.5f);
            EXPECT_TRUE(slug.readRaster(frame, *out, 0));
            for (int y = 0; y <= 1; ++y)
                for (int x = 0; x <= 2; ++x) {
                    float r, g, b;
                    out->getRGB(x, y, r, g, b);
                    EXPECT_EQ(r, c.red);
                    EXPECT_EQ(g, c.green);
                    EXPECT_EQ(b, c.blue);
                }
        }
    }
}

TEST(SlugRasterClip, NoiseMatchesTheReferenceDrawnColumnByColumn)
{
    const QString python = ReferencePython::find("numpy");
    if (python.isEmpty())
        GTEST_SKIP() << "no python3 with numpy";
    // The C standard's example rand, seeded with the frame; one value per
    // pixel, x outer and y inner, divided by 32767 in single precision.
    const char* code = R"PY(
import sys
import numpy as np
frame, x0, x1, y0, y1 = map(int, sys.argv[1:6])
w, h = x1 - x0 + 1, y1 - y0 + 1
state = frame & 0xFFFFFFFF
values = []
for _ in range(w * h):
    state = (state * 1103515245 + 12345) & 0xFFFFFFFF
    values.append((state // 65536) % 32768)
grey = (np.array(values, dtype=np.uint32).astype(np.float32) / np.float32(32767)).reshape(w, h).T
sys.stdout.write(grey.astype("<f4").tobytes().hex())
)PY";
    const struct
    {
        int frame, x0, x1, y0, y1;
    } cases[] = {{7, 0, 4, 0, 3}, {8, 0, 4, 0, 3}, {7, -2, 3, 5, 7}, {-3, 0, 2, 0, 2}, {100000, 10, 13, 0, 0}};
    const auto plate = pal();
    SlugRasterClip slug(plate.get(), 10, "random", "noise");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        const ReferencePython::Result ref = ReferencePython::run(
            python, {"-c", code, QString::number(c.frame), QString::number(c.x0), QString::number(c.x1),
                     QString::number(c.y0), QString::number(c.y1)});
        ASSERT_TRUE(ref.succeeded()) << ref.err;
        const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(ref.out));
        const int w = c.x1 - c.x0 + 1;
        const int h = c.y1 - c.y0 + 1;
        ASSERT_EQ(bytes.size(), w * h * 4);
        const auto out = raster(Pix::RGBAF_, c.x0, c.x1, c.y0, c.y1, false);
        EXPECT_TRUE(slug.readRaster(c.frame, *out, 0));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float expected;
                std::memcpy(&expected, bytes.constData() + 4 * (y * w + x), 4);
                float r, g, b, a;
                out->getRGBA(c.x0 + x, c.y0 + y, r, g, b, a);
                EXPECT_EQ(r, expected) << x << "," << y;
                EXPECT_EQ(g, expected);
                EXPECT_EQ(b, expected);
            }
    }
}

TEST(SlugRasterClip, NoiseRepeatsForTheSameFrameAndWindowOnly)
{
    const auto plate = pal();
    SlugRasterClip slug(plate.get(), 10, "random", "noise");
    const auto read = [&](int frame, int x1, int y1) {
        const auto out = raster(Pix::RGBF_, 0, x1, 0, y1);
        slug.readRaster(frame, *out, 0);
        std::vector<float> values;
        for (int x = 0; x <= 15; ++x) {
            float r, g, b;
            out->getRGB(x, 3, r, g, b);
            values.push_back(r);
        }
        return values;
    };
    EXPECT_EQ(read(7, 15, 7), read(7, 15, 7));
    EXPECT_NE(read(7, 15, 7), read(8, 15, 7));
    // Taller columns draw every column after the first from later values...
    EXPECT_NE(read(7, 15, 7), read(7, 15, 8));
    // ...while more columns leave the first ones as they were.
    EXPECT_EQ(read(7, 15, 7), read(7, 16, 7));
}

TEST(SlugRasterClip, UnknownGeneratorsDrawTheInvalidTypePicture)
{
    const auto plate = pal();
    for (const char* generator : {"", "purple", "Red"}) {
        SCOPED_TRACE(generator);
        SlugRasterClip slug(plate.get(), 10, generator, "slug");
        const auto out = raster(Pix::RGB8_, 0, 63, 0, 47, false);
        const auto expected = raster(Pix::RGB8_, 0, 63, 0, 47);
        ErrorRaster::render(*expected, ErrorRaster::INVALID_TYPE_);
        EXPECT_TRUE(slug.readRaster(3, *out, 0));
        ASSERT_TRUE(out->hasPixels());
        EXPECT_EQ(std::memcmp(out->data(), expected->data(), expected->dataSize(false)), 0);
    }
}

TEST(SlugRasterClip, RefusesWrites)
{
    const auto plate = pal();
    SlugRasterClip slug(plate.get(), 10, "black", "slug");
    const auto frame = raster(Pix::RGB16_, 0, 719, 0, 575);
    EXPECT_FALSE(slug.writeRaster(0, *frame, 0, {}));
}

TEST(SlugRasterClip, OffersTheFullSizeAndTheProjectsProxySizes)
{
    const ProxyScope proxies;
    const auto plate = raster(Pix::RGB16_, 0, 2047, 0, 1555, false);
    SlugRasterClip slug(plate.get(), 10, "black", "slug");
    slug.setMasterLabel(UniqueId::createRandom(), 0.5f, 0.5f);
    EXPECT_EQ(slug.typeName(), "SlugRasterClip");
    EXPECT_TRUE(SlugRasterClip::isType(&slug));
    int first = -9, last = -9;
    slug.getFrameRange(first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 9);

    ASSERT_EQ(slug.numClipSources(), 3);
    std::vector<ClipDescription> d{ClipDescription(9, 9, 9, 9, 9, 9)};
    ASSERT_EQ(slug.getClipDescriptions(d), 3);
    EXPECT_EQ(d[0].width, 2048);
    EXPECT_EQ(d[0].height, 1556);
    const struct
    {
        int index, width, height;
    } proxySizes[] = {{1, 1024, 778}, {2, 512, 389}};
    for (const auto& p : proxySizes) {
        SCOPED_TRACE(p.index);
        EXPECT_EQ(d[size_t(p.index)].width, p.width);
        EXPECT_EQ(d[size_t(p.index)].height, p.height);
        EXPECT_EQ(d[size_t(p.index)].pixelType, Pix::RGB16_);
        EXPECT_EQ(d[size_t(p.index)].xRatio, -1.0f);
        EXPECT_EQ(d[size_t(p.index)].yRatio, -1.0f);
        ASSERT_TRUE(slug.setClipSource(d[size_t(p.index)]));
        const Raster* t = slug.getRasterTemplate();
        EXPECT_EQ(t->pixelType(), Pix::RGBA8_);
        EXPECT_EQ(widthOf(*t), p.width);
        EXPECT_TRUE(slug.getCurrentClipDescription().sameSize(d[size_t(p.index)]));
    }
    // A request by size alone finds the proxy whatever the ratios asked.
    EXPECT_TRUE(slug.setClipSource(ClipDescription(-1, 1024, 778, Pix::RGB8_, 0.25f, 0.25f)));
    EXPECT_EQ(widthOf(*slug.getRasterTemplate()), 1024);
    EXPECT_FALSE(slug.setClipSource(ClipDescription(-1, 1920, 1080, Pix::RGB8_, -1, -1)));
    EXPECT_EQ(widthOf(*slug.getRasterTemplate()), 1024);
}

TEST(SlugRasterClip, FrameCountsGiveTheRangeFromZero)
{
    const auto plate = pal();
    const struct
    {
        int count, last;
    } cases[] = {{1, 0}, {48, 47}, {0, -1}, {-5, -1}, {INT_MIN, -1}, {INT_MAX, INT_MAX - 1}};
    for (const auto& c : cases) {
        SlugRasterClip slug(plate.get(), c.count, "black", "slug");
        int first = -9, last = -9;
        slug.getFrameRange(first, last);
        EXPECT_EQ(first, 0) << c.count;
        EXPECT_EQ(last, c.last) << c.count;
    }
}

TEST(SlugRasterClip, WithoutTemplateHasNoSources)
{
    const ProxyScope proxies;
    SlugRasterClip slug;
    EXPECT_EQ(slug.numClipSources(), 0);
    EXPECT_EQ(slug.getRasterTemplate(), nullptr);
    EXPECT_EQ(slug.getCurrentClipDescription().width, -1);
    EXPECT_FALSE(slug.setClipSource(ClipDescription(-1, -1, -1, 0, -1, -1)));
}

TEST(SlugRasterClip, PushesAndPopsItsSources)
{
    const ProxyScope proxies;
    const auto plate = raster(Pix::RGB16_, 0, 2047, 0, 1555, false);
    SlugRasterClip slug(plate.get(), 10, "black", "slug");
    EXPECT_FALSE(slug.popClipSource());
    EXPECT_FALSE(slug.pushClipSource(ClipDescription(-1, 640, 480, 0, -1, -1)));
    EXPECT_FALSE(slug.popClipSource());

    ASSERT_TRUE(slug.pushClipSource(ClipDescription(-1, 512, 389, 0, -1, -1)));
    ASSERT_TRUE(slug.pushClipSource(ClipDescription(-1, 1024, 778, 0, -1, -1)));
    EXPECT_EQ(widthOf(*slug.getRasterTemplate()), 1024);
    EXPECT_TRUE(slug.popClipSource());
    EXPECT_EQ(widthOf(*slug.getRasterTemplate()), 512);
    EXPECT_TRUE(slug.popClipSource());
    EXPECT_EQ(widthOf(*slug.getRasterTemplate()), 2048);
    EXPECT_FALSE(slug.popClipSource());

    // A copy rebuilds its sources and starts without history.
    ASSERT_TRUE(slug.pushClipSource(ClipDescription(-1, 1024, 778, 0, -1, -1)));
    std::unique_ptr<SlugRasterClip> copy(slug.clone());
    EXPECT_EQ(copy->numClipSources(), 3);
    EXPECT_EQ(copy->getId(), slug.getId());
    EXPECT_EQ(copy->generator(), "black");
    EXPECT_EQ(widthOf(*copy->getRasterTemplate()), 2048);
    EXPECT_FALSE(copy->popClipSource());
}

TEST(SlugRasterClip, TakesTheSizeOfTheNearestRealClipOnItsTrack)
{
    const auto film = raster(Pix::RGB16_, 0, 2047, 0, 1555, false);
    const auto hd = raster(Pix::RGB8_, 0, 1919, 0, 1079, false);
    const auto plate = pal();
    RasterClip fileClip(film.get(), "scan", 0);
    RasterClip movieClip(hd.get(), "movie", 0);
    TransitionStandIn transition;
    const auto other = pal();
    SlugRasterClip otherSlug(other.get(), 5, "white", "other slug");

    enum Slot { FILE_CLIP, MOVIE, TRANSITION, OTHER_SLUG, GAP, SLUG };
    const struct
    {
        const char* what;
        std::vector<Slot> track;
        int width, height;
    } cases[] = {
        {"before comes first, transitions passed over", {FILE_CLIP, TRANSITION, SLUG, MOVIE}, 2048, 1556},
        {"a gap before ends that search", {FILE_CLIP, GAP, TRANSITION, SLUG, MOVIE}, 1920, 1080},
        {"the start of the track ends it too", {TRANSITION, SLUG, TRANSITION, MOVIE}, 1920, 1080},
        {"other slugs are passed over", {MOVIE, OTHER_SLUG, SLUG}, 1920, 1080},
        {"nothing real beside it", {OTHER_SLUG, SLUG, TRANSITION, GAP, MOVIE}, 720, 576},
        {"alone", {SLUG}, 720, 576},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SlugRasterClip slug(plate.get(), 10, "black", "slug");
        MultiTrackVirtualRasterClip sequence;
        sequence.setFrameRate(25.0f);
        std::vector<Entry> entries;
        UniqueId slugEntry;
        for (Slot slot : c.track) {
            RasterClip* clips[] = {&fileClip, &movieClip, &transition, &otherSlug, nullptr, &slug};
            entries.push_back(entryOf(clips[slot]));
            if (slot == SLUG)
                slugEntry = entries.back().id_;
        }
        ASSERT_TRUE(sequence.setTrackFrameMap(1, entries));
        slug.setSequence(&sequence);
        EXPECT_FLOAT_EQ(slug.frameRate(), 25.0f);
        const Raster* t = slug.getRasterTemplate();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(widthOf(*t), c.width);
        EXPECT_EQ(heightOf(*t), c.height);
        EXPECT_EQ(slug.entryId(), slugEntry);
        // A description: no frame's worth of pixels per source.
        EXPECT_FALSE(t->hasPixels());
    }
}

TEST(SlugRasterClip, AsksTheNeighbourForItsOwnSourceAndGivesItBack)
{
    const ProxyScope proxies;
    const auto plate = pal();
    TwoSizeClip neighbour;
    SlugRasterClip slug(plate.get(), 10, "black", "slug");
    MultiTrackVirtualRasterClip sequence;
    ASSERT_TRUE(sequence.setTrackFrameMap(2, {entryOf(&neighbour), entryOf(&slug)}));
    slug.setSequence(&sequence);

    // Source 0 asks for the neighbour's first description, source 1 for its
    // second; source 2 is past its list and asks for its last.
    const struct
    {
        int source, width;
    } cases[] = {{0, 3840}, {1, 1920}, {2, 1920}};
    std::vector<ClipDescription> own;
    slug.getClipDescriptions(own);
    ASSERT_EQ(own.size(), 3u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ASSERT_TRUE(slug.setClipSource(own[size_t(c.source)]));
        EXPECT_EQ(widthOf(*slug.getRasterTemplate()), c.width);
        EXPECT_EQ(neighbour.current, 0);
        EXPECT_TRUE(neighbour.history.empty());
    }

    // A neighbour that refuses the push keeps what its own reader saved.
    neighbour.history = {1};
    neighbour.refusePush = true;
    slug.getRasterTemplate();
    EXPECT_EQ(neighbour.history, std::vector<int>{1});
}

TEST(SlugRasterClip, WritesItsGeneratorAndReadsItBack)
{
    const auto plate = pal();
    SlugRasterClip slug(plate.get(), 48, "random & <noise>", "Füller");
    std::unique_ptr<XMLElement> element(slug.getXML());
    EXPECT_EQ(element->getName(), "clip");
    EXPECT_EQ(element->getAttribute("type"), "SlugRasterClip");

    const std::string path = writeDocument(*element, "slug.xml");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(IndependentXmlReader::xmllintErrors(path), "");
    const QString python = ReferencePython::find();
    ASSERT_FALSE(python.isEmpty());
    const char* code = "import sys, xml.etree.ElementTree as E\n"
                       "r = E.parse(sys.argv[1]).getroot()\n"
                       "last = list(r)[-1]\n"
                       "print(r.get('type'), last.tag, [(c.tag, c.text) for c in last])\n";
    const ReferencePython::Result read = ReferencePython::run(python, {"-c", code, QString::fromStdString(path)});
    ASSERT_TRUE(read.succeeded()) << read.err;
    EXPECT_EQ(read.out, "SlugRasterClip slug [('generator', 'random & <noise>')]\n");
    std::remove(path.c_str());

    std::unique_ptr<RasterClip> made(ClipFactory::createFromXML(element.get()));
    ASSERT_TRUE(SlugRasterClip::isType(made.get()));
    auto& back = static_cast<SlugRasterClip&>(*made);
    EXPECT_EQ(back.generator(), "random & <noise>");
    EXPECT_EQ(back.name(), "Füller");
    EXPECT_EQ(back.getId(), slug.getId());
    int first = -9, last = -9;
    back.getFrameRange(first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 47);
    // The template read from the element gives the rebuilt sources.
    ASSERT_EQ(back.numClipSources(), 1);
    EXPECT_EQ(widthOf(*back.getRasterTemplate()), 720);
    EXPECT_EQ(back.pixelType(), Pix::RGB16_);

    // Without the element the generator is left as it was.
    XMLElement bare("clip");
    bare.setAttribute("type", "SlugRasterClip");
    SlugRasterClip red(plate.get(), 4, "red", "red");
    red.buildFromXML(bare);
    EXPECT_EQ(red.generator(), "red");
    SlugRasterClip fresh;
    fresh.buildFromXML(bare);
    EXPECT_EQ(fresh.generator(), "");
}
