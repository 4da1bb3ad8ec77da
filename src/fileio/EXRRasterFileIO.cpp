#include "fileio/EXRRasterFileIO.h"

#include "fileio/EXRCameraInfo.h"
#include "fileio/EXRDescriptorStream.h"
#include "fileio/OSPath.h"
#include "fileio/RasterFileIOManager.h"
#include "fileio/RasterTypeCheck.h"
#include "fileio/RasterWindowCheck.h"
#include "fileio/SafeFileReplace.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "utils/KvAssert.h"
#include "utils/SafeInputFile.h"
#include "utils/SequenceFileName.h"
#include "utils/SystemHardware.h"

#include <OpenEXR/IexBaseExc.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfCompression.h>
#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStdIO.h>
#include <OpenEXR/ImfThreading.h>
#include <OpenEXR/ImfTileDescription.h>
#include <OpenEXR/ImfVecAttribute.h>
#include <OpenEXR/ImfVersion.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace
{

// The largest buffer of one compressed block (a group of scan lines or one
// tile) that a file may make the library allocate, and the most tiles a
// level may have: a damaged header must not make us ask for gigabytes.
constexpr int64_t MAX_BLOCK_BYTES = int64_t(256) << 20;
constexpr int64_t MAX_TILES = int64_t(1) << 20;
constexpr size_t MAX_CHANNELS = 1024;

// The library decodes and encodes with one worker per active processor.
// Resizing its pool is costly and not needed when the count is right.
void setLibraryThreadCount()
{
    const int count = std::max(1, int(SystemHardware::instance().getNumActiveProcessors()));
    if (Imf::globalThreadCount() != count)
        Imf::setGlobalThreadCount(count);
}

// Scan lines held in one compressed block, by compression.
int linesPerBlock(Imf::Compression compression)
{
    switch (compression) {
    case Imf::NO_COMPRESSION:
    case Imf::RLE_COMPRESSION:
    case Imf::ZIPS_COMPRESSION:
        return 1;
    case Imf::ZIP_COMPRESSION:
    case Imf::PXR24_COMPRESSION:
        return 16;
    case Imf::PIZ_COMPRESSION:
    case Imf::B44_COMPRESSION:
    case Imf::B44A_COMPRESSION:
    case Imf::DWAA_COMPRESSION:
        return 32;
    default:
        return 256; // DWAB and anything newer: assume the largest
    }
}

// Whether the header describes a picture a raster can hold and the library
// can read with bounded buffers.
bool saneHeader(const Imf::Header& header)
{
    const Imath::Box2i& dw = header.dataWindow();
    const int64_t width = int64_t(dw.max.x) - dw.min.x + 1;
    const int64_t height = int64_t(dw.max.y) - dw.min.y + 1;
    if (width < 1 || height < 1)
        return false;
    if (!Raster::validWindow(Extents(dw.min.x, dw.max.x, dw.min.y, dw.max.y)))
        return false;

    size_t channels = 0;
    int64_t pixelBytes = 0;
    for (auto it = header.channels().begin(); it != header.channels().end(); ++it) {
        if (++channels > MAX_CHANNELS)
            return false;
        pixelBytes += it.channel().type == Imf::HALF ? 2 : 4;
    }

    if (header.hasTileDescription()) {
        const Imf::TileDescription& tiles = header.tileDescription();
        if (tiles.xSize < 1 || tiles.ySize < 1 || tiles.xSize > Raster::MAX_SIDE || tiles.ySize > Raster::MAX_SIDE)
            return false;
        if (int64_t(tiles.xSize) * tiles.ySize * std::max<int64_t>(pixelBytes, 1) > MAX_BLOCK_BYTES)
            return false;
        // Scan-line reads of a tiled file go through a buffer of one row of
        // tiles across the whole picture.
        if (width * tiles.ySize * pixelBytes > MAX_BLOCK_BYTES)
            return false;
        const int64_t across = (width + tiles.xSize - 1) / tiles.xSize;
        const int64_t down = (height + tiles.ySize - 1) / tiles.ySize;
        return across * down <= MAX_TILES;
    }
    return width * pixelBytes * linesPerBlock(header.compression()) <= MAX_BLOCK_BYTES;
}

// The byte count the library reads for an attribute value of a fixed-size
// type; 0 for types of variable size.
int64_t fixedAttributeSize(const std::string& type)
{
    static const std::pair<const char*, int64_t> sizes[] = {
        {"box2i", 16},  {"box2f", 16},    {"chromaticities", 32}, {"compression", 1}, {"deepImageState", 1},
        {"double", 8},  {"envmap", 1},    {"float", 4},           {"int", 4},         {"keycode", 28},
        {"lineOrder", 1}, {"m33f", 36},   {"m33d", 72},           {"m44f", 64},       {"m44d", 128},
        {"rational", 8}, {"tiledesc", 9}, {"timecode", 8},        {"v2i", 8},         {"v2f", 8},
        {"v2d", 16},    {"v3i", 12},      {"v3f", 12},            {"v3d", 24},
    };
    for (const auto& entry : sizes) {
        if (type == entry.first)
            return entry.second;
    }
    return 0;
}

uint32_t littleEndian32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Whether an attribute value of a type the library parses by its contents
// (channel lists, string lists, previews) is exactly its stated size, so
// that neither the library's reading nor its allocations run past it.
bool valueMatchesSize(const std::string& type, const unsigned char* value, int64_t size)
{
    if (const int64_t fixed = fixedAttributeSize(type))
        return size == fixed;
    if (type == "chlist") {
        int64_t at = 0;
        for (;;) {
            if (at >= size)
                return false; // the list ends with an empty name
            const unsigned char* name = value + at;
            const auto* nul = static_cast<const unsigned char*>(std::memchr(name, 0, size_t(size - at)));
            if (!nul || nul - name > 255)
                return false;
            at += (nul - name) + 1;
            if (nul == name)
                return at == size;
            at += 16; // type, linear flag, three reserved bytes, x and y sampling
            if (at > size)
                return false;
        }
    }
    if (type == "stringvector") {
        for (int64_t at = 0; at < size;) {
            if (size - at < 4)
                return false;
            const int64_t length = int32_t(littleEndian32(value + at));
            at += 4;
            if (length < 0 || length > size - at)
                return false;
            at += length;
        }
        return true;
    }
    if (type == "floatvector")
        return size % 4 == 0;
    if (type == "preview") {
        if (size < 8)
            return false;
        const int64_t pixels = int64_t(littleEndian32(value)) * int64_t(littleEndian32(value + 4));
        return pixels * 4 == size - 8;
    }
    if (type == "idmanifest")
        return size >= 4;
    return true; // strings and types the library keeps as opaque bytes
}

// Walks the attribute lists of every header of the file (name, type name,
// size, value) and answers whether each value fits in what remains of the
// file and is what the library will read for it: the library allocates and
// parses attribute values from the sizes and counts they state.
bool headersFitInFile(std::FILE* f, bool multiPart)
{
    if (std::fseek(f, 0, SEEK_END) != 0)
        return false;
    const long end = std::ftell(f);
    if (end < 8 || std::fseek(f, 8, SEEK_SET) != 0)
        return false;
    // Names are at most 255 bytes with the long-names flag, 31 without.
    const auto readName = [f](std::string& name) {
        name.clear();
        for (;;) {
            const int c = std::fgetc(f);
            if (c == EOF || name.size() > 255)
                return false;
            if (c == 0)
                return true;
            name.push_back(char(c));
        }
    };
    std::string name, type;
    std::vector<unsigned char> value;
    for (int headers = 0;; ++headers) {
        int attributes = 0;
        for (;; ++attributes) {
            if (!readName(name))
                return false;
            if (name.empty())
                break;
            unsigned char size[4];
            if (!readName(type) || type.empty() || std::fread(size, 1, 4, f) != 4)
                return false;
            const int64_t bytes = int32_t(littleEndian32(size));
            const long at = std::ftell(f);
            if (bytes < 0 || at < 0 || bytes > int64_t(end) - at)
                return false;
            value.resize(size_t(bytes));
            if (bytes > 0 && std::fread(value.data(), 1, size_t(bytes), f) != size_t(bytes))
                return false;
            if (!valueMatchesSize(type, value.data(), bytes))
                return false;
        }
        // A single-part file has one header; a multi-part list ends with an
        // empty header.
        if (!multiPart || attributes == 0)
            return headers > 0 || attributes > 0;
    }
}

// The library reads through a descriptor that SafeInputFile opened, so that
// it never opens by name what was not checked to be a regular file.
class DescriptorStream : public Imf::IStream
{
public:
    DescriptorStream(const std::string& path, SafeInputFile& file)
        : Imf::IStream(path.c_str()), fd_(file.release())
    {
    }
    ~DescriptorStream() override { ::close(fd_); }
    DescriptorStream(const DescriptorStream&) = delete;
    DescriptorStream& operator=(const DescriptorStream&) = delete;

    bool read(char c[], int n) override
    {
        int64_t done = 0;
        while (done < n) {
            const ssize_t got = ::pread(fd_, c + done, size_t(n - done), off_t(position_ + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                throw IEX_NAMESPACE::InputExc("Unexpected end of file.");
            done += got;
        }
        position_ += uint64_t(n);
        return true;
    }
    uint64_t tellg() override { return position_; }
    void seekg(uint64_t position) override { position_ = position; }
    int descriptor() const { return fd_; }

private:
    int fd_;
    uint64_t position_ = 0;
};

// Opens an OpenEXR file and reads its first header without creating the
// library's file object (which sizes its buffers from the header). Null for
// files that cannot be opened as regular files, are no OpenEXR image or whose
// header fails saneHeader. May throw.
std::unique_ptr<DescriptorStream> openSaneHeader(const std::string& path, Imf::Header& header)
{
    SafeInputFile file;
    if (!file.open(path))
        return nullptr;
    auto stream = std::make_unique<DescriptorStream>(path, file);
    unsigned char start[8];
    {
        const int copy = ::fcntl(stream->descriptor(), F_DUPFD_CLOEXEC, 0);
        std::FILE* f = copy < 0 ? nullptr : ::fdopen(copy, "rb");
        if (!f) {
            if (copy >= 0)
                ::close(copy);
            return nullptr;
        }
        const size_t got = std::fread(start, 1, sizeof(start), f);
        if (got != sizeof(start) || !Imf::isImfMagic(reinterpret_cast<const char*>(start))) {
            std::fclose(f);
            return nullptr;
        }
        const int version = int(uint32_t(start[4]) | uint32_t(start[5]) << 8 | uint32_t(start[6]) << 16 |
                                uint32_t(start[7]) << 24);
        const bool fits = Imf::getVersion(version) == Imf::EXR_VERSION && Imf::supportsFlags(Imf::getFlags(version)) &&
                          !Imf::isNonImage(version) && headersFitInFile(f, Imf::isMultiPart(version));
        std::fclose(f);
        if (!fits)
            return nullptr;
    }
    const int version = int(uint32_t(start[4]) | uint32_t(start[5]) << 8 | uint32_t(start[6]) << 16 |
                            uint32_t(start[7]) << 24);
    stream->seekg(8);
    int headerVersion = version;
    header.readFrom(*stream, headerVersion);
    if (!saneHeader(header))
        return nullptr;
    stream->seekg(0);
    return stream;
}

bool readSaneHeader(const std::string& path, Imf::Header& header)
{
    return openSaneHeader(path, header) != nullptr;
}

// An input file whose header passed the checks, with the stream it reads.
class CheckedInput
{
public:
    explicit operator bool() const { return file_ != nullptr; }
    Imf::InputFile* operator->() const { return file_.get(); }
    Imf::InputFile& operator*() const { return *file_; }

    std::unique_ptr<DescriptorStream> stream_;
    std::unique_ptr<Imf::InputFile> file_; // declared after the stream it reads, so destroyed first
};

// An opened input file whose header passed the checks; empty otherwise.
CheckedInput openInput(const std::string& path)
{
    CheckedInput input;
    Imf::Header header;
    input.stream_ = openSaneHeader(path, header);
    if (!input.stream_)
        return input;
    input.file_ = std::make_unique<Imf::InputFile>(*input.stream_, Imf::globalThreadCount());
    // The library's own view of the header must agree with what was checked.
    if (input.file_->header().dataWindow() != header.dataWindow() || !saneHeader(input.file_->header()))
        input.file_.reset();
    return input;
}

// A slice whose file pixel (x, y) is stored at address(x, y) = origin +
// (x - originX) * xStride + (y - originY) * yStride, computed without
// forming out-of-range pointers.
Imf::Slice floatSlice(uint8_t* origin, int originX, int originY, int64_t xStride, int64_t yStride, double fill)
{
    const uintptr_t base = reinterpret_cast<uintptr_t>(origin) - uintptr_t(int64_t(originX) * xStride) -
                           uintptr_t(int64_t(originY) * yStride);
    return Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(base), size_t(xStride), size_t(yStride), 1, 1, fill);
}

// The request of a read: the raster window shifted by (fileX, fileY) and
// clipped to the data window. False when nothing overlaps or when the window
// is not inside an allocated raster.
bool clipRequest(const Raster& raster, int x0, int x1, int y0, int y1, int fileX, int fileY,
                 const Imath::Box2i& dataWindow, Imath::Box2i& clip)
{
    if (!rasterWindowInside(raster, x0, x1, y0, y1))
        return false;
    const int64_t xmin = std::max<int64_t>(int64_t(x0) + fileX, dataWindow.min.x);
    const int64_t xmax = std::min<int64_t>(int64_t(x1) + fileX, dataWindow.max.x);
    const int64_t ymin = std::max<int64_t>(int64_t(y0) + fileY, dataWindow.min.y);
    const int64_t ymax = std::min<int64_t>(int64_t(y1) + fileY, dataWindow.max.y);
    if (xmin > xmax || ymin > ymax)
        return false;
    clip = Imath::Box2i(Imath::V2i(int(xmin), int(ymin)), Imath::V2i(int(xmax), int(ymax)));
    return true;
}

// One float channel a read stores: its name, its byte offset in the raster
// pixel and the value it takes where the file lacks the channel.
struct ReadChannel
{
    std::string name;
    int byteOffset;
    double fill;
};

// Reads the channels of the clipped request into the raster: file (x, y) goes
// to raster (x - fileX, y0 + y1 + fileY - y).
//
// The library always fills whole scan lines of the data window, so the frame
// buffer may point straight into the raster only when the request spans the
// data window's full width; otherwise lines are read into a buffer in groups
// and the requested columns copied, so nothing outside the window is touched.
void readChannels(Imf::InputFile& in, Raster& raster, const std::vector<ReadChannel>& channels, int y0, int y1,
                  int fileX, int fileY, const Imath::Box2i& clip)
{
    const Imath::Box2i& dw = in.header().dataWindow();
    const int64_t pixelBytes = raster.pixelSize();
    const int64_t rowBytes = raster.width64() * pixelBytes;
    const auto rasterRow = [&](int64_t y) { return int(int64_t(y0) + y1 + fileY - y); };

    if (clip.min.x == dw.min.x && clip.max.x == dw.max.x) {
        Imf::FrameBuffer frameBuffer;
        uint8_t* first = raster.pixelAddress(int(int64_t(clip.min.x) - fileX), rasterRow(clip.min.y));
        for (const ReadChannel& channel : channels)
            frameBuffer.insert(channel.name, floatSlice(first + channel.byteOffset, clip.min.x, clip.min.y,
                                                        pixelBytes, -rowBytes, channel.fill));
        in.setFrameBuffer(frameBuffer);
        in.readPixels(clip.min.y, clip.max.y);
        return;
    }

    const int64_t lineWidth = int64_t(dw.max.x) - dw.min.x + 1;
    const int64_t count = int64_t(channels.size());
    const int64_t lineBytes = lineWidth * count * 4;
    const int64_t clipLines = int64_t(clip.max.y) - clip.min.y + 1;
    const int64_t groupLines = std::clamp<int64_t>((int64_t(16) << 20) / std::max<int64_t>(lineBytes, 1), 1, clipLines);
    std::vector<float> lines(size_t(groupLines * lineWidth * count));
    uint8_t* buffer = reinterpret_cast<uint8_t*>(lines.data());
    for (int64_t top = clip.min.y; top <= clip.max.y; top += groupLines) {
        const int64_t bottom = std::min<int64_t>(top + groupLines - 1, clip.max.y);
        Imf::FrameBuffer frameBuffer;
        for (int64_t c = 0; c < count; ++c)
            frameBuffer.insert(channels[size_t(c)].name, floatSlice(buffer + 4 * c, dw.min.x, int(top), 4 * count,
                                                                    lineBytes, channels[size_t(c)].fill));
        in.setFrameBuffer(frameBuffer);
        in.readPixels(int(top), int(bottom));
        for (int64_t y = top; y <= bottom; ++y) {
            const float* line = lines.data() + (y - top) * lineWidth * count;
            for (int64_t x = clip.min.x; x <= clip.max.x; ++x) {
                uint8_t* pixel = raster.pixelAddress(int(x - fileX), rasterRow(y));
                const float* values = line + (x - dw.min.x) * count;
                for (int64_t c = 0; c < count; ++c)
                    std::memcpy(pixel + channels[size_t(c)].byteOffset, &values[c], 4);
            }
        }
    }
}

// One channel a writer takes from a raster.
struct ChannelSource
{
    const char* name;
    const Raster* raster;
    int byteOffset;
};

// Writes the channels of the window x0..x1, y0..y1 as one file through a
// temporary, so a failed write leaves an earlier file whole.
bool writeChannels(const SequenceFileName& file, int x0, int x1, int y0, int y1,
                   const std::vector<ChannelSource>& channels, const EXRCameraInfo* camera)
{
    if (x0 > x1 || y0 > y1)
        return false;
    const int64_t width = int64_t(x1) - x0 + 1;
    const int64_t height = int64_t(y1) - y0 + 1;
    if (width > Raster::MAX_SIDE || height > Raster::MAX_SIDE)
        return false;
    for (const ChannelSource& channel : channels) {
        if (!rasterWindowInside(*channel.raster, x0, x1, y0, y1))
            return false;
    }

    try {
        Imf::Header header(int(width), int(height), 1.0f, Imath::V2f(0.0f, 0.0f), 1.0f, Imf::INCREASING_Y,
                           Imf::ZIP_COMPRESSION);
        if (camera) {
            header.insert("near", Imf::FloatAttribute(camera->near));
            header.insert("far", Imf::FloatAttribute(camera->far));
            header.insert("trans", Imf::V3fAttribute(Imath::V3f(float(camera->trans[0]), float(camera->trans[1]),
                                                                 float(camera->trans[2]))));
            header.insert("rot", Imf::V3fAttribute(Imath::V3f(float(camera->rot[0]), float(camera->rot[1]),
                                                               float(camera->rot[2]))));
            header.insert("focal", Imf::FloatAttribute(camera->focal));
            header.insert("asp", Imf::FloatAttribute(camera->asp));
        }

        // File line k is raster row y1 - k, file column i raster column x0 + i.
        Imf::FrameBuffer frameBuffer;
        for (const ChannelSource& channel : channels) {
            const Raster& raster = *channel.raster;
            const int64_t pixelBytes = raster.pixelSize();
            const int64_t rowBytes = raster.width64() * pixelBytes;
            uint8_t* origin = const_cast<uint8_t*>(raster.pixelAddress(x0, y1)) + channel.byteOffset;
            header.channels().insert(channel.name, Imf::Channel(Imf::FLOAT, 1, 1, false));
            frameBuffer.insert(channel.name, floatSlice(origin, 0, 0, pixelBytes, -rowBytes, 0.0));
        }

        setLibraryThreadCount();
        SafeFileReplace save(osPath(file));
        if (save.descriptor() < 0)
            return false;
        EXRDescriptorStream stream(save.descriptor(), save.tempPath().c_str());
        {
            Imf::OutputFile out(stream, header, Imf::globalThreadCount());
            out.setFrameBuffer(frameBuffer);
            out.writePixels(int(height));
        }
        return !stream.failed() && save.commit();
    } catch (...) {
        return false;
    }
}

// The colour channels of an RGBF or RGBAF raster, and the alpha under the
// given name for RGBAF and AF.
void addColourChannels(std::vector<ChannelSource>& channels, const Raster& raster, const char* alphaName,
                       bool withAlpha)
{
    const int type = raster.pixelType();
    if (type == Pix::RGBF_ || type == Pix::RGBAF_) {
        channels.push_back({"R", &raster, 0});
        channels.push_back({"G", &raster, 4});
        channels.push_back({"B", &raster, 8});
        if (type == Pix::RGBAF_ && withAlpha)
            channels.push_back({alphaName, &raster, 12});
    } else if (type == Pix::AF_ && withAlpha) {
        channels.push_back({alphaName, &raster, 0});
    }
}

// The first two floats of an RGBF or RGBAF raster under two names.
void addVectorChannels(std::vector<ChannelSource>& channels, const Raster* raster, const char* u, const char* v)
{
    if (raster && (raster->pixelType() == Pix::RGBF_ || raster->pixelType() == Pix::RGBAF_)) {
        channels.push_back({u, raster, 0});
        channels.push_back({v, raster, 4});
    }
}

} // namespace

EXRRasterFileIO::EXRRasterFileIO()
    : RasterFileIO(0)
{
}

EXRRasterFileIO::EXRRasterFileIO(const EXRRasterFileIO& other) = default;

EXRRasterFileIO::~EXRRasterFileIO() = default;

RasterFileIO* EXRRasterFileIO::clone() const
{
    return new EXRRasterFileIO(*this);
}

std::string EXRRasterFileIO::getName() const
{
    return "EXR";
}

std::string EXRRasterFileIO::getDescription() const
{
    return "OpenEXR File Format";
}

std::string EXRRasterFileIO::getExtension() const
{
    return "exr";
}

bool EXRRasterFileIO::canReadPixelType(int pixelType) const
{
    return pixelType == Pix::ANY_ || pixelType == Pix::RGBF_ || pixelType == Pix::RGBAF_ ||
           pixelType == Pix::AF_ || pixelType == Pix::ANYF_;
}

bool EXRRasterFileIO::canWritePixelType(int pixelType) const
{
    return canReadPixelType(pixelType);
}

bool EXRRasterFileIO::supportsBitDepth(int bits) const
{
    return bits == 32;
}

bool EXRRasterFileIO::isFormatFile(const SequenceFileName& file, const uint8_t* header, unsigned headerBytes) const
{
    char magic[4];
    if (header && headerBytes >= 4) {
        std::copy(header, header + 4, magic);
    } else {
        std::FILE* f = SafeInputFile::openStream(osPath(file));
        if (!f)
            return false;
        const size_t got = std::fread(magic, 1, 4, f);
        std::fclose(f);
        if (got != 4)
            return false;
    }
    return Imf::isImfMagic(magic);
}

bool EXRRasterFileIO::readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0,
                               int& x1, int& y0, int& y1)
{
    try {
        CheckedInput in = openInput(osPath(file));
        if (!in)
            return false;
        const Imf::ChannelList& list = in->header().channels();
        const bool r = list.findChannel("R"), g = list.findChannel("G"), b = list.findChannel("B");
        const bool a = list.findChannel("A"), y = list.findChannel("Y");
        if (r && g && b && a) {
            channels = CHANNELS_RGBA;
            pixelType = Pix::RGBAF_;
        } else if (r && g && b) {
            channels = CHANNELS_RGB;
            pixelType = Pix::RGBF_;
        } else if (a || y) {
            channels = CHANNELS_SINGLE;
            pixelType = Pix::AF_;
        } else {
            channels = CHANNELS_UNSUPPORTED;
            pixelType = Pix::RGBF_;
        }
        bitDepth = 4;
        const Imath::Box2i& dw = in->header().dataWindow();
        x0 = dw.min.x;
        x1 = dw.max.x;
        y0 = dw.min.y;
        y1 = dw.max.y;
        return true;
    } catch (...) {
        return false;
    }
}

