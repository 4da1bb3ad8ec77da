#include "fileio/DPXRasterFileIO.h"

#include "testsupport/ImageToolDump.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/FileTestFolder.h"
#include "utils/SequenceFileName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

auto* const testFolder = FileTestFolder::install();

std::string path(const std::string& name)
{
    return testFolder->work() + "/" + name;
}

std::unique_ptr<Raster> makeRaster(int type, int width, int height)
{
    std::unique_ptr<Raster> raster(createRaster("m", type, 0, width - 1, 0, height - 1, true));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            raster->setRGBA(x, y, float(x) / float(width), float(y) / float(height), 0.25f,
                            (x + y) % 2 ? 1.0f : 0.0f);
    return raster;
}

bool write(const Raster& raster, const std::string& file, const MetadataMap& metadata)
{
    DPXRasterFileIO dpx;
    const Extents& e = raster.extents();
    return dpx.writeRaster(SequenceFileName(file), raster, e.x0, e.x1, e.y0, e.y1, metadata);
}

MetadataMap readAll(const std::string& file, int* count = nullptr)
{
    DPXRasterFileIO dpx;
    MetadataMap keys = dpx.getMetadataKeys();
    const int n = dpx.getMetadata(SequenceFileName(file), keys);
    if (count)
        *count = n;
    return keys;
}

uint32_t be32(const std::string& bytes, size_t offset)
{
    return uint32_t(uint8_t(bytes[offset])) << 24 | uint32_t(uint8_t(bytes[offset + 1])) << 16 |
           uint32_t(uint8_t(bytes[offset + 2])) << 8 | uint32_t(uint8_t(bytes[offset + 3]));
}

void putBe32(std::string& bytes, size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = char(v >> (24 - 8 * i));
}

// The header bytes the writer always sets: file name, creation time,
// creator, source file name and source time.
bool alwaysWritten(size_t offset)
{
    return (offset >= 36 && offset < 260) || (offset >= 1432 && offset < 1556);
}

TEST(DPXMetadata, keysListedAndKnown)
{
    DPXRasterFileIO dpx;
    const MetadataMap keys = dpx.getMetadataKeys();
    EXPECT_EQ(keys.size(), size_t(31));
    EXPECT_FALSE(keys.has("fileHeader"));
    for (const auto& [key, value] : keys) {
        EXPECT_TRUE(value.empty());
        if (key != "fileFormat") {
            EXPECT_TRUE(dpx.hasMetadata(key)) << key;
        }
    }
    EXPECT_TRUE(dpx.hasMetadata("fileHeader"));
    EXPECT_TRUE(dpx.hasMetadata("filename"));
    EXPECT_FALSE(dpx.hasMetadata("FileHeader"));
    EXPECT_FALSE(dpx.hasMetadata("other"));
}

TEST(DPXMetadata, writtenValuesReadBack)
{
    auto raster = makeRaster(Pix::RGB10_, 6, 4);
    const MetadataMap written{
        {"project", "Shot 12"},
        {"copyright", std::string(250, 'c')},
        {"pixelAspect", "4:3"},
        {"gamma", "2.2"},
        {"format", "Academy"},
        {"transferCharacteristic", "258"},
        {"colorimetricSpecification", "4"},
        {"sourceDeviceName", "Scanner"},
        {"xOffset", "10"},
        {"yOffset", "20"},
        {"xCentre", "3"},
        {"yCentre", "2"},
        {"xOriginalSize", "2048"},
        {"yOriginalSize", "1556"},
        {"xScannedSize", "24.89"},
        {"yScannedSize", "18.66"},
        {"smpteTimecode", "10;20;30;15"},
        {"smpteUserBits", "0badf00d"},
        {"edgecode", "01 02 345678 9012 12"},
        {"framePosition", "42"},
        {"tvFrameRate", "25"},
        {"filmFrameRate", "23.976"},
        {"creator", "ignored"},
        {"bitDepth", "16"},
        {"headerVersion", "V9.9"},
    };
    ASSERT_TRUE(write(*raster, path("meta.dpx"), written));
    const std::string bytes = FileTestFolder::readFile(path("meta.dpx"));
    EXPECT_EQ(be32(bytes, 1920), 0x10203015u);
    EXPECT_EQ(bytes.substr(1664, 16), "0102123456789012");
    EXPECT_EQ(be32(bytes, 1628), 4u);
    EXPECT_EQ(be32(bytes, 1632), 3u);

    int count = 0;
    const MetadataMap read = readAll(path("meta.dpx"), &count);
    for (const char* key : {"project", "pixelAspect", "gamma", "format", "colorimetricSpecification",
                            "sourceDeviceName", "xOffset", "yOffset", "xCentre", "yCentre", "xOriginalSize",
                            "yOriginalSize", "smpteUserBits", "edgecode", "framePosition", "tvFrameRate"})
        EXPECT_EQ(read.value(key), written.value(key)) << key;
    EXPECT_EQ(read.value("copyright"), std::string(200, 'c'));
    EXPECT_EQ(read.value("transferCharacteristic"), "2");
    EXPECT_EQ(read.value("xScannedSize"), "24.89");
    EXPECT_EQ(read.value("filmFrameRate"), "23.976");
    EXPECT_EQ(read.value("smpteTimecode"), "10:20:30:15");
    EXPECT_EQ(read.value("bitDepth"), "10");
    EXPECT_EQ(read.value("headerVersion"), "V2.0");
    EXPECT_EQ(read.value("creator"), FileLocations::appTitle());
    EXPECT_EQ(read.value("imageDataOffset"), "2048");
    EXPECT_EQ(read.value("fileSize"), std::to_string(bytes.size()));
    EXPECT_EQ(read.value("dpx+a"), "false");
    EXPECT_EQ(read.value("filename"), path("meta.dpx"));
    EXPECT_EQ(read.value("fileFormat"), "DPX File Format");
    EXPECT_EQ(read.value("creationDate").size(), size_t(22)) << read.value("creationDate");
    // Every key but "dpx+a" holds a value here.
    EXPECT_EQ(count, 30);
}

