// File clips over sequences that oiiotool writes: what opening finds on
// disk, the pixels a read gives against oiiotool's own decoding, the time
// code and edge code taken from the headers, naming, writing and removal.

#include "clips/FileRasterClip.h"
#include "fileio/RasterFileIO.h"
#include "fileio/RasterFileIOManager.h"
#include "raster/ErrorRaster.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/FileTestFolder.h"
#include "utils/XMLElement.h"

#include "testsupport/ImageToolDump.h"
#include "StackLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

static auto* const folder = FileTestFolder::install();

namespace {

#define NEED_OIIOTOOL()                                                                                                \
    if (imagetool::oiiotool().isEmpty())                                                                               \
    GTEST_SKIP() << "oiiotool not found"

// One picture made by oiiotool, with extra arguments before the output.
void makeImage(const std::string& path, const QStringList& extra = {}, const QString& size = "8x6",
               const QString& depth = "uint10")
{
    QStringList arguments{"--pattern",
                          "fill:topleft=0.1,0.2,0.3:topright=0.9,0.5,0.1:bottomleft=0.3,0.8,0.6:"
                          "bottomright=0.7,0.1,0.9",
                          size, "3", "-d", depth};
    arguments << extra << "-o" << QString::fromStdString(path);
    ASSERT_TRUE(imagetool::run(arguments)) << path;
}

// Copies of one file under the frame numbers given (a fast way to a long
// sequence).
void copyFrames(const std::string& source, const std::string& dir, const std::string& stem, int padding,
                const std::vector<int>& frames, const std::string& extension)
{
    for (const int frame : frames) {
        std::string digits = std::to_string(frame);
        if (int(digits.size()) < padding)
            digits.insert(0, size_t(padding) - digits.size(), '0');
        std::filesystem::copy_file(source, dir + "/" + stem + digits + "." + extension);
    }
}

std::vector<int> framesFromTo(int first, int last, const std::vector<int>& skip = {})
{
    std::vector<int> frames;
    for (int f = first; f <= last; ++f)
        if (std::find(skip.begin(), skip.end(), f) == skip.end())
            frames.push_back(f);
    return frames;
}

bool anyLit(const Raster& raster)
{
    const Extents& w = raster.extents();
    for (int y = w.y0; y <= w.y1; ++y)
        for (int x = w.x0; x <= w.x1; ++x) {
            float r, g, b;
            raster.getRGB(x, y, r, g, b);
            if (r > 0.5f)
                return true;
        }
    return false;
}

// A layer whose cache holds every frame.
class CachingLayer : public StackLayer
{
public:
    using StackLayer::StackLayer;
    MetaData* copy(bool) const override { return new CachingLayer(*this); }
    bool isCached(int) const override { return true; }
};

// A layer that paints every frame it is applied to white.
class WhiteLayer : public StackLayer
{
public:
    using StackLayer::StackLayer;
    MetaData* copy(bool) const override { return new WhiteLayer(*this); }
    bool applyToRaster(Raster* raster, int, unsigned, RasterClip*, const UniqueId&) override
    {
        const Extents& w = raster->extents();
        for (int y = w.y0; y <= w.y1; ++y)
            for (int x = w.x0; x <= w.x1; ++x)
                raster->setRGB(x, y, 1.0f, 1.0f, 1.0f);
        return true;
    }
};

} // namespace