bool EXRRasterFileIO::readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1,
                                 int fileX, int fileY)
{
    const int type = raster.pixelType();
    if (!acceptRasterType(type == Pix::RGBF_ || type == Pix::RGBAF_ || type == Pix::AF_))
        return false;
    try {
        CheckedInput in = openInput(osPath(file));
        if (!in)
            return false;
        Imath::Box2i clip;
        if (!clipRequest(raster, x0, x1, y0, y1, fileX, fileY, in->header().dataWindow(), clip))
            return false;
        setLibraryThreadCount();

        std::vector<ReadChannel> channels;
        if (type == Pix::AF_) {
            channels.push_back({in->header().channels().findChannel("A") ? "A" : "Y", 0, 0.0});
        } else {
            channels.push_back({"R", 0, 0.0});
            channels.push_back({"G", 4, 0.0});
            channels.push_back({"B", 8, 0.0});
            if (type == Pix::RGBAF_)
                channels.push_back({"A", 12, 1.0});
        }
        readChannels(*in, raster, channels, y0, y1, fileX, fileY, clip);
        return true;
    } catch (...) {
        return false;
    }
}

bool EXRRasterFileIO::writeRaster(const SequenceFileName& file, const Raster& raster, int x0, int x1, int y0, int y1,
                                  const MetadataMap& metadata)
{
    return writeRaster(file, raster, x0, x1, y0, y1, metadata, nullptr);
}

