#include "clips/ClipFactory.h"
#include "clips/CorvatMovieFile.h"
#include "clips/MultiTrackVirtualRasterClip.h"
#include "clips/SlugRasterClip.h"
#include "clips/TransitionRasterClip.h"
#include "raster/ErrorRaster.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/FileTestFolder.h"
#include "testsupport/ReferencePython.h"
#include "utils/FileLocations.h"
#include "utils/XMLElement.h"
#include "IndependentXmlReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

static auto* const folder = FileTestFolder::install();

namespace {

std::unique_ptr<Raster> raster(int32_t type, int x0, int x1, int y0, int y1, bool allocate = false)
{
    return std::unique_ptr<Raster>(createRaster("frame", type, x0, x1, y0, y1, allocate));
}

int widthOf(const Raster& r)
{
    return r.extents().x1 - r.extents().x0 + 1;
}

std::vector<SlugRasterClip::ProxySize> twoProxies()
{
    // The inverted window is no size and is passed over.
    return {{"half", Extents(0, 1023, 0, 777)}, {"inverted", Extents(10, 0, 0, 99)}, {"quarter", Extents(0, 511, 0, 388)}};
}

struct ProxyScope
{
    ProxyScope() { SlugRasterClip::setProxySizesSource(&twoProxies); }
    ~ProxyScope() { SlugRasterClip::setProxySizesSource(nullptr); }
};

// A neighbour that fills each frame with one grey level and records which
// frames and sizes it was asked for.
class GreyClip : public RasterClip
{
public:
    GreyClip(float level, int x1, int y1)
        : RasterClip(nullptr, "grey", 0), level_(level),
          full_(createRaster("full", Pix::RGBA8_, 0, x1, 0, y1, false)),
          half_(createRaster("half", Pix::RGBA8_, 0, x1 / 2, 0, y1 / 2, false))
    {
        setFrameRange(0, 99);
    }
    int getClipDescriptions(std::vector<ClipDescription>& out) const override
    {
        out = {ClipDescription(0, widthOf(*full_), 1, Pix::RGBA8_, -1, -1),
               ClipDescription(0, widthOf(*half_), 1, Pix::RGBA8_, -1, -1)};
        return 2;
    }
    bool setClipSource(const ClipDescription& d) override
    {
        set.push_back(d.width);
        return true;
    }
    bool pushClipSource(const ClipDescription& d) override
    {
        history.push_back(current);
        current = d.width == widthOf(*half_) ? 1 : 0;
        pushed.push_back(d.width);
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
    bool readRaster(int frame, Raster& r, int) override
    {
        frames.push_back(frame);
        r.fill(level_, level_, level_, 1.0f);
        return true;
    }

    int current = 0;
    std::vector<int> history;
    std::vector<int> pushed;
    std::vector<int> set;
    std::vector<int> frames;

private:
    float level_;
    std::unique_ptr<Raster> full_;
    std::unique_ptr<Raster> half_;
};

using Entry = MultiTrackVirtualRasterClip::MapEntry;

Entry entryOf(RasterClip* clip, int start, int end, int offset = 0)
{
    Entry entry;
    entry.clip_ = clip;
    entry.start_ = start;
    entry.end_ = end;
    entry.clipOffset_ = offset;
    return entry;
}

// From (black, frames 0-9), a 5-frame transition, to (white, from its frame
// 20) on track 2.
struct Cut
{
    GreyClip from{0.0f, 7, 3};
    GreyClip to{1.0f, 7, 3};
    std::unique_ptr<Raster> plate = raster(Pix::RGBA8_, 0, 99, 0, 49);
    TransitionRasterClip transition{plate.get(), 5, "fade", "fade"};
    MultiTrackVirtualRasterClip sequence;

