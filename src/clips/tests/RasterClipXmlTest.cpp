#include "clips/ClipFactory.h"
#include "clips/EffectTree.h"
#include "clips/MultiTrackVirtualRasterClip.h"
#include "clips/RasterClip.h"
#include "colour/ColourLUT.h"
#include "colour/CineonLUT.h"
#include "metadata/MetaData.h"
#include "metadata/MetaDataClipFactory.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"
#include "utils/PixelAspect.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include "IndependentXmlReader.h"
#include "StackLayer.h"
#include "testsupport/GermanLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<XMLElement> xmlOf(const RasterClip& clip)
{
    return std::unique_ptr<XMLElement>(clip.getXML());
}

std::string text(const XMLElement& element, const char* name)
{
    const XMLElement* c = element.findChild(name, 0);
    return c ? c->getValue() : std::string("<missing>");
}

std::vector<std::string> childNames(const XMLElement& element)
{
    std::vector<std::string> names;
    for (int i = 0; i < element.getNumChildren(); ++i)
        names.push_back(element.getChild(i)->getName());
    return names;
}

// Reads an element into a plain clip, the way every kind's reader starts.
std::unique_ptr<RasterClip> readBack(const XMLElement& element)
{
    auto clip = std::make_unique<RasterClip>();
    clip->buildFromXML(element);
    return clip;
}

std::unique_ptr<Raster> frame(int32_t type, int x0, int x1, int y0, int y1)
{
    return std::unique_ptr<Raster>(createRaster("plate", type, x0, x1, y0, y1, false));
}

// A clip whose every persisted field differs from its default.
std::unique_ptr<RasterClip> busyClip()
{
    auto raster = frame(Pix::RGB16_, 0, 1919, 0, 1079);
    raster->setPixelAspect(2.0f);
    auto clip = std::make_unique<RasterClip>(raster.get(), "busy", 7);
    clip->setFrameRange(10, 20);
    clip->setClearColour(0.25, 0.5, 1.5);
    clip->setMasterLabel(UniqueId::createRandom(), 0.5f, 2.5f);
    clip->setSourceMaterial("/footage/shot/plate.####.dpx");
    clip->setSourceAttributes({{"camera", "A"}, {"filename", "/footage/shot/plate.0001.dpx"}, {"empty", ""}});
    RasterClip::ImportExportInfo info;
    info.importStartDate = "Mon Jan 05 10:00:00 2026";
    info.importFinishDate = "Mon Jan 05 10:05:00 2026";
    info.importStatus = 2;
    info.exportStartDate = "start";
    info.exportFinishDate = "finish";
    info.exportStatus = -3;
    clip->setImportExportInfo(info);
    RasterClip::MediaAdminHistory history;
    history.frameRates = {24.0f, 29.97f};
    history.pixelAspects = {1.0f, 2.0f};
    history.colourSpaces = {3};
    history.deinterlaceModes = {1, 2};
    history.defectMaps = {-1};
    history.cameraPresets = {Camera::Preset("Wide", 16.0 / 9.0, 18.672, 1.0, 16.0, 9.0)};
    clip->setMediaAdminHistory(history);
    RasterClip::PreProcInfo preProc;
    preProc.addRender("grain", "/renders/grain.####.exr");
    preProc.addRender("dust", "/renders/dust.####.exr");
    preProc.origFilename = "/footage/original.####.dpx";
    clip->setPreProcInfo(preProc);
    clip->setCutFrom(UniqueId::createRandom());
    clip->addAutomation("Nightly");
    clip->addAutomation("Proxy");
    clip->addUserAttribute(4);
    clip->addUserAttribute(1);
    clip->setUndeleteInfo({"scene 3", UniqueId::createRandom()});
    CineonLUT lut;
    clip->setColourLUT(&lut);
    return clip;
}

class RasterClipXmlTest : public ::testing::Test
{
protected:
    void SetUp() override { StackLayer::registerKinds(); }
};