bool EXRRasterFileIO::writeRaster(const SequenceFileName& file, const Raster& raster, int x0, int x1, int y0, int y1,
                                  const MetadataMap& metadata, const EXRCameraInfo* camera)
{
    const auto it = metadata.find("alphaChannel");
    const char* alphaName = it != metadata.end() && it->second == "Z" ? "Z" : "A";
    std::vector<ChannelSource> channels;
    addColourChannels(channels, raster, alphaName, true);
    return writeChannels(file, x0, x1, y0, y1, channels, camera);
}

bool EXRRasterFileIO::writeRGBAZRaster(const SequenceFileName& file, const Raster& rgbRaster, const Raster& zRaster,
                                       int x0, int x1, int y0, int y1, const MetadataMap&,
                                       const EXRCameraInfo* camera)
{
    KV_ASSERT(rgbRaster.extents() == zRaster.extents());
    std::vector<ChannelSource> channels;
    addColourChannels(channels, rgbRaster, "A", true);
    if (zRaster.pixelType() == Pix::AF_)
        channels.push_back({"Z", &zRaster, 0});
    return writeChannels(file, x0, x1, y0, y1, channels, camera);
}

bool EXRRasterFileIO::writeUVRaster(const SequenceFileName& file, const Raster* rgbRaster, const Raster* uvRaster,
                                    int x0, int x1, int y0, int y1, const MetadataMap&)
{
    if (rgbRaster && uvRaster)
        KV_ASSERT(rgbRaster->extents() == uvRaster->extents());
    std::vector<ChannelSource> channels;
    if (rgbRaster)
        addColourChannels(channels, *rgbRaster, "A", false);
    addVectorChannels(channels, uvRaster, "U", "V");
    return writeChannels(file, x0, x1, y0, y1, channels, nullptr);
}