// Opening with an empty range finds the sequence in the folder: its range,
// padding, gaps, a single unnumbered file, and the first of two sequences
// that differ only by their separator.
TEST(FileRasterClipSequence, OpeningTakesTheRangeFromTheFolder)
{
    NEED_OIIOTOOL();
    const std::string dir = folder->freshFolder("scan");
    const std::string source = folder->freshFolder("scan-source") + "/one.exr";
    makeImage(source, {}, "8x6", "half");
    copyFrames(source, dir, "plate_", 4, framesFromTo(101, 250, {180}), "exr");
    std::filesystem::copy_file(source, dir + "/still.exr");
    copyFrames(source, dir, "take.", 3, framesFromTo(7, 9), "exr");
    copyFrames(source, dir, "take_", 5, framesFromTo(20, 40), "exr");

    struct Case {
        std::string file;
        int first, last, padding;
        std::string frame5File; // the file clip frame 5 names
        std::vector<int> invalid;
        bool found = true; // whether the clip's own files are there
    };
    const Case cases[] = {
        {"plate_0101.exr", 101, 250, 4, "plate_0005.exr", {180, 100, 251}},
        // Only the base name and extension count: any frame number finds it.
        {"plate_9.exr", 101, 250, 4, "plate_0005.exr", {180}},
        {"still.exr", 1, 1, 0, "still.exr", {}},
        {"take.0008.exr", 7, 9, 3, "take.005.exr", {20}},
        // "take." lists before "take_" in byte order and gives the range and
        // padding; the clip keeps its own separator, so its first file,
        // take_007.exr, is not there.
        {"take_00020.exr", 7, 9, 3, "take_005.exr", {20}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FileRasterClip clip(SequenceFileName(dir + "/" + c.file), 1, 0);
        int first = 0, last = 0;
        clip.getFrameRange(first, last);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(clip.getFileName().padding_, c.padding);
        EXPECT_EQ(clip.getFileName().frame_, c.first);
        EXPECT_EQ(clip.getFrameFileName(5).getPath(), dir + "/" + c.frame5File);
        if (!c.found) {
            EXPECT_FALSE(clip.valid());
            EXPECT_TRUE(clip.empty());
            continue;
        }
        ASSERT_TRUE(clip.valid());
        EXPECT_EQ(clip.fileFormat()->getName(), "EXR");
        ASSERT_NE(clip.getRasterTemplate(), nullptr);
        EXPECT_EQ(clip.getRasterTemplate()->extents(), Extents(0, 7, 0, 5));
        EXPECT_FALSE(clip.getRasterTemplate()->hasMemory());
        EXPECT_FALSE(clip.empty());
        EXPECT_TRUE(clip.frameValid(c.first));
        EXPECT_TRUE(clip.frameValid(c.last));
        for (const int frame : c.invalid)
            EXPECT_FALSE(clip.frameValid(frame)) << frame;
    }

    // Nothing of that name, a name whose files are no pictures, a folder
    // that does not exist.
    FileTestFolder::writeFile(dir + "/notes_0001.exr", "not a picture");
    for (const std::string& missing : {dir + "/other_0001.exr", dir + "/plate_0101.tif", dir + "/notes_0001.exr",
                                       dir + "/gone/plate_0101.exr"}) {
        SCOPED_TRACE(missing);
        FileRasterClip clip(SequenceFileName(missing), 1, 0);
        EXPECT_FALSE(clip.valid());
        EXPECT_EQ(clip.fileFormat(), nullptr);
        EXPECT_FALSE(clip.frameValid(1));
        EXPECT_TRUE(clip.empty());
        std::unique_ptr<Raster> raster(createRaster("dest", Pix::RGB8_, 0, 63, 0, 31, true));
        raster->clear();
        EXPECT_FALSE(clip.readRaster(1, *raster, 0));
        // The media-missing picture: white lettering on black.
        EXPECT_TRUE(anyLit(*raster));
        raster->clear();
        EXPECT_FALSE(clip.readScaledRaster(1, *raster, true));
        EXPECT_TRUE(anyLit(*raster));
        EXPECT_TRUE(clip.writeRaster(1, *raster, 0, {}));
    }
}

// A given range is kept as it is: frames outside it that exist are still
// valid, and missing ones inside it are not.
TEST(FileRasterClipSequence, GivenRangeIsKept)
{
    NEED_OIIOTOOL();
    const std::string dir = folder->freshFolder("given");
    makeImage(dir + "/shot.0003.dpx");
    copyFrames(dir + "/shot.0003.dpx", dir, "shot.", 4, {4, 5, 9}, "dpx");
    FileRasterClip clip(SequenceFileName(dir + "/shot.0001.dpx"), 3, 6, "");
    int first = 0, last = 0;
    clip.getFrameRange(first, last);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 6);
    EXPECT_EQ(clip.name(), "shot");
    EXPECT_EQ(clip.getFileName().frame_, 3);
    ASSERT_TRUE(clip.valid());
    EXPECT_EQ(clip.fileFormat()->getName(), "DPX");
    EXPECT_TRUE(clip.frameValid(9));
    EXPECT_FALSE(clip.frameValid(6));
    EXPECT_FALSE(clip.empty());

    clip.setFrameRange(6, 8);
    EXPECT_EQ(clip.getFileName().frame_, 6);
    EXPECT_TRUE(clip.empty());
    EXPECT_TRUE(clip.reserveFrames(2, 10));
    clip.getFrameRange(first, last);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 10);
    EXPECT_EQ(clip.getFileName().frame_, 6);
    EXPECT_FALSE(std::filesystem::exists(dir + "/shot.0002.dpx"));
}