TEST_F(RasterClipXmlTest, EveryFieldSurvivesARoundTrip)
{
    auto clip = busyClip();
    StackLayer global("global", true);
    clip->setClipData(global);
    StackLayer a("a");
    StackLayer b("b");
    clip->setMetaData(a);
    clip->setMetaData(b);
    // The current layer lies in a stack that is not current.
    const UniqueId firstStack = clip->getEffectTree()->currentStackId();
    clip->getEffectTree()->addStack();
    clip->setCurrentMetaDataLayerId(a.getId());

    auto element = xmlOf(*clip);
    auto back = readBack(*element);

    EXPECT_EQ(back->getId(), clip->getId());
    EXPECT_EQ(back->name(), "busy");
    double r = 0;
    double g = 0;
    double bl = 0;
    back->getClearColour(r, g, bl);
    EXPECT_EQ(r, 0.25);
    EXPECT_EQ(g, 0.5);
    EXPECT_EQ(bl, 1.5);
    EXPECT_EQ(back->getAttributes(), 7);
    UniqueId master;
    UniqueId expectedMaster;
    float xr = 0;
    float yr = 0;
    float exr = 0;
    float eyr = 0;
    back->getMasterLabel(master, xr, yr);
    clip->getMasterLabel(expectedMaster, exr, eyr);
    EXPECT_EQ(master, expectedMaster);
    EXPECT_EQ(xr, 0.5f);
    EXPECT_EQ(yr, 2.5f);
    EXPECT_EQ(back->getSourceMaterial(), "/footage/shot/plate.####.dpx");
    const RasterClip::AttributeMap attributes = back->getSourceAttributes(0);
    EXPECT_EQ(attributes, (RasterClip::AttributeMap{{"camera", "A"}, {"filename", "/footage/shot/plate.0001.dpx"}}));

    const auto info = back->getImportExportInfo();
    EXPECT_EQ(info.importStartDate, "Mon Jan 05 10:00:00 2026");
    EXPECT_EQ(info.importFinishDate, "Mon Jan 05 10:05:00 2026");
    EXPECT_EQ(info.importStatus, 2);
    EXPECT_EQ(info.exportStartDate, "start");
    EXPECT_EQ(info.exportFinishDate, "finish");
    EXPECT_EQ(info.exportStatus, -3);

    const auto history = back->getMediaAdminHistory();
    EXPECT_EQ(history.frameRates, (std::vector<float>{24.0f, 29.97f}));
    EXPECT_EQ(history.pixelAspects, (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(history.colourSpaces, (std::vector<int32_t>{3}));
    EXPECT_EQ(history.deinterlaceModes, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(history.defectMaps, (std::vector<int32_t>{-1}));
    ASSERT_EQ(history.cameraPresets.size(), 1u);
    EXPECT_EQ(history.cameraPresets[0], Camera::Preset("Wide", 16.0 / 9.0, 18.672, 1.0, 16.0, 9.0));

    const auto preProc = back->getPreProcInfo();
    EXPECT_EQ(preProc.renders, clip->getPreProcInfo().renders);
    EXPECT_EQ(preProc.origFilename, "/footage/original.####.dpx");
    EXPECT_EQ(back->getCutFrom(), clip->getCutFrom());
    EXPECT_EQ(back->getAutomations(), (std::vector<std::string>{"Nightly", "Proxy"}));
    EXPECT_EQ(back->ownUserAttributes(), (std::vector<int32_t>{4, 1}));
    EXPECT_EQ(back->getUndeleteInfo().scene, "scene 3");
    EXPECT_EQ(back->getUndeleteInfo().exportList, clip->getUndeleteInfo().exportList);

    ASSERT_TRUE(back->getRasterTemplate());
    const Raster& t = *back->getRasterTemplate();
    EXPECT_EQ(t.name(), "plate");
    EXPECT_EQ(t.pixelType(), Pix::RGB16_);
    EXPECT_EQ(t.pixelAspect(), 2.0f);
    EXPECT_EQ(t.extents(), Extents(0, 1919, 0, 1079));
    EXPECT_FALSE(t.hasMemory());

    ASSERT_TRUE(back->getColourLUT());
    EXPECT_EQ(back->getColourLUT()->type(), clip->getColourLUT()->type());

    ASSERT_EQ(back->countClipData(), 1);
    EXPECT_EQ(back->getClipData(0)->getId(), global.getId());

    // Stacks, their order, the layers' order and ids, the current stack and
    // the current layer.
    const EffectTree* tree = back->getEffectTree();
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->countStacks(), 2);
    EXPECT_EQ(tree->stackId(0), firstStack);
    EXPECT_EQ(tree->currentStackId(), clip->getEffectTree()->currentStackId());
    std::vector<UniqueId> ids;
    tree->stackMetaDataIds(firstStack, ids);
    EXPECT_EQ(ids, (std::vector<UniqueId>{a.getId(), b.getId()}));
    EXPECT_EQ(back->currentMetaDataLayerId(), a.getId());
}

TEST_F(RasterClipXmlTest, IndependentReadersSeeTheChildrenInWritingOrder)
{
    auto clip = busyClip();
    StackLayer global("global", true);
    clip->setClipData(global);
    StackLayer a("a");
    clip->setMetaData(a);
    auto element = xmlOf(*clip);

    const std::string path = IndependentXmlReader::writeTemporary(*element, "clip-order.xml");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(IndependentXmlReader::xmllintErrors(path), "");
    const std::string outline = IndependentXmlReader::etreeOutline(path, 1);
    std::remove(path.c_str());

    const std::string expected = "clip\n"
                                 "  name=busy\n"
                                 "  uniqueId=" + clip->getIdString() + "\n"
                                 "  startFrame=10\n"
                                 "  endFrame=20\n"
                                 "  inMediaHandle=-1\n"
                                 "  outMediaHandle=-1\n"
                                 "  mediaHandlesActive=false\n"
                                 "  startMode=" + std::string(Clip::modeWord(clip->startMode())) + "\n"
                                 "  endMode=" + std::string(Clip::modeWord(clip->endMode())) + "\n"
                                 "  frameRate=" + text(*element, "frameRate") + "\n"
                                 "  dropFrame=" + text(*element, "dropFrame") + "\n"
                                 "  clearRed=0.25\n"
                                 "  clearGreen=0.5\n"
                                 "  clearBlue=1.5\n"
                                 "  attributes=7\n"
                                 "  masterLabel=" + text(*element, "masterLabel") + "\n"
                                 "  xRatio=0.5\n"
                                 "  yRatio=2.5\n"
                                 "  sourceMaterial=/footage/shot/plate.####.dpx\n"
                                 "  sourceAttributes\n"
                                 "  importExportInfo\n"
                                 "  mediaAdminHistory\n"
                                 "  preProcInfo\n"
                                 "  cutFrom=" + clip->getCutFrom().toString() + "\n"
                                 "  automations\n"
                                 "  userAttribute\n"
                                 "  undeleteInfo\n"
                                 "  defaultRaster\n"
                                 "  lut\n"
                                 "  clipData\n"
                                 "  effectTree\n"
                                 "  currentLayerId=" + a.getId().toString() + "\n";
    EXPECT_EQ(outline, expected);
}

TEST_F(RasterClipXmlTest, NestedRecordsHaveTheirChildrenAndTexts)
{
    auto clip = busyClip();
    auto element = xmlOf(*clip);
    const std::string path = IndependentXmlReader::writeTemporary(*element, "clip-records.xml");
    ASSERT_FALSE(path.empty());
    const std::string outline = IndependentXmlReader::etreeOutline(path);
    std::remove(path.c_str());

    // Each nested record as Python prints it; empty sourceAttributes values
    // are left out and the keys come in order.
    const std::vector<std::string> blocks = {
        "  sourceAttributes\n    camera=A\n    filename=/footage/shot/plate.0001.dpx\n  importExportInfo\n",
        "  importExportInfo\n    importStartDate=Mon Jan 05 10:00:00 2026\n"
        "    importFinishDate=Mon Jan 05 10:05:00 2026\n    importStatus=2\n    exportStartDate=start\n"
        "    exportFinishDate=finish\n    exportStatus=-3\n",
        "  mediaAdminHistory\n    lists\n      frameRate\n        value=24\n        value=29.97\n"
        "      pixelAspect\n        value=1\n        value=2\n      colourSpace\n        value=3\n"
        "      deinterlace\n        value=1\n        value=2\n      defectMap\n        value=-1\n"
        "      cameraPresets\n        cameraPreset\n          name=Wide\n",
        "  preProcInfo\n    renders\n      render\n        name=grain\n        filename=/renders/grain.####.exr\n"
        "      render\n        name=dust\n        filename=/renders/dust.####.exr\n"
        "      origFilename=/footage/original.####.dpx\n",
        "  automations\n    automation=Nightly\n    automation=Proxy\n  userAttribute\n    index=4\n    index=1\n",
        "  undeleteInfo\n    info\n      scene=scene 3\n      exportList=" +
            clip->getUndeleteInfo().exportList.toString() + "\n",
        "  defaultRaster\n    name=plate\n    pixelType=RGB16\n    pixelAspect=2\n    xmin=0\n    xmax=1919\n"
        "    ymin=0\n    ymax=1079\n",
        "  clipData\n",
    };
    for (const std::string& block : blocks)
        EXPECT_NE(outline.find(block), std::string::npos) << block << "\n---- in ----\n" << outline;
    // No layer current, no tree: neither is written.
    EXPECT_EQ(outline.find("currentLayerId"), std::string::npos);
    EXPECT_EQ(outline.find("effectTree"), std::string::npos);
}

TEST_F(RasterClipXmlTest, OptionalChildrenAreLeftOutAndReadBackAsDefaults)
{
    RasterClip clip(nullptr, "bare");
    clip.setSourceAttributes({{"a", ""}, {"b", ""}});
    auto element = xmlOf(clip);
    const std::vector<std::string> names = childNames(*element);
    for (const char* absent : {"masterLabel", "sourceMaterial", "sourceAttributes", "defaultRaster", "lut",
                               "effectTree", "currentLayerId"})
        EXPECT_EQ(std::count(names.begin(), names.end(), absent), 0) << absent;
    // Written even when empty.
    for (const char* present : {"importExportInfo", "mediaAdminHistory", "preProcInfo", "cutFrom", "automations",
                                "userAttribute", "undeleteInfo", "clipData"})
        EXPECT_EQ(std::count(names.begin(), names.end(), present), 1) << present;

    auto back = readBack(*element);
    EXPECT_TRUE(back->getSourceAttributes(0).empty());
    EXPECT_FALSE(back->hasRasterTemplate());
    EXPECT_EQ(back->getColourLUT(), nullptr);
    EXPECT_EQ(back->getEffectTree(), nullptr);
    EXPECT_EQ(back->currentMetaDataLayerId(), back->getId());
}

TEST_F(RasterClipXmlTest, MissingChildrenFallBackAsTheReaderPromises)
{
    // Fields that a missing child empties, and the one that becomes the
    // clip's own id.
    auto clip = busyClip();
    auto element = xmlOf(*clip);
    for (const char* name : {"cutFrom", "sourceMaterial", "sourceAttributes", "importExportInfo", "mediaAdminHistory",
                             "preProcInfo", "automations", "userAttribute", "undeleteInfo", "lut"}) {
        XMLElement* c = element->findChild(name, 0);
        ASSERT_TRUE(c) << name;
        element->removeChild(c);
        delete c;
    }
    auto back = busyClip();
    back->buildFromXML(*element);
    EXPECT_EQ(back->getCutFrom(), clip->getId());
    EXPECT_EQ(back->getSourceMaterial(), "");
    EXPECT_TRUE(back->getSourceAttributes(0).empty());
    EXPECT_EQ(back->getImportExportInfo().importStatus, 0);
    EXPECT_EQ(back->getImportExportInfo().importStartDate, "");
    EXPECT_TRUE(back->getMediaAdminHistory().frameRates.empty());
    EXPECT_TRUE(back->getMediaAdminHistory().cameraPresets.empty());
    EXPECT_TRUE(back->getPreProcInfo().renders.empty());
    EXPECT_TRUE(back->getAutomations().empty());
    EXPECT_TRUE(back->ownUserAttributes().empty());
    EXPECT_EQ(back->getUndeleteInfo().scene, "");
    EXPECT_TRUE(back->getUndeleteInfo().exportList.isNil());
    EXPECT_EQ(back->getColourLUT(), nullptr);
    // Values whose children are missing stay as they were.
    XMLElement* ratio = element->findChild("xRatio", 0);
    element->removeChild(ratio);
    delete ratio;
    RasterClip other;
    other.setMasterLabel(UniqueId(), 1.0f, 3.0f);
    other.buildFromXML(*element);
    UniqueId master;
    float xr = 0;
    float yr = 0;
    other.getMasterLabel(master, xr, yr);
    EXPECT_EQ(xr, 1.0f);
    EXPECT_EQ(yr, 2.5f);
}

TEST_F(RasterClipXmlTest, DefaultRasterGivesATemplateOnlyForAnImageWindowOfAKnownType)
{
    struct Case
    {
        const char* what;
        const char* pixelType; // null: child missing
        int x0, x1, y0, y1;
        bool template_;
        bool warned;
    };
    const Case cases[] = {
        {"HD RGB16", "RGB16", 0, 1919, 0, 1079, true, false},
        {"offset window", "RGBA8", -10, 9, 100, 119, true, false},
        {"one pixel", "AF", 5, 5, 5, 5, true, false},
        {"no pixel type", nullptr, 0, 1919, 0, 1079, false, false},
        {"unknown pixel type", "RGB12", 0, 1919, 0, 1079, false, false},
        {"group pixel type", "ANY", 0, 1919, 0, 1079, false, false},
        {"inverted x", "RGB8", 100, 0, 0, 99, false, true},
        {"inverted y", "RGB8", 0, 99, 99, 0, false, true},
        {"side too long", "RGB8", 0, 2000000, 0, 0, false, true},
        {"absurd pixel count", "RGBAF", 0, 999999, 0, 999999, false, true},
        {"extreme ints", "RGB8", -2147483647 - 1, 2147483647, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        XMLElement element("clip");
        element.setAttribute("type", "RasterClip");
        auto* raster = new XMLElement("defaultRaster");
        raster->addChild(new XMLElement("name", "r"));
        if (c.pixelType)
            raster->addChild(new XMLElement("pixelType", c.pixelType));
        raster->addChild(new XMLElement("pixelAspect", "1"));
        raster->addChild(new XMLElement("xmin", std::to_string(c.x0)));
        raster->addChild(new XMLElement("xmax", std::to_string(c.x1)));
        raster->addChild(new XMLElement("ymin", std::to_string(c.y0)));
        raster->addChild(new XMLElement("ymax", std::to_string(c.y1)));
        element.addChild(raster);

        // A template held before is replaced, or dropped.
        auto old = frame(Pix::RGB8_, 0, 9, 0, 9);
        RasterClip clip(old.get());
        ::testing::internal::CaptureStderr();
        clip.buildFromXML(element);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(clip.hasRasterTemplate(), c.template_) << c.what;
        EXPECT_EQ(err.find("Warning: defaultRaster") != std::string::npos, c.warned) << c.what << ": " << err;
        if (c.template_) {
            EXPECT_EQ(clip.getRasterTemplate()->extents(), Extents(c.x0, c.x1, c.y0, c.y1)) << c.what;
            EXPECT_EQ(clip.pixelType(), Pix::typeFromName(c.pixelType)) << c.what;
            EXPECT_FALSE(clip.getRasterTemplate()->hasMemory()) << c.what;
            // The scaled read allocates a frame of the template: with a
            // sane window it can.
            std::unique_ptr<Raster> copy(clip.rasterTemplate(0));
            ASSERT_TRUE(copy) << c.what;
        } else {
            EXPECT_EQ(clip.rasterTemplate(0), nullptr) << c.what;
            auto target = frame(Pix::RGB8_, 0, 9, 0, 9);
            EXPECT_FALSE(clip.readScaledRaster(0, *target, true)) << c.what;
        }
    }
}

TEST_F(RasterClipXmlTest, DefaultRasterPixelAspectFallsBackAndRegistersNewRatios)
{
    struct Case
    {
        const char* text;
        float aspect;
    };
    const Case cases[] = {{"1.3", 1.3f}, {"2", 2.0f}, {"wide", 1.0f}, {"", 1.0f}, {"-2", 1.0f}, {"nan", 1.0f},
                          {"0", 1.0f}};
    for (const Case& c : cases) {
        XMLElement element("clip");
        auto* raster = new XMLElement("defaultRaster");
        raster->addChild(new XMLElement("pixelType", "RGB8"));
        raster->addChild(new XMLElement("pixelAspect", c.text));
        raster->addChild(new XMLElement("xmax", "9"));
        raster->addChild(new XMLElement("ymax", "9"));
        element.addChild(raster);
        RasterClip clip;
        ::testing::internal::CaptureStderr();
        clip.buildFromXML(element);
        ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(clip.hasRasterTemplate()) << c.text;
        EXPECT_EQ(clip.getPixelAspect(), c.aspect) << c.text;
        EXPECT_TRUE(PixelAspect::instance().hasRatio(c.aspect)) << c.text;
    }
    // The 10 x 10 window from missing xmin and ymin (0).
    XMLElement element("clip");
    auto* raster = new XMLElement("defaultRaster");
    raster->addChild(new XMLElement("pixelType", "RGB8"));
    raster->addChild(new XMLElement("xmax", "9"));
    raster->addChild(new XMLElement("ymax", "9"));
    element.addChild(raster);
    RasterClip clip;
    clip.buildFromXML(element);
    ASSERT_TRUE(clip.hasRasterTemplate());
    EXPECT_EQ(clip.getRasterTemplate()->extents(), Extents(0, 9, 0, 9));
}

TEST_F(RasterClipXmlTest, CurrentLayerIsRepairedWithAWarning)
{
    RasterClip withTree(nullptr, "tree");
    StackLayer a("a");
    withTree.setMetaData(a);
    RasterClip withoutTree(nullptr, "bare");
    const UniqueId stranger = UniqueId::createRandom();

    struct Case
    {
        const char* what;
        const RasterClip* clip;
        std::string layerText; // empty: no child
        UniqueId expected;     // nil: the clip itself
        std::string warning;   // empty: none
    };
    const Case cases[] = {
        {"no child", &withTree, "", UniqueId(), ""},
        {"stack layer", &withTree, a.getId().toString(), a.getId(), ""},
        {"nil id", &withTree, UniqueId().toString(), UniqueId(),
         "Warning: NULL layerid on clip " + withTree.getIdString() + " - fixing\n"},
        {"no tree", &withoutTree, stranger.toString(), UniqueId(),
         "Warning: layerid " + stranger.toString() + " on clip " + withoutTree.getIdString() +
             " with no effect tree - fixing\n"},
        {"not in tree", &withTree, stranger.toString(), UniqueId(),
         "Warning: layerid " + stranger.toString() + " on clip " + withTree.getIdString() +
             " not present in effect tree - fixing\n"},
    };
    for (const Case& c : cases) {
        auto element = xmlOf(*c.clip);
        if (XMLElement* old = element->findChild("currentLayerId", 0)) {
            element->removeChild(old);
            delete old;
        }
        if (!c.layerText.empty())
            element->addChild(new XMLElement("currentLayerId", c.layerText));
        ::testing::internal::CaptureStderr();
        auto back = readBack(*element);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warning) << c.what;
        EXPECT_EQ(back->currentMetaDataLayerId(), c.expected.isNil() ? back->getId() : c.expected) << c.what;
    }
}

TEST_F(RasterClipXmlTest, OlderLayoutTakesStackLayersIntoATreeAndGlobalOnesIntoClipData)
{
    StackLayer a("a");
    StackLayer b("b");
    StackLayer g("g", true);
    StackLayer global("kept", true);
    RasterClip source(nullptr, "old");
    source.setClipData(global);
    auto element = xmlOf(source);
    // The older layout: layers as direct children, no "effectTree".
    for (const MetaData* layer : {static_cast<const MetaData*>(&a), static_cast<const MetaData*>(&g),
                                  static_cast<const MetaData*>(&b)})
        element->addChild(layer->getXML());

    auto back = readBack(*element);
    ASSERT_TRUE(back->getEffectTree());
    EXPECT_EQ(back->countMetaData(), 2);
    EXPECT_EQ(back->getMetaData(0)->getId(), a.getId());
    EXPECT_EQ(back->getMetaData(1)->getId(), b.getId());
    EXPECT_EQ(back->getEffectTree()->stackName(back->getEffectTree()->currentStackId()), "Stack 1");
    // The "clipData" layer first, then the older layout's global one.
    ASSERT_EQ(back->countClipData(), 2);
    EXPECT_EQ(back->getClipData(0)->getId(), global.getId());
    EXPECT_EQ(back->getClipData(1)->getId(), g.getId());
    EXPECT_EQ(back->currentMetaDataLayerId(), back->getId());

    // Without any stack layer no tree is made.
    auto onlyGlobal = xmlOf(source);
    onlyGlobal->addChild(g.getXML());
    auto plain = readBack(*onlyGlobal);
    EXPECT_EQ(plain->getEffectTree(), nullptr);
}

TEST_F(RasterClipXmlTest, ClipDataKeepsAStackLayerWithAReportAndSkipsWhatNoKindBuilds)
{
    XMLElement element("clip");
    auto* clipData = new XMLElement("clipData");
    StackLayer stacked("s");
    StackLayer global("g", true);
    clipData->addChild(stacked.getXML());
    auto* unknown = new XMLElement("meta");
    unknown->setAttribute("type", "NoSuchKind");
    clipData->addChild(unknown);
    clipData->addChild(new XMLElement("notMeta"));
    clipData->addChild(global.getXML());
    element.addChild(clipData);

    AssertionCapture capture;
    RasterClip clip;
    clip.buildFromXML(element);
    ASSERT_EQ(clip.countClipData(), 2);
    EXPECT_EQ(clip.getClipData(0)->getId(), stacked.getId());
    EXPECT_EQ(clip.getClipData(1)->getId(), global.getId());
    EXPECT_NE(capture.text().find("metadata->typeGlobal()"), std::string::npos);
}

TEST_F(RasterClipXmlTest, NumbersAreWrittenAndReadWithAPointUnderAGermanLocale)
{
    GermanLocale german;
    if (!german.active())
        GTEST_SKIP() << "no German locale installed";
    auto raster = frame(Pix::RGB8_, 0, 9, 0, 9);
    raster->setPixelAspect(1.5f);
    RasterClip clip(raster.get(), "de");
    clip.setClearColour(0.125, 2.5, 1e-7);
    clip.setMasterLabel(UniqueId(), 0.75f, 1.25f);
    RasterClip::MediaAdminHistory history;
    history.frameRates = {23.976f};
    history.pixelAspects = {1.5f};
    clip.setMediaAdminHistory(history);
    auto element = xmlOf(clip);
    EXPECT_EQ(text(*element, "clearRed"), "0.125");
    EXPECT_EQ(text(*element, "clearGreen"), "2.5");
    EXPECT_EQ(text(*element, "clearBlue"), "1e-07");
    EXPECT_EQ(text(*element, "xRatio"), "0.75");
    EXPECT_EQ(text(*element, "yRatio"), "1.25");
    EXPECT_EQ(text(*element->findChild("defaultRaster", 0), "pixelAspect"), "1.5");
    const XMLElement* lists = element->findChild("mediaAdminHistory", 0)->getChild(0);
    EXPECT_EQ(lists->findChild("frameRate", 0)->getChild(0)->getValue(), "23.976");

    auto back = readBack(*element);
    double r = 0;
    double g = 0;
    double b = 0;
    back->getClearColour(r, g, b);
    EXPECT_EQ(r, 0.125);
    EXPECT_EQ(g, 2.5);
    EXPECT_EQ(b, 1e-7);
    EXPECT_EQ(back->getPixelAspect(), 1.5f);
    EXPECT_EQ(back->getMediaAdminHistory().frameRates, (std::vector<float>{23.976f}));
}

std::string toRelative(const std::string& path)
{
    const std::string project = "/projects/p/";
    return path.rfind(project, 0) == 0 ? "./" + path.substr(project.size()) : path;
}

std::string toAbsolute(const std::string& path)
{
    return "/projects/p/" + path.substr(2);
}

TEST_F(RasterClipXmlTest, FileNamesInsideTheProjectAreWrittenRelative)
{
    RasterClip::setFileNameConverters(&toRelative, &toAbsolute);
    RasterClip clip;
    clip.setSourceMaterial("/projects/p/footage/a.####.dpx");
    clip.setSourceAttributes({{"filename", "/projects/p/footage/a.0001.dpx"}, {"other", "/projects/p/x"}});
    auto element = xmlOf(clip);
    EXPECT_EQ(text(*element, "sourceMaterial"), "./footage/a.####.dpx");
    const XMLElement* attributes = element->findChild("sourceAttributes", 0);
    EXPECT_EQ(text(*attributes, "filename"), "./footage/a.0001.dpx");
    EXPECT_EQ(text(*attributes, "other"), "/projects/p/x");
    auto back = readBack(*element);
    EXPECT_EQ(back->getSourceMaterial(), "/projects/p/footage/a.####.dpx");
    EXPECT_EQ(back->getSourceAttributes(0).at("filename"), "/projects/p/footage/a.0001.dpx");

    // A stored name starting with a dot and a backslash is relative too.
    element->findChild("sourceMaterial", 0)->setValue(".\\footage\\b.dpx");
    EXPECT_EQ(readBack(*element)->getSourceMaterial(), "/projects/p/footage/b.dpx");
    // Outside the project, or with the option off, names stay absolute.
    clip.setSourceMaterial("/elsewhere/a.dpx");
    EXPECT_EQ(text(*xmlOf(clip), "sourceMaterial"), "/elsewhere/a.dpx");
    RasterClip::setFileNameConverters(nullptr, nullptr);
    clip.setSourceMaterial("/projects/p/footage/a.####.dpx");
    EXPECT_EQ(text(*xmlOf(clip), "sourceMaterial"), "/projects/p/footage/a.####.dpx");
}

TEST_F(RasterClipXmlTest, FactoryMakesOnlyTheKindsOfItsTable)
{
    EXPECT_EQ(ClipFactory::typeWords(),
              (std::vector<std::string>{"FileRasterClip", "MovieRasterClip", "ProxyRasterClip", "VirtualRasterClip",
                                        "VersionedRasterClip", "TimeLineTrackClip", "MultiTrackVirtualRasterClip",
                                        "TransitionRasterClip", "SlugRasterClip", "AudioRasterClip"}));
    struct Case
    {
        const char* name;
        const char* type; // null: no attribute
        bool made;
    };
    const Case cases[] = {
        {"clip", "MultiTrackVirtualRasterClip", true},
        {"clip", "RasterClip", false},
        {"clip", "NodeRasterClip", false},
        {"clip", "TransformedRasterClip", false},
        {"clip", "multitrackvirtualrasterclip", false},
        {"clip", "", false},
        {"clip", nullptr, false},
        {"Clip", "MultiTrackVirtualRasterClip", false},
    };
    MultiTrackVirtualRasterClip sequence;
    sequence.setName("seq");
    for (const Case& c : cases) {
        auto element = xmlOf(sequence);
        XMLElement renamed(c.name);
        for (int i = 0; i < element->getNumChildren(); ++i)
            renamed.addChild(new XMLElement(*element->getChild(i)));
        if (c.type)
            renamed.setAttribute("type", c.type);
        std::unique_ptr<RasterClip> clip(RasterClip::createFromXML(&renamed));
        EXPECT_EQ(clip != nullptr, c.made) << c.name << " " << (c.type ? c.type : "(none)");
        if (clip) {
            EXPECT_EQ(clip->typeName(), "MultiTrackVirtualRasterClip");
            EXPECT_EQ(clip->getId(), sequence.getId());
            EXPECT_EQ(clip->name(), "seq");
        }
    }
    EXPECT_EQ(RasterClip::createFromXML(nullptr), nullptr);
    EXPECT_FALSE(ClipFactory::registerKind("RasterClip", [] { return new RasterClip; }));
    EXPECT_FALSE(ClipFactory::registerKind("SlugRasterClip", nullptr));
}

TEST_F(RasterClipXmlTest, LayersReachClipConstructionThroughTheHook)
{
    RasterClip any; // every clip installs the hook
    ASSERT_TRUE(MetaDataClipFactory::installed());
    MultiTrackVirtualRasterClip sequence;
    std::unique_ptr<XMLElement> element(MetaDataClipFactory::getXML(sequence));
    ASSERT_TRUE(element);
    EXPECT_EQ(element->getAttribute("type"), "MultiTrackVirtualRasterClip");
    RasterClip* made = MetaDataClipFactory::createFromXML(element.get());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getId(), sequence.getId());
    RasterClip* copy = MetaDataClipFactory::clone(*made);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getId(), sequence.getId());
    MetaDataClipFactory::destroy(made);
    MetaDataClipFactory::destroy(copy);
    MetaDataClipFactory::destroy(nullptr);
    EXPECT_EQ(MetaDataClipFactory::createFromXML(nullptr), nullptr);
}

} // namespace