TEST(DPXMetadata, valuesThatDoNotParseChangeNothing)
{
    auto raster = makeRaster(Pix::RGB8_, 4, 2);
    ASSERT_TRUE(write(*raster, path("bad.dpx"),
                      {{"smpteTimecode", "10:20:30"},
                       {"pixelAspect", "4/3"},
                       {"gamma", "high"},
                       {"xOffset", "-"},
                       {"edgecode", "01 02 3456789 012"},
                       {"dpx+a", "yes"},
                       {"imageDataOffset", "1000"}}));
    int count = 0;
    const MetadataMap read = readAll(path("bad.dpx"), &count);
    EXPECT_EQ(read.value("smpteTimecode"), "");
    EXPECT_EQ(read.value("pixelAspect"), "65536:65536");
    EXPECT_EQ(read.value("gamma"), "");
    EXPECT_EQ(read.value("xOffset"), "");
    EXPECT_EQ(read.value("edgecode"), "");
    EXPECT_EQ(read.value("dpx+a"), "false");
    EXPECT_EQ(read.value("imageDataOffset"), "2048");
    // Empty "format" and "sourceDeviceName" are set but not counted.
    EXPECT_EQ(read.value("format"), "");
    EXPECT_TRUE(read.has("format"));

    ASSERT_TRUE(write(*raster, path("minutes.dpx"), {{"smpteTimecode", "10:61:00:00"}}));
    EXPECT_EQ(readAll(path("minutes.dpx")).value("smpteTimecode"), "");
}

TEST(DPXMetadata, imageDataOffsetMovesThePixels)
{
    auto raster = makeRaster(Pix::RGBA16_, 5, 3);
    ASSERT_TRUE(write(*raster, path("moved.dpx"), {{"imageDataOffset", "4096"}}));
    const std::string bytes = FileTestFolder::readFile(path("moved.dpx"));
    EXPECT_EQ(bytes.size(), size_t(4096 + 5 * 3 * 8));
    EXPECT_EQ(be32(bytes, 4), 4096u);
    EXPECT_EQ(be32(bytes, 780 + 28), 4096u);
    DPXRasterFileIO dpx;
    std::unique_ptr<Raster> back(createRaster("b", Pix::RGBA16_, 0, 4, 0, 2, true));
    ASSERT_TRUE(dpx.readRaster(SequenceFileName(path("moved.dpx")), *back, 0, 4, 0, 2, 0, 0));
    EXPECT_EQ(std::memcmp(back->data(), raster->data(), 5 * 3 * 8), 0);
}