// Frames read into the pixel types the tracker and the viewers use hold
// what oiiotool decodes from the same files, in the format's own type and
// through a conversion.
TEST(FileRasterClipSequence, PixelsEqualOiiotoolsDecoding)
{
    NEED_OIIOTOOL();
    const std::string dir = folder->freshFolder("pixels");
    struct Case {
        std::string file;
        QString depth;
        int pixelType;
        double scale; // of oiiotool's listed value to ours
        double tolerance;
    };
    const Case cases[] = {
        // oiiotool lists 10-bit codes widened to 16 bits, as we read them.
        {"ten.0001.dpx", "uint10", Pix::RGB16_, 1.0, 0.0},
        {"sixteen.0001.dpx", "uint16", Pix::RGB16_, 1.0, 0.0},
        // oiiotool prints floats to about nine digits.
        {"half.0001.exr", "half", Pix::RGBF_, 1.0, 1e-7},
        {"float.0001.exr", "float", Pix::RGBF_, 1.0, 1e-7},
        // EXR into 16 bits goes through the nearest float type.
        {"half16.0001.exr", "half", Pix::RGB16_, 65535.0, 0.51},
        {"eight.0001.tif", "uint8", Pix::RGBF_, 1.0 / 255.0, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir + "/" + c.file;
        makeImage(path, {}, "13x7", c.depth);
        imagetool::Dump dump;
        ASSERT_TRUE(imagetool::dump(path, dump));
        ASSERT_EQ(dump.channels, 3);
        FileRasterClip clip(SequenceFileName(path), 1, 0);
        ASSERT_TRUE(clip.valid());
        std::unique_ptr<Raster> raster(createRaster("dest", c.pixelType, 0, 12, 0, 6, true));
        ASSERT_TRUE(clip.readRaster(1, *raster, 0));
        for (int row = 0; row < 7; ++row)
            for (int x = 0; x < 13; ++x) {
                const int y = 6 - row;
                double ours[3];
                if (c.pixelType == Pix::RGB16_) {
                    uint16_t v[3];
                    std::memcpy(v, raster->pixelAddress(x, y), sizeof v);
                    for (int ch = 0; ch < 3; ++ch)
                        ours[ch] = v[ch];
                } else {
                    float v[3];
                    std::memcpy(v, raster->pixelAddress(x, y), sizeof v);
                    for (int ch = 0; ch < 3; ++ch)
                        ours[ch] = v[ch];
                }
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_NEAR(ours[ch], dump.at(x, row, ch) * c.scale, c.tolerance)
                        << x << "," << row << " channel " << ch;
            }
    }
}

// A window wider than the picture is cleared where the picture does not
// reach; a missing frame draws the frame-missing picture; the Cineon flag
// converts what was read.
TEST(FileRasterClipSequence, ReadWindowsFailuresAndFlags)
{
    NEED_OIIOTOOL();
    const std::string dir = folder->freshFolder("windows");
    makeImage(dir + "/w.0001.dpx", {}, "8x6", "uint16");
    FileRasterClip clip(SequenceFileName(dir + "/w.0001.dpx"), 1, 3);
    std::unique_ptr<Raster> whole(createRaster("whole", Pix::RGBF_, 0, 7, 0, 5, true));
    ASSERT_TRUE(clip.readRaster(1, *whole, 0));

    std::unique_ptr<Raster> wide(createRaster("wide", Pix::RGBF_, -3, 10, 2, 9, true));
    ASSERT_TRUE(clip.readRaster(1, *wide, 0));
    for (int y = 2; y <= 9; ++y)
        for (int x = -3; x <= 10; ++x) {
            float r, g, b, er = 0, eg = 0, eb = 0;
            wide->getRGB(x, y, r, g, b);
            if (x >= 0 && x <= 7 && y <= 5)
                whole->getRGB(x, y, er, eg, eb);
            ASSERT_EQ(r, er) << x << "," << y;
            ASSERT_EQ(g, eg) << x << "," << y;
            ASSERT_EQ(b, eb) << x << "," << y;
        }

    // Wholly outside the picture: nothing to read, but the file is there.
    std::unique_ptr<Raster> outside(createRaster("outside", Pix::RGBF_, 20, 23, 20, 23, true));
    EXPECT_TRUE(clip.readRaster(1, *outside, 0));
    EXPECT_FALSE(clip.readRaster(2, *outside, 0));

    std::unique_ptr<Raster> linear(createRaster("linear", Pix::RGBF_, 0, 7, 0, 5, true));
    ASSERT_TRUE(clip.readRaster(1, *linear, FileRasterClip::READ_CINEON_TO_LINEAR_));
    std::unique_ptr<Raster> expected(whole->clone(true));
    expected->logToLinear();
    EXPECT_EQ(std::memcmp(linear->data(), expected->data(), size_t(8 * 6 * 3) * sizeof(float)), 0);

    for (const int flags : {0, int(FileRasterClip::READ_STOP_ON_FAILURE_)}) {
        std::unique_ptr<Raster> missing(createRaster("missing", Pix::RGB8_, 0, 63, 0, 31, true));
        EXPECT_FALSE(clip.readRaster(2, *missing, flags));
        std::unique_ptr<Raster> picture(createRaster("picture", Pix::RGB8_, 0, 63, 0, 31, true));
        ErrorRaster::render(*picture, ErrorRaster::FRAME_MISSING_);
        EXPECT_EQ(std::memcmp(missing->data(), picture->data(), size_t(64 * 32 * 3)), 0) << flags;
    }
}

// A frame that a layer of the current stack caches is not read from disk,
// unless the read asks for the unprocessed frame.
TEST(FileRasterClipSequence, FrameCachedByALayerIsNotRead)
{
    NEED_OIIOTOOL();
    const std::string dir = folder->freshFolder("cached");
    makeImage(dir + "/c.0001.dpx");
    FileRasterClip clip(SequenceFileName(dir + "/c.0001.dpx"), 1, 5);
    std::unique_ptr<Raster> raster(createRaster("dest", Pix::RGB16_, 0, 7, 0, 5, true));
    EXPECT_FALSE(clip.readRaster(4, *raster, 0));
    ASSERT_TRUE(clip.setMetaData(CachingLayer("cache")));
    EXPECT_TRUE(clip.readRaster(4, *raster, 0));
    EXPECT_FALSE(clip.readRaster(4, *raster, FileRasterClip::READ_UNPROCESSED_));
}

// A processed read applies the current stack's layers to the frame; an
// unprocessed one gives the file's pixels.
TEST(FileRasterClipSequence, ProcessedReadsApplyTheLayers)
{
    NEED_OIIOTOOL();
    const std::string dir = folder->freshFolder("layers");
    makeImage(dir + "/l.0001.dpx");
    FileRasterClip clip(SequenceFileName(dir + "/l.0001.dpx"), 1, 1);
    ASSERT_TRUE(clip.setMetaData(WhiteLayer("white")));
    struct Case {
        int flags;
        bool white;
    };
    for (const Case& c : {Case{0, true}, Case{FileRasterClip::READ_UNPROCESSED_, false}}) {
        std::unique_ptr<Raster> raster(createRaster("dest", Pix::RGBF_, 0, 7, 0, 5, true));
        ASSERT_TRUE(clip.readRaster(1, *raster, c.flags));
        float r, g, b;
        raster->getRGB(3, 2, r, g, b);
        EXPECT_EQ(r == 1.0f && g == 1.0f && b == 1.0f, c.white) << c.flags;
    }
}

// Time code and edge code of the clip come from the first, second and last
// frames' headers; asked from the media, each frame's own label.
TEST(FileRasterClipSequence, TimecodeAndEdgecodeFromTheHeaders)
{
    NEED_OIIOTOOL();
    const std::string dir = folder->freshFolder("codes");
    struct Frame {
        int number;
        const char* timecode;
        const char* keycode; // manufacturer, type, prefix, count, perforation, perforations a frame and a foot
    };
    // 25 frames a second, four perforations a frame, 64 a foot; frame 10 was
    // cut in from elsewhere.
    const Frame frames[] = {
        {1, "01:00:00:00", "1,2,345678,9012,0,4,64"},
        {2, "01:00:00:01", "1,2,345678,9012,4,4,64"},
        {10, "02:00:00:00", "1,2,345678,9012,36,4,64"},
        {30, "01:00:01:04", "1,2,345678,9013,52,4,64"},
    };
    for (const Frame& f : frames) {
        char name[32];
        std::snprintf(name, sizeof name, "/scan.%04d.dpx", f.number);
        makeImage(dir + name, {"--attrib:type=timecode", "smpte:TimeCode", f.timecode, "--attrib:type=keycode",
                               "smpte:KeyCode", f.keycode});
    }
    FileRasterClip clip(SequenceFileName(dir + "/scan.0001.dpx"), 1, 0);
    ASSERT_TRUE(clip.valid());
    EXPECT_FLOAT_EQ(clip.frameRate(), 25.0f);
    EXPECT_EQ(clip.timecode().toString(), "01:00:00:00");
    EXPECT_EQ(clip.timecode().getFps(), 25u);
    const EdgeCode edge = clip.edgecode();
    EXPECT_EQ(edge.toString(), "01 02 345678 9012 00");
    EXPECT_EQ(edge.footLength, 64);
    EXPECT_EQ(edge.frameLength, 4);

    struct Ask {
        int frame;
        bool fromMedia;
        const char* timecode;
        const char* edgecode;
    };
    const Ask asks[] = {
        {10, false, "01:00:00:09", "01 02 345678 9012 36"},
        {10, true, "02:00:00:00", "01 02 345678 9012 36"},
        {30, false, "01:00:01:04", "01 02 345678 9013 52"},
        {30, true, "01:00:01:04", "01 02 345678 9013 52"},
        {2, true, "01:00:00:01", "01 02 345678 9012 04"},
    };
    for (const Ask& a : asks) {
        SCOPED_TRACE(testing::Message() << a.frame << (a.fromMedia ? " from media" : ""));
        EXPECT_EQ(clip.timecodeAt(a.frame, a.fromMedia).toString(), a.timecode);
        EXPECT_EQ(clip.edgecodeAt(a.frame, a.fromMedia).toString(), a.edgecode);
    }
    // A frame without a file has no label of its own.
    EXPECT_FALSE(Clip::timecodeValid(clip.timecodeAt(5, true)));

    // The source attributes are the first file's header; asked for a frame,
    // that frame's file.
    const RasterClip::AttributeMap first = clip.getSourceAttributes(-1);
    EXPECT_EQ(first.at("filename"), dir + "/scan.0001.dpx");
    EXPECT_EQ(first.at("smpteTimecode"), "01:00:00:00");
    // A key no XML element can carry stays with the clip but is left out of
    // its element, which must stay readable.
    EXPECT_EQ(first.count("dpx+a"), 1u);
    {
        std::unique_ptr<XMLElement> element(clip.getXML());
        ASSERT_TRUE(element);
        const XMLElement* attributes = element->findChild("sourceAttributes");
        ASSERT_TRUE(attributes);
        EXPECT_TRUE(attributes->findChild("smpteTimecode"));
        for (int i = 0; i < attributes->getNumChildren(); ++i)
            EXPECT_TRUE(XMLElement::isValidName(attributes->getChild(i)->getName()));
    }
    const RasterClip::AttributeMap tenth = clip.getSourceAttributes(10);
    EXPECT_EQ(tenth.at("filename"), dir + "/scan.0010.dpx");
    EXPECT_EQ(tenth.at("smpteTimecode"), "02:00:00:00");

    // Files without labels leave the clip's own codes alone.
    const std::string plain = folder->freshFolder("codes-plain");
    makeImage(plain + "/p.0001.dpx");
    FileRasterClip unlabelled(SequenceFileName(plain + "/p.0001.dpx"), 1, 0);
    EXPECT_FALSE(Clip::timecodeValid(unlabelled.timecode()));
    EXPECT_FALSE(Clip::edgecodeValid(unlabelled.edgecode()));
}

// Each frame's own header gives its template; a frame without a readable
// header gives the clip's.
TEST(FileRasterClipSequence, TemplatePerFrame)
{
    NEED_OIIOTOOL();
    const std::string dir = folder->freshFolder("sizes");
    makeImage(dir + "/s.0001.exr", {}, "8x6", "half");
    makeImage(dir + "/s.0002.exr", {}, "20x10", "float");
    FileTestFolder::writeFile(dir + "/s.0003.exr", std::string("v/1\x01 broken", 10));
    FileRasterClip clip(SequenceFileName(dir + "/s.0001.exr"), 1, 0);
    struct Case {
        int frame;
        Extents extents;
    };
    for (const Case& c : {Case{1, Extents(0, 7, 0, 5)}, Case{2, Extents(0, 19, 0, 9)}, Case{3, Extents(0, 7, 0, 5)},
                          Case{4, Extents(0, 7, 0, 5)}}) {
        std::unique_ptr<Raster> description(clip.rasterTemplate(c.frame));
        ASSERT_NE(description, nullptr) << c.frame;
        EXPECT_EQ(description->extents(), c.extents) << c.frame;
        EXPECT_FALSE(description->hasMemory());
        EXPECT_EQ(description->name(), "s");
    }
}

// A clip made for writing picks its format by extension without looking at
// the disk, writes one file per frame that oiiotool reads back, and removes
// frames file by file.
TEST(FileRasterClipSequence, WritingAndRemovingFrames)
{
    NEED_OIIOTOOL();
    std::unique_ptr<Raster> description(createRaster("out", Pix::RGB16_, 0, 9, 0, 3, false));
    RasterFileIOManager* manager = RasterFileIOManager::instance();
    ASSERT_NE(manager->findFormat("exr"), nullptr);
    struct Case {
        std::string file;
        std::string format; // empty: the manager's last-found format
    };
    for (const Case& c : {Case{"/nowhere/out.0001.dpx", "DPX"}, Case{"/nowhere/out.0001.DPX", "DPX"},
                          Case{"/nowhere/out.0001.tif", "TIF"}, Case{"/nowhere/out.0001.xyz", ""}}) {
        SCOPED_TRACE(c.file);
        const std::string expected = c.format.empty() ? manager->getLastFormat()->getName() : c.format;
        FileRasterClip clip(SequenceFileName(c.file), description.get(), nullptr, "");
        ASSERT_NE(clip.fileFormat(), nullptr);
        EXPECT_EQ(clip.fileFormat()->getName(), expected);
        EXPECT_EQ(clip.name(), "out");
        EXPECT_FALSE(std::filesystem::exists("/nowhere"));
    }
    // A given format is used as it is.
    FileRasterClip given(SequenceFileName("/nowhere/out.0001.dpx"), description.get(), manager->findFormat("exr"),
                         "x");
    ASSERT_NE(given.fileFormat(), nullptr);
    EXPECT_EQ(given.fileFormat()->getName(), "EXR");

    const std::string dir = folder->freshFolder("written");
    FileRasterClip clip(SequenceFileName(dir + "/out.0001.dpx"), description.get(), nullptr, "out");
    // RGBAF is not a DPX type: the frame goes through the nearest one.
    std::unique_ptr<Raster> frame(createRaster("frame", Pix::RGBAF_, 0, 9, 0, 3, true));
    for (int f = 1; f <= 3; ++f) {
        for (int y = 0; y <= 3; ++y)
            for (int x = 0; x <= 9; ++x)
                frame->setRGB(x, y, float(x) / 9.0f, float(y) / 3.0f, float(f) / 3.0f);
        ASSERT_TRUE(clip.writeRaster(f, *frame, 0, {}));
    }
    int first = 0, last = 0;
    clip.getFrameRange(first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, -1);
    imagetool::Dump dump;
    ASSERT_TRUE(imagetool::dump(dir + "/out.0002.dpx", dump));
    ASSERT_EQ(dump.width, 10);
    ASSERT_EQ(dump.height, 4);
    ASSERT_GE(dump.channels, 3);
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 10; ++x) {
            EXPECT_NEAR(dump.at(x, row, 0) / 65535.0, x / 9.0, 1e-3);
            EXPECT_NEAR(dump.at(x, row, 1) / 65535.0, (3 - row) / 3.0, 1e-3);
            EXPECT_NEAR(dump.at(x, row, 2) / 65535.0, 2 / 3.0, 1e-3);
        }

    std::filesystem::remove(dir + "/out.0002.dpx");
    EXPECT_FALSE(clip.removeFrames(1, 3));
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.0001.dpx"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.0003.dpx"));
    clip.getFrameRange(first, last);
    EXPECT_EQ(last, -1);
    ASSERT_TRUE(clip.writeRaster(4, *frame, 0, {}));
    EXPECT_TRUE(clip.removeFrames(4, 4));
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.0004.dpx"));
}