namespace {

// An element as another program would write it: Python's ElementTree, in
// the older layout with a stack layer beside the clip's children.
const char* const pythonClip = R"PY(
import sys
import xml.etree.ElementTree as ET
clip = ET.Element("clip", type="MultiTrackVirtualRasterClip")
def child(parent, tag, text=None):
    e = ET.SubElement(parent, tag)
    if text is not None:
        e.text = text
    return e
child(clip, "name", "from python")
child(clip, "uniqueId", "0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9")
child(clip, "clearGreen", "0.75")
child(clip, "attributes", "12")
child(clip, "xRatio", "0.5")
raster = child(clip, "defaultRaster")
for tag, text in (("name", "plate"), ("pixelType", "RGBA16"), ("pixelAspect", "2"),
                  ("xmin", "0"), ("xmax", "2047"), ("ymin", "0"), ("ymax", "1555")):
    child(raster, tag, text)
automations = child(clip, "automations")
child(automations, "automation", "Überprüfung")
layer = child(clip, "meta")
layer.set("type", "StackTest")
layer.set("id", "11111111-2222-4333-8444-555555555555")
child(clip, "currentLayerId", "11111111-2222-4333-8444-555555555555")
ET.ElementTree(clip).write(sys.argv[1], encoding="UTF-8", xml_declaration=True)
)PY";

} // namespace