TEST(DPXMetadata, rawHeaderFieldsAsText)
{
    auto raster = makeRaster(Pix::RGB8_, 4, 2);
    ASSERT_TRUE(write(*raster, path("raw.dpx"), {}));
    std::string bytes = FileTestFolder::readFile(path("raw.dpx"));
    bytes[1920] = 0x01;
    bytes[1921] = 0x02;
    bytes[1922] = 0x03;
    bytes[1923] = 0x04;
    bytes.replace(1664, 16, "0102123456789012");
    FileTestFolder::writeFile(path("raw.dpx"), bytes);
    MetadataMap read = readAll(path("raw.dpx"));
    EXPECT_EQ(read.value("smpteTimecode"), "01:02:03:04");
    EXPECT_EQ(read.value("edgecode"), "01 02 345678 9012 12");

    // Writing the edge code back gives the same 16 characters.
    ASSERT_TRUE(write(*raster, path("edge.dpx"), {{"edgecode", read.value("edgecode")}}));
    EXPECT_EQ(FileTestFolder::readFile(path("edge.dpx")).substr(1664, 16), "0102123456789012");

    bytes[1670] = ' ';
    FileTestFolder::writeFile(path("raw.dpx"), bytes);
    EXPECT_EQ(readAll(path("raw.dpx")).value("edgecode"), "");

    // The raw header as hexadecimal text, on request only.
    DPXRasterFileIO dpx;
    const std::string hex = dpx.getMetadataValue(SequenceFileName(path("raw.dpx")), "fileHeader");
    ASSERT_EQ(hex.size(), size_t(4096));
    EXPECT_EQ(hex.substr(0, 8), "53445058");
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < 2048; ++i) {
        ASSERT_EQ(hex[2 * i], digits[uint8_t(bytes[i]) >> 4]) << i;
        ASSERT_EQ(hex[2 * i + 1], digits[uint8_t(bytes[i]) & 15]) << i;
    }

    // A file that is no DPX gives the base class's keys only.
    FileTestFolder::writeFile(path("text.dpx"), std::string(4096, 'x'));
    int count = 0;
    read = readAll(path("text.dpx"), &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(read.value("headerVersion"), "");
}

TEST(DPXMetadata, headerTemplateOfTheSameSizeIsReproduced)
{
    auto source = makeRaster(Pix::RGB10_, 7, 5);
    ASSERT_TRUE(write(*source, path("source.dpx"),
                      {{"project", "Template"}, {"smpteTimecode", "01:00:00:00"}, {"xOriginalSize", "4096"}}));
    DPXRasterFileIO dpx;
    const std::string hex = dpx.getMetadataValue(SequenceFileName(path("source.dpx")), "fileHeader");

    auto other = makeRaster(Pix::RGB10_, 7, 5);
    other->fill(0.5f, 0.25f, 0.125f);
    // Keys other than the template are not applied to an unchanged template.
    ASSERT_TRUE(write(*other, path("copy_0001.dpx"), {{"fileHeader", hex}, {"project", "Other"}}));
    const std::string a = FileTestFolder::readFile(path("source.dpx"));
    const std::string b = FileTestFolder::readFile(path("copy_0001.dpx"));
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < 2048; ++i)
        if (!alwaysWritten(i)) {
            ASSERT_EQ(a[i], b[i]) << "header byte " << i;
        }
    EXPECT_EQ(std::string(b.data() + 36), "copy_0001.dpx");
    EXPECT_EQ(readAll(path("copy_0001.dpx")).value("project"), "Template");

    // Lower-case digits and a short text: the rest comes from a fresh header.
    std::string lower = hex.substr(0, 2 * 800);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_TRUE(write(*other, path("short.dpx"), {{"fileHeader", lower + "5"}}));
    const std::string c = FileTestFolder::readFile(path("short.dpx"));
    EXPECT_EQ(c.substr(0, 4), "SDPX");
    EXPECT_EQ(be32(c, 1424), 0xFFFFFFFFu);
}

TEST(DPXMetadata, templateThatWouldPutPixelsInTheHeaderOnlySeedsIt)
{
    auto raster = makeRaster(Pix::RGB16_, 4, 3);
    ASSERT_TRUE(write(*raster, path("seed.dpx"), {{"copyright", "Kept"}}));
    std::string bytes = FileTestFolder::readFile(path("seed.dpx"));
    putBe32(bytes, 4, 0);          // image data offset
    putBe32(bytes, 780 + 28, 100); // element 0 data offset inside the header
    std::string hex;
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < 2048; ++i) {
        hex += digits[uint8_t(bytes[i]) >> 4];
        hex += digits[uint8_t(bytes[i]) & 15];
    }
    ASSERT_TRUE(write(*raster, path("seeded.dpx"), {{"fileHeader", hex}}));
    const std::string out = FileTestFolder::readFile(path("seeded.dpx"));
    EXPECT_EQ(be32(out, 780 + 28), 2048u);
    EXPECT_EQ(out.size(), size_t(2048 + 4 * 3 * 6));
    EXPECT_EQ(std::string(out.data() + 460), "Kept");
    DPXRasterFileIO dpx;
    std::unique_ptr<Raster> back(createRaster("b", Pix::RGB16_, 0, 3, 0, 2, true));
    ASSERT_TRUE(dpx.readRaster(SequenceFileName(path("seeded.dpx")), *back, 0, 3, 0, 2, 0, 0));
    EXPECT_EQ(std::memcmp(back->data(), raster->data(), 4 * 3 * 6), 0);
}