bool EXRRasterFileIO::writeMotionRasters(const SequenceFileName& file, const Raster* rgbRaster,
                                         const Raster* forwardRaster, const Raster* backwardRaster, int x0, int x1,
                                         int y0, int y1, const MetadataMap&)
{
    if (forwardRaster && backwardRaster)
        KV_ASSERT(forwardRaster->extents() == backwardRaster->extents());
    if (rgbRaster && forwardRaster)
        KV_ASSERT(rgbRaster->extents() == forwardRaster->extents());
    if (rgbRaster && backwardRaster)
        KV_ASSERT(rgbRaster->extents() == backwardRaster->extents());
    std::vector<ChannelSource> channels;
    if (rgbRaster)
        addColourChannels(channels, *rgbRaster, "A", false);
    addVectorChannels(channels, forwardRaster, "forward.u", "forward.v");
    addVectorChannels(channels, backwardRaster, "backward.u", "backward.v");
    return writeChannels(file, x0, x1, y0, y1, channels, nullptr);
}

bool EXRRasterFileIO::hasChannel(const std::string& channel, const SequenceFileName& file)
{
    try {
        Imf::Header header;
        if (!readSaneHeader(osPath(file), header))
            return false;
        return header.channels().findChannel(channel) != nullptr;
    } catch (...) {
        return false;
    }
}

bool EXRRasterFileIO::readChannelRaster(const std::string& channel, const SequenceFileName& file, Raster& raster,
                                        int x0, int x1, int y0, int y1, int fileX, int fileY)
{
    const int type = raster.pixelType();
    if (!acceptRasterType(type == Pix::RGBAF_ || type == Pix::AF_))
        return false;
    try {
        CheckedInput in = openInput(osPath(file));
        if (!in || !in->header().channels().findChannel(channel))
            return false;
        Imath::Box2i clip;
        if (!clipRequest(raster, x0, x1, y0, y1, fileX, fileY, in->header().dataWindow(), clip))
            return false;
        setLibraryThreadCount();
        const std::vector<ReadChannel> channels = {{channel, type == Pix::RGBAF_ ? 12 : 0,
                                                    type == Pix::RGBAF_ ? 1.0 : 0.0}};
        readChannels(*in, raster, channels, y0, y1, fileX, fileY, clip);
        return true;
    } catch (...) {
        return false;
    }
}

bool initialiseEXRRasterFileIO()
{
    EXRRasterFileIO format;
    return RasterFileIOManager::instance()->registerFormat(format);
}