TEST_F(RasterClipXmlTest, AnElementWrittenByPythonReadsBack)
{
    const std::string path = IndependentXmlReader::writeWithPython(pythonClip, "python-clip.xml");
    ASSERT_FALSE(path.empty());
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(file);
    XMLParser parser;
    std::unique_ptr<XMLElement> root(parser.parse(file, 2048));
    std::fclose(file);
    std::remove(path.c_str());
    ASSERT_TRUE(root);

    std::unique_ptr<RasterClip> clip(RasterClip::createFromXML(root.get()));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->typeName(), "MultiTrackVirtualRasterClip");
    EXPECT_EQ(clip->name(), "from python");
    EXPECT_EQ(clip->getIdString(), "0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9");
    double r = 0;
    double g = 0;
    double b = 0;
    clip->getClearColour(r, g, b);
    EXPECT_EQ(g, 0.75);
    EXPECT_EQ(clip->getAttributes(), 12);
    ASSERT_TRUE(clip->getRasterTemplate());
    EXPECT_EQ(clip->getRasterTemplate()->extents(), Extents(0, 2047, 0, 1555));
    EXPECT_EQ(clip->pixelType(), Pix::RGBA16_);
    EXPECT_EQ(clip->getPixelAspect(), 2.0f);
    EXPECT_EQ(clip->getAutomations(), (std::vector<std::string>{"\xC3\x9C" "berpr\xC3\xBC" "fung"}));
    EXPECT_EQ(clip->countMetaData(), 1);
    EXPECT_EQ(clip->currentMetaDataLayerId().toString(), "11111111-2222-4333-8444-555555555555");
}