// An empty name names the clip after its files.
TEST(FileRasterClipSequence, NamedAfterItsFiles)
{
    struct Case {
        std::string file;
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {"/shots/a/plate_0101.exr", "", "plate"},
        {"/shots/a/plate_0101.exr", "Hero plate", "Hero plate"},
        {"D:/renders/####.tif", "", "renders"},
        {"/renders//####.tif", "", "renders"},
        {"C:/0001.dpx", "", "<no name>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FileRasterClip clip(SequenceFileName(c.file), 1, 1, c.name);
        EXPECT_EQ(clip.name(), c.expected);
    }
}

// Copies and assignment hold their own format object and the same files.
TEST(FileRasterClipSequence, CopiesHoldTheirOwnFormat)
{
    NEED_OIIOTOOL();
    const std::string dir = folder->freshFolder("copies");
    makeImage(dir + "/k.0001.dpx");
    FileRasterClip clip(SequenceFileName(dir + "/k.0001.dpx"), 1, 0, "k");
    std::unique_ptr<RasterClip> copy(clip.clone());
    ASSERT_TRUE(FileRasterClip::isType(copy.get()));
    EXPECT_FALSE(FileRasterClip::isType(nullptr));
    RasterClip plain;
    EXPECT_FALSE(FileRasterClip::isType(&plain));
    auto* file = static_cast<FileRasterClip*>(copy.get());
    ASSERT_NE(file->fileFormat(), nullptr);
    EXPECT_NE(file->fileFormat(), clip.fileFormat());
    EXPECT_EQ(file->getFileName().getPath(), clip.getFileName().getPath());
    EXPECT_EQ(copy->typeName(), "FileRasterClip");

    FileRasterClip assigned;
    EXPECT_FALSE(assigned.valid());
    assigned = clip;
    ASSERT_TRUE(assigned.valid());
    EXPECT_NE(assigned.fileFormat(), clip.fileFormat());
    EXPECT_EQ(assigned.getId(), clip.getId());
    assigned = FileRasterClip();
    EXPECT_FALSE(assigned.valid());

    // Renaming looks the format up again from the new files.
    makeImage(dir + "/r.0001.exr", {}, "8x6", "half");
    EXPECT_TRUE(clip.setFileName(SequenceFileName(dir + "/r.0005.exr")));
    EXPECT_EQ(clip.getFileName().frame_, 1);
    ASSERT_NE(clip.fileFormat(), nullptr);
    EXPECT_EQ(clip.fileFormat()->getName(), "EXR");
    EXPECT_EQ(clip.getSourceMaterial(), dir + "/r.0005.exr");
    EXPECT_TRUE(clip.setFileName(SequenceFileName(dir + "/none.0001.exr")));
    EXPECT_FALSE(clip.valid());
}