TEST(DPXMetadata, alphaRowsGoWhereElementOneSays)
{
    auto raster = makeRaster(Pix::RGBA8_, 9, 4);
    ASSERT_TRUE(write(*raster, path("plusa.dpx"), {{"dpx+a", "true"}}));
    std::string bytes = FileTestFolder::readFile(path("plusa.dpx"));
    const uint32_t colourEnd = 2048 + 4 * 28;
    ASSERT_EQ(be32(bytes, 852 + 28), colourEnd);
    // A template whose alpha element starts 500 bytes after the colour data.
    putBe32(bytes, 852 + 28, colourEnd + 500);
    std::string hex;
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < 2048; ++i) {
        hex += digits[uint8_t(bytes[i]) >> 4];
        hex += digits[uint8_t(bytes[i]) & 15];
    }
    ASSERT_TRUE(write(*raster, path("gap.dpx"), {{"fileHeader", hex}}));
    const std::string out = FileTestFolder::readFile(path("gap.dpx"));
    ASSERT_EQ(out.size(), size_t(colourEnd + 500 + 4 * 2));
    EXPECT_EQ(out.substr(colourEnd + 500), bytes.substr(colourEnd, 8));

    DPXRasterFileIO dpx;
    std::unique_ptr<Raster> back(createRaster("b", Pix::RGBA8_, 0, 8, 0, 3, true));
    ASSERT_TRUE(dpx.readRaster(SequenceFileName(path("gap.dpx")), *back, 0, 8, 0, 3, 0, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) {
            float r, g, b, a;
            back->getRGBA(x, y, r, g, b, a);
            EXPECT_EQ(a, (x + y) % 2 ? 1.0f : 0.0f) << x << "," << y;
        }
}

TEST(DPXMetadata, templateOfAnotherSizeKeepsItsNumbersInEitherOrder)
{
    auto small = makeRaster(Pix::RGB10_, 6, 4);
    ASSERT_TRUE(write(*small, path("small.dpx"), {{"xOriginalSize", "1234"}, {"framePosition", "77"}}));
    DPXRasterFileIO dpx;
    const std::string hex = dpx.getMetadataValue(SequenceFileName(path("small.dpx")), "fileHeader");
    auto large = makeRaster(Pix::RGB16_, 8, 5);
    ASSERT_TRUE(write(*large, path("large.dpx"), {{"fileHeader", hex}, {"yOriginalSize", "99"}}));
    const MetadataMap read = readAll(path("large.dpx"));
    EXPECT_EQ(read.value("xOriginalSize"), "1234");
    EXPECT_EQ(read.value("framePosition"), "77");
    EXPECT_EQ(read.value("yOriginalSize"), "99");
    EXPECT_EQ(read.value("bitDepth"), "16");
    std::unique_ptr<Raster> back(createRaster("b", Pix::RGB16_, 0, 7, 0, 4, true));
    ASSERT_TRUE(dpx.readRaster(SequenceFileName(path("large.dpx")), *back, 0, 7, 0, 4, 0, 0));
    EXPECT_EQ(std::memcmp(back->data(), large->data(), 8 * 5 * 6), 0);
}

TEST(DPXMetadata, littleEndianTemplateFromOiiotoolKeepsItsOrder)
{
    if (imagetool::oiiotool().isEmpty())
        GTEST_SKIP() << "oiiotool not found";
    ASSERT_TRUE(imagetool::run({"--pattern", "fill:top=0.1,0.2,0.3:bottom=0.9,0.5,0.1", "8x6", "3", "-d", "uint10",
                                "-o", QString::fromStdString(path("oiio.dpx"))}));
    DPXRasterFileIO dpx;
    const std::string hex = dpx.getMetadataValue(SequenceFileName(path("oiio.dpx")), "fileHeader");
    ASSERT_EQ(hex.substr(0, 8), "58504453");
    auto raster = makeRaster(Pix::RGB10_, 8, 6);
    ASSERT_TRUE(write(*raster, path("ours_le.dpx"), {{"fileHeader", hex}}));
    const std::string a = FileTestFolder::readFile(path("oiio.dpx"));
    const std::string b = FileTestFolder::readFile(path("ours_le.dpx"));
    EXPECT_EQ(b.substr(0, 4), "XPDS");
    for (size_t i = 0; i < 2048; ++i)
        if (!alwaysWritten(i)) {
            ASSERT_EQ(a[i], b[i]) << "header byte " << i;
        }

    imagetool::Dump dump;
    ASSERT_TRUE(imagetool::dump(path("ours_le.dpx"), dump));
    std::unique_ptr<Raster> back(createRaster("b", Pix::RGB16_, 0, 7, 0, 5, true));
    ASSERT_TRUE(dpx.readRaster(SequenceFileName(path("ours_le.dpx")), *back, 0, 7, 0, 5, 0, 0));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(double(reinterpret_cast<const uint16_t*>(back->pixelAddress(x, 5 - y))[c]), dump.at(x, y, c));
}

} // namespace