TEST_F(RasterClipXmlTest, NumbersThatAreNoFiniteValueLeaveTheFieldAlone)
{
    // Colours and ratios go into pixel and size conversions, where NaN and
    // infinities are undefined.
    for (const char* bad : {"nan", "inf", "-inf", "1e999", "infinity", "x"}) {
        XMLElement element("clip");
        element.addChild(new XMLElement("clearRed", bad));
        element.addChild(new XMLElement("xRatio", bad));
        element.addChild(new XMLElement("yRatio", "1e39")); // beyond float
        auto* lists = new XMLElement("lists");
        auto* rates = new XMLElement("frameRate");
        rates->addChild(new XMLElement("value", bad));
        rates->addChild(new XMLElement("value", "25"));
        lists->addChild(rates);
        auto* history = new XMLElement("mediaAdminHistory");
        history->addChild(lists);
        element.addChild(history);
        RasterClip clip;
        clip.setClearColour(0.5, 0.5, 0.5);
        clip.setMasterLabel(UniqueId(), 2.0f, 3.0f);
        clip.buildFromXML(element);
        double r = 0;
        double g = 0;
        double b = 0;
        clip.getClearColour(r, g, b);
        EXPECT_EQ(r, 0.5) << bad;
        UniqueId master;
        float xr = 0;
        float yr = 0;
        clip.getMasterLabel(master, xr, yr);
        EXPECT_EQ(xr, 2.0f) << bad;
        EXPECT_EQ(yr, 3.0f) << bad;
        EXPECT_EQ(clip.getMediaAdminHistory().frameRates, (std::vector<float>{25.0f})) << bad;
    }
}