    Cut()
    {
        sequence.setFrameRate(25.0f);
        sequence.setTrackFrameMap(2, {entryOf(&from, 0, 9), entryOf(&transition, 10, 14), entryOf(&to, 15, 40, 20)});
        transition.setSequence(&sequence);
    }
};

std::string projectFolder(const std::string& name)
{
    const std::string project = folder->freshFolder(name);
    FileLocations::setPathAlias("project:", project);
    return project;
}

std::unique_ptr<XMLElement> elementWith(const std::vector<std::pair<std::string, std::string>>& children)
{
    const auto plate = raster(Pix::RGB8_, 0, 119, 0, 89);
    TransitionRasterClip source(plate.get(), 50, "fade", "transition");
    std::unique_ptr<XMLElement> element(source.getXML());
    XMLElement* transition = element->findChild("transition");
    for (const auto& [name, text] : children)
        transition->addChild(new XMLElement(name, text));
    return element;
}

} // namespace

TEST(TransitionRasterClip, OffersItsTypesInMenuOrder)
{
    std::vector<std::string> types{"stale"};
    TransitionRasterClip::transitionTypes(types);
    EXPECT_EQ(types, (std::vector<std::string>{"fade", "clockwise", "anticlockwise", "TB wipe", "BT wipe", "LR wipe",
                                               "RL wipe", "quarter split"}));
}

TEST(TransitionRasterClip, FreshTransitionHasEveryFrameValidAndCannotBeWritten)
{
    const auto plate = raster(Pix::RGB8_, 0, 119, 0, 89);
    TransitionRasterClip transition(plate.get(), 50, "fade", "transition");
    EXPECT_EQ(transition.typeName(), "TransitionRasterClip");
    EXPECT_TRUE(TransitionRasterClip::isType(&transition));
    int first = -9, last = -9;
    transition.getFrameRange(first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 49);
    for (int frame : {0, 25, 49, -1, 50})
        EXPECT_TRUE(transition.frameValid(frame)) << frame;
    EXPECT_EQ(transition.numClipSources(), 1);
    EXPECT_EQ(transition.getCurrentClipDescription().width, 120);
    EXPECT_FALSE(transition.writeRaster(0, *plate, 0, RasterClip::AttributeMap()));
    EXPECT_EQ(transition.fromClip(), nullptr);
    EXPECT_EQ(transition.toClip(), nullptr);
}

TEST(TransitionRasterClip, ProxySizesOfTheProjectGiveSizesThatNeighboursFollow)
{
    const ProxyScope proxies;
    Cut cut;
    ASSERT_EQ(cut.transition.numClipSources(), 3);
    std::vector<ClipDescription> d{ClipDescription(9, 9, 9, 9, 9, 9)};
    ASSERT_EQ(cut.transition.getClipDescriptions(d), 3);
    EXPECT_EQ(d[1].width, 1024);
    EXPECT_EQ(d[1].height, 778);
    EXPECT_EQ(d[1].attributes, -1);
    EXPECT_EQ(d[1].pixelType, Pix::RGBA8_);
    EXPECT_FLOAT_EQ(d[1].xRatio, -1.0f);
    EXPECT_EQ(d[2].width, 512);

    // Matched by size alone; both neighbours receive the same description.
    const ClipDescription quarter(0, 512, 389, Pix::RGB16_, 1.0f, 1.0f);
    EXPECT_TRUE(cut.transition.setClipSource(quarter));
    EXPECT_EQ(cut.transition.currentSize(), 2u);
    EXPECT_EQ(cut.from.set, std::vector<int>{512});
    EXPECT_EQ(cut.to.set, std::vector<int>{512});
    EXPECT_FALSE(cut.transition.setClipSource(ClipDescription(0, 333, 333, Pix::RGB8_, -1, -1)));
    EXPECT_EQ(cut.transition.currentSize(), 2u);
}

TEST(TransitionRasterClip, PushAndPopRestoreTheSizeAndTheNeighbours)
{
    const ProxyScope proxies;
    Cut cut;
    // An empty history answers false and leaves the neighbours alone.
    EXPECT_FALSE(cut.transition.popClipSource());
    EXPECT_TRUE(cut.from.history.empty());

    const ClipDescription half(0, 1024, 778, Pix::RGB8_, -1, -1);
    ASSERT_TRUE(cut.transition.pushClipSource(half));
    EXPECT_EQ(cut.transition.currentSize(), 1u);
    EXPECT_EQ(cut.from.history.size(), 1u);
    EXPECT_EQ(cut.to.history.size(), 1u);
    ASSERT_TRUE(cut.transition.popClipSource());
    EXPECT_EQ(cut.transition.currentSize(), 0u);
    EXPECT_TRUE(cut.from.history.empty());
    EXPECT_TRUE(cut.to.history.empty());
    EXPECT_FALSE(cut.transition.popClipSource());
}

TEST(TransitionRasterClip, TemplateFollowsTheNearestRealNeighbour)
{
    const auto plate = raster(Pix::RGB8_, 0, 119, 0, 89);
    GreyClip real(0.5f, 1919, 1079);
    TransitionRasterClip other(plate.get(), 5, "fade", "other");
    TransitionRasterClip transition(plate.get(), 5, "fade", "t");
    struct Case
    {
        const char* what;
        std::vector<RasterClip*> track;
        int width;
    } cases[] = {
        {"from clip", {&real, &transition}, 1920},
        {"from is a transition, to is real", {&other, &transition, &real}, 1920},
        {"to clip only", {&transition, &real}, 1920},
        {"no real neighbour", {&other, &transition}, 120},
    };
    for (const Case& c : cases) {
        MultiTrackVirtualRasterClip sequence;
        std::vector<Entry> entries;
        for (size_t i = 0; i < c.track.size(); ++i)
            entries.push_back(entryOf(c.track[i], int(i) * 10, int(i) * 10 + 9));
        ASSERT_TRUE(sequence.setTrackFrameMap(1, entries));
        TransitionRasterClip t(plate.get(), 5, "fade", "t");
        // Each case places its own transition: the entry id is found once.
        for (Entry& e : entries)
            if (e.clip_ == &transition)
                e.clip_ = &t;
        ASSERT_TRUE(sequence.setTrackFrameMap(1, entries));
        t.setSequence(&sequence);
        const Raster* tmpl = t.getRasterTemplate();
        ASSERT_NE(tmpl, nullptr) << c.what;
        EXPECT_EQ(widthOf(*tmpl), c.width) << c.what;
        EXPECT_TRUE(real.history.empty()) << c.what;
    }
}

TEST(TransitionRasterClip, FadeBlendsFramesAroundTheCut)
{
    Cut cut;
    const Raster* tmpl = cut.transition.getRasterTemplate();
    ASSERT_NE(tmpl, nullptr);
    ASSERT_EQ(widthOf(*tmpl), 8);
    for (int frame = 0; frame < 5; ++frame) {
        std::unique_ptr<Raster> out(tmpl->clone(true));
        EXPECT_TRUE(cut.transition.readRaster(frame, *out, 8));
        float r = 0, g = 0, b = 0, a = 0;
        out->getRGBA(3, 2, r, g, b, a);
        const float m = float(frame + 1) / 6.0f;
        EXPECT_NEAR(r, m, 1.0f / 255.0f + 1e-6f) << frame;
        // The byte blend truncates, so full alpha may come out one step low.
        EXPECT_NEAR(a, 1.0f, 1.0f / 255.0f + 1e-6f) << frame;
    }
    // The outgoing clip continues after its entry's last frame, the incoming
    // one leads into its entry's first frame.
    EXPECT_EQ(cut.from.frames, (std::vector<int>{10, 11, 12, 13, 14}));
    EXPECT_EQ(cut.to.frames, (std::vector<int>{15, 16, 17, 18, 19}));
    EXPECT_TRUE(cut.from.history.empty());
    EXPECT_TRUE(cut.to.history.empty());
}

TEST(TransitionRasterClip, MissingNeighboursGiveErrorPictures)
{
    const auto plate = raster(Pix::RGBA8_, 0, 7, 0, 3);
    GreyClip real(0.5f, 7, 3);
    struct Case
    {
        const char* what;
        bool inSequence;
        bool realBefore;
    } cases[] = {{"no sequence", false, false}, {"nothing before", true, false}, {"nothing after", true, true}};
    for (const Case& c : cases) {
        TransitionRasterClip t(plate.get(), 5, "fade", "t");
        MultiTrackVirtualRasterClip sequence;
        if (c.inSequence) {
            if (c.realBefore)
                sequence.setTrackFrameMap(2, {entryOf(&real, 0, 9), entryOf(&t, 10, 14)});
            else
                sequence.setTrackFrameMap(2, {entryOf(&t, 0, 4), entryOf(&real, 5, 20)});
            t.setSequence(&sequence);
        }
        std::unique_ptr<Raster> out(t.getRasterTemplate()->clone(true));
        out->fill(0.25f, 0.25f, 0.25f, 1.0f);
        EXPECT_TRUE(t.readRaster(0, *out, 0)) << c.what;
        // Something other than the blend of real frames was drawn.
        float r = 0, g = 0, b = 0, a = 0;
        bool changed = false;
        for (int y = 0; y <= 3; ++y)
            for (int x = 0; x <= 7; ++x) {
                out->getRGBA(x, y, r, g, b, a);
                changed = changed || std::fabs(r - 0.25f) > 0.01f || std::fabs(g - 0.25f) > 0.01f;
            }
        EXPECT_TRUE(changed) << c.what;
    }
}

TEST(TransitionRasterClip, CopyKeepsPlaceAndTypeButNotTheOfflineRender)
{
    Cut cut;
    const std::string project = projectFolder("copy");
    FileTestFolder::writeFile(project + "/a.mov", "x");
    auto element = elementWith({{"offlinefile1", "project:/a.mov"}});
    TransitionRasterClip loaded;
    ASSERT_TRUE(loaded.buildFromXML(*element));
    EXPECT_EQ(loaded.offlineFile1(), "project:/a.mov");

    cut.transition.setType("LR wipe");
    ASSERT_NE(cut.transition.fromClip(), nullptr);
    std::unique_ptr<TransitionRasterClip> copy(cut.transition.clone());
    EXPECT_EQ(copy->sequence(), &cut.sequence);
    EXPECT_EQ(copy->entryId(), cut.transition.entryId());
    EXPECT_EQ(copy->type(), "LR wipe");
    EXPECT_EQ(copy->getId(), cut.transition.getId());
    std::unique_ptr<TransitionRasterClip> loadedCopy(loaded.clone());
    EXPECT_TRUE(loadedCopy->offlineFile1().empty());
    loadedCopy.reset();
    // Deleting the copy leaves the original's file alone.
    EXPECT_TRUE(std::filesystem::exists(project + "/a.mov"));
}

TEST(TransitionRasterClip, WritesItsTypeAndReadsItBack)
{
    const auto plate = raster(Pix::RGB8_, 0, 119, 0, 89);
    TransitionRasterClip transition(plate.get(), 50, "clock & <sweep>", "Überblendung");
    std::unique_ptr<XMLElement> element(transition.getXML());
    EXPECT_EQ(element->getAttribute("type"), "TransitionRasterClip");
    const std::string path = IndependentXmlReader::writeTemporary(*element, "transition.xml");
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
    EXPECT_EQ(read.out, "TransitionRasterClip transition [('type', 'clock & <sweep>')]\n");
    std::remove(path.c_str());

    std::unique_ptr<RasterClip> made(ClipFactory::createFromXML(element.get()));
    ASSERT_TRUE(TransitionRasterClip::isType(made.get()));
    auto& back = static_cast<TransitionRasterClip&>(*made);
    EXPECT_EQ(back.type(), "clock & <sweep>");
    EXPECT_EQ(back.name(), "Überblendung");
    EXPECT_EQ(back.getId(), transition.getId());
    int first = -9, last = -9;
    back.getFrameRange(first, last);
    EXPECT_EQ(last, 49);
    ASSERT_EQ(back.numClipSources(), 1);
    EXPECT_EQ(widthOf(*back.getRasterTemplate()), 120);

    // Without the "transition" child the type stays as it was.
    XMLElement bare(*element);
    XMLElement* transitionChild = bare.findChild("transition");
    ASSERT_TRUE(bare.removeChild(transitionChild));
    delete transitionChild;
    TransitionRasterClip kept(plate.get(), 5, "RL wipe", "kept");
    kept.buildFromXML(bare);
    EXPECT_EQ(kept.type(), "RL wipe");
}

TEST(TransitionRasterClip, OneOfflineFileIsStoredButAttachesNothing)
{
    const std::string project = projectFolder("one-file");
    FileTestFolder::writeFile(project + "/render1.mov", "x");
    auto element = elementWith({{"offlinefile1", "project:/render1.mov"}});
    {
        TransitionRasterClip t;
        t.buildFromXML(*element);
        EXPECT_EQ(t.offlineFile1(), "project:/render1.mov");
        EXPECT_FALSE(t.hasOfflineRender());
        std::unique_ptr<XMLElement> written(t.getXML());
        EXPECT_EQ(written->findChild("transition")->getNumChildren(), 1);
    }
    // Destroying it deletes the one named file.
    EXPECT_FALSE(std::filesystem::exists(project + "/render1.mov"));
}

TEST(TransitionRasterClip, RenderThatDoesNotOpenKeepsItsFilesAndPaths)
{
    const std::string project = projectFolder("unopened");
    // Two files that are no movies, and a path on a volume that is not
    // mounted.
    FileTestFolder::writeFile(project + "/r1.mov", "not a movie");
    FileTestFolder::writeFile(project + "/r2.mov", "not a movie");
    struct Case
    {
        const char* what;
        std::string file1;
        std::string file2;
    } cases[] = {
        {"broken movie", "project:/r1.mov", "project:/r2.mov"},
        {"missing mount", "/nonexistent-volume/render/r1.mov", "project:/r2.mov"},
    };
    for (const Case& c : cases) {
        auto element = elementWith({{"offlinefile1", c.file1}, {"offlinefile2", c.file2}});
        TransitionRasterClip::setDeleteOfflineRenders(false);
        {
            TransitionRasterClip t;
            t.buildFromXML(*element);
            EXPECT_FALSE(t.hasOfflineRender()) << c.what;
            EXPECT_EQ(t.offlineFile1(), c.file1) << c.what;
            EXPECT_EQ(t.offlineFile2(), c.file2) << c.what;
            EXPECT_TRUE(std::filesystem::exists(project + "/r2.mov")) << c.what;
            // The paths are saved again for a load that finds the volume.
            std::unique_ptr<XMLElement> written(t.getXML());
            const XMLElement* transition = written->findChild("transition");
            ASSERT_EQ(transition->getNumChildren(), 3) << c.what;
            EXPECT_EQ(transition->getChild(1)->getName(), "offlinefile1");
            EXPECT_EQ(transition->getChild(1)->getValue(), c.file1);
            EXPECT_EQ(transition->getChild(2)->getName(), "offlinefile2");
        }
        TransitionRasterClip::setDeleteOfflineRenders(true);
        // Closing the project keeps them.
        EXPECT_TRUE(std::filesystem::exists(project + "/r2.mov")) << c.what;
    }
}

TEST(TransitionRasterClip, ClearingDeletesOnlyFilesInsideTheProject)
{
    const std::string project = projectFolder("clear");
    const std::string outside = folder->freshFolder("outside");
    FileTestFolder::writeFile(project + "/in.mov", "x");
    FileTestFolder::writeFile(outside + "/out.mov", "x");
    struct Case
    {
        std::string stored;
        std::string onDisk;
        bool deleted;
    } cases[] = {
        {"project:/in.mov", project + "/in.mov", true},
        {outside + "/out.mov", outside + "/out.mov", false},
        {"project:/../outside/out.mov", outside + "/out.mov", false},
    };
    for (const Case& c : cases) {
        auto element = elementWith({{"offlinefile1", c.stored}});
        TransitionRasterClip t;
        t.buildFromXML(*element);
        t.clearOfflineRender();
        EXPECT_TRUE(t.offlineFile1().empty()) << c.stored;
        EXPECT_EQ(!std::filesystem::exists(c.onDisk), c.deleted) << c.stored;
    }
}

TEST(TransitionRasterClip, OfflineRenderServesFullSizeAndGoesWithTheTransition)
{
    const ProxyScope proxies;
    std::map<std::string, CorvatMovieFile::TestMovie> movies;
    CorvatMovieFile::setTestMovies(&movies);
    const std::string project = projectFolder("offline");
    const Extents window(0, 7, 0, 3);
    CorvatMovieFile::TestMovie& movie = movies[project + "/r1.kvmv"];
    movie.first = 0;
    movie.last = 4;
    movie.pixelType = Pix::RGBA8_;
    movie.extents = window;
    movie.frames[2] = std::vector<uint8_t>(Raster::dataSize(Pix::RGBA8_, window, false), 200);
    struct Case
    {
        const char* what;
        bool closingProject;
        bool kept;
    } cases[] = {{"deleted transition", false, false}, {"closing project", true, true}};
    for (const Case& c : cases) {
        FileTestFolder::writeFile(project + "/r1.kvmv", "x");
        FileTestFolder::writeFile(project + "/r2.kvmv", "x");
        auto element = elementWith({{"offlinefile1", "project:/r1.kvmv"}, {"offlinefile2", "project:/r2.kvmv"}});
        {
            Cut cut;
            cut.transition.buildFromXML(*element);
            ASSERT_TRUE(cut.transition.hasOfflineRender()) << c.what;
            std::unique_ptr<XMLElement> written(cut.transition.getXML());
            const XMLElement* transition = written->findChild("transition");
            ASSERT_EQ(transition->getNumChildren(), 3);
            EXPECT_EQ(transition->getChild(2)->getValue(), "project:/r2.kvmv");

            // Full size reads the render; a proxy size renders live.
            const Raster* tmpl = cut.transition.getRasterTemplate();
            ASSERT_EQ(widthOf(*tmpl), 8);
            std::unique_ptr<Raster> out(tmpl->clone(true));
            EXPECT_TRUE(cut.transition.readRaster(2, *out, 0));
            EXPECT_EQ(out->data()[0], 200);
            EXPECT_TRUE(cut.from.frames.empty());
            ASSERT_TRUE(cut.transition.setClipSource(ClipDescription(0, 512, 389, Pix::RGB8_, -1, -1)));
            std::unique_ptr<Raster> proxy(cut.transition.getRasterTemplate()->clone(true));
            EXPECT_TRUE(cut.transition.readRaster(2, *proxy, 0));
            EXPECT_EQ(cut.from.frames.size(), 1u);
            TransitionRasterClip::setDeleteOfflineRenders(!c.closingProject);
        }
        TransitionRasterClip::setDeleteOfflineRenders(true);
        EXPECT_EQ(std::filesystem::exists(project + "/r1.kvmv"), c.kept) << c.what;
        EXPECT_EQ(std::filesystem::exists(project + "/r2.kvmv"), c.kept) << c.what;
    }
    CorvatMovieFile::setTestMovies(nullptr);
}

TEST(TransitionRasterClip, FactoryMadeTransitionWithoutTemplateAnswersSafely)
{
    std::unique_ptr<RasterClip> made(TransitionRasterClip::makeForFactory());
    ASSERT_TRUE(TransitionRasterClip::isType(made.get()));
    EXPECT_EQ(made->numClipSources(), 0);
    EXPECT_FALSE(made->popClipSource());
    EXPECT_FALSE(made->setClipSource(ClipDescription(0, 8, 4, Pix::RGBA8_, -1, -1)));
    EXPECT_EQ(made->getRasterTemplate(), nullptr);
    const auto out = raster(Pix::RGBA8_, 0, 7, 0, 3, true);
    out->fill(0.25f, 0.25f, 0.25f, 1.0f);
    EXPECT_TRUE(made->readRaster(0, *out, 0));
    float r = 0, g = 0, b = 0, a = 0;
    bool changed = false;
    for (int y = 0; y <= 3; ++y)
        for (int x = 0; x <= 7; ++x) {
            out->getRGBA(x, y, r, g, b, a);
            changed = changed || std::fabs(r - 0.25f) > 0.01f || std::fabs(g - 0.25f) > 0.01f;
        }
    EXPECT_TRUE(changed);
}
