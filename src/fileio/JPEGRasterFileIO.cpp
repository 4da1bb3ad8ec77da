#include "fileio/JPEGRasterFileIO.h"

#include "fileio/OSPath.h"
#include "fileio/PictureClaimCheck.h"
#include "fileio/RasterFileIOManager.h"
#include "fileio/RasterWindowCheck.h"
#include "fileio/SafeFileReplace.h"
#include "fileio/ScaledRowPlacer.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/SafeInputFile.h"
#include "utils/SequenceFileName.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>

// jpeglib.h first: it says which optional codings, and so which messages,
// the library has.
#include <jpeglib.h>
#include <jerror.h>
#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>
#include <libexif/exif-tag.h>

namespace {

// The library's standard error manager with a way back to the operation
// that started the library: fatal errors unwind by longjmp, since the
// library is C and cannot pass exceptions through its frames.
struct JPEGErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

std::atomic<FILE*> messageStream{nullptr};

FILE* messages()
{
    FILE* stream = messageStream.load();
    return stream ? stream : stderr;
}

extern "C" void jpegErrorExit(j_common_ptr cinfo)
{
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    std::fprintf(messages(), "JPEGRasterFileIO error: %s\n", message);
    std::longjmp(reinterpret_cast<JPEGErrorManager*>(cinfo->err)->jump, 1);
}

// Whether a warning says that coded data is damaged or missing. The library
// goes on past such data, filling what it could not decode with grey, and
// would call the read a success.
bool damagedData(int code)
{
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HUFF_BAD_CODE:
#if JPEG_LIB_VERSION >= 70 || defined(D_ARITH_CODING_SUPPORTED)
    case JWRN_ARITH_BAD_CODE:
#endif
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
        return true;
    default:
        return false;
    }
}

// Warnings keep the library's handling, except those of damaged or missing
// data, which end the operation as errors.
extern "C" void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && damagedData(cinfo->err->msg_code))
        (*cinfo->err->error_exit)(cinfo);
    jpeg_error_mgr defaults;
    jpeg_std_error(&defaults);
    defaults.emit_message(cinfo, level);
}

// The library's own warnings, as its default prints them.
extern "C" void jpegOutputMessage(j_common_ptr cinfo)
{
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    std::fprintf(messages(), "%s\n", message);
}

void installErrorManager(JPEGErrorManager& manager)
{
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = jpegErrorExit;
    manager.pub.emit_message = jpegEmitMessage;
    manager.pub.output_message = jpegOutputMessage;
}

// Memory the decoder may take for whole-image buffers (progressive files):
// a header that announces a huge picture fails cleanly instead of
// exhausting memory.
constexpr long kMaxDecoderMemory = 1L << 30;

// Pixels a byte of an arithmetic-coded flat picture may hold, with room.
constexpr uint64_t MAX_ARITHMETIC_PIXELS_PER_BYTE = uint64_t(1) << 15;

bool supportedType(int pixelType)
{
    switch (pixelType) {
    case Pix::RGB8_:
    case Pix::RGBA8_:
    case Pix::A8_:
    case Pix::RGB16_:
    case Pix::RGBA16_:
    case Pix::A16_:
    case Pix::ANY_:
    case Pix::ANY8_:
    case Pix::ANY16_:
        return true;
    default:
        return false;
    }
}

// Copies n decoded pixels of comps components (1 grey, 3 RGB) into the
// raster's pixel type at out.
void storeRow(int type, const JSAMPLE* in, int comps, uint8_t* out, int n)
{
    for (int i = 0; i < n; ++i, in += comps) {
        const uint8_t r = in[0], g = in[comps > 1 ? 1 : 0], b = in[comps > 1 ? 2 : 0];
        switch (type) {
        case Pix::RGB8_:
            out[4 * i] = r;
            out[4 * i + 1] = g;
            out[4 * i + 2] = b;
            break;
        case Pix::RGBA8_:
            out[4 * i] = r;
            out[4 * i + 1] = g;
            out[4 * i + 2] = b;
            out[4 * i + 3] = 255;
            break;
        case Pix::A8_:
            out[i] = r;
            break;
        case Pix::RGB16_: {
            auto* p = reinterpret_cast<PixelRGB16*>(out) + i;
            p->r = uint16_t(r * 257);
            p->g = uint16_t(g * 257);
            p->b = uint16_t(b * 257);
            break;
        }
        case Pix::RGBA16_: {
            auto* p = reinterpret_cast<PixelRGBA16*>(out) + i;
            p->r = uint16_t(r * 257);
            p->g = uint16_t(g * 257);
            p->b = uint16_t(b * 257);
            p->a = 65535;
            break;
        }
        case Pix::A16_:
            reinterpret_cast<PixelA16*>(out)[i].a = uint16_t(r * 257);
            break;
        default:
            break;
        }
    }
}

// Takes n raster pixels at in into comps samples each (3 RGB, 1 grey).
void loadRow(int type, const uint8_t* in, JSAMPLE* out, int n)
{
    for (int i = 0; i < n; ++i) {
        switch (type) {
        case Pix::RGB8_:
        case Pix::RGBA8_:
            out[3 * i] = in[4 * i];
            out[3 * i + 1] = in[4 * i + 1];
            out[3 * i + 2] = in[4 * i + 2];
            break;
        case Pix::A8_:
            out[i] = in[i];
            break;
        case Pix::RGB16_: {
            const auto* p = reinterpret_cast<const PixelRGB16*>(in) + i;
            out[3 * i] = JSAMPLE(p->r >> 8);
            out[3 * i + 1] = JSAMPLE(p->g >> 8);
            out[3 * i + 2] = JSAMPLE(p->b >> 8);
            break;
        }
        case Pix::RGBA16_: {
            const auto* p = reinterpret_cast<const PixelRGBA16*>(in) + i;
            out[3 * i] = JSAMPLE(p->r >> 8);
            out[3 * i + 1] = JSAMPLE(p->g >> 8);
            out[3 * i + 2] = JSAMPLE(p->b >> 8);
            break;
        }
        case Pix::A16_:
            out[i] = JSAMPLE(reinterpret_cast<const PixelA16*>(in)[i].a >> 8);
            break;
        default:
            break;
        }
    }
}

// The names of every EXIF tag some IFD records, without the pointer tags;
// built once.
const MetadataMap& exifTagKeys()
{
    static const MetadataMap keys = [] {
        MetadataMap map;
        for (int ifd = 0; ifd < EXIF_IFD_COUNT; ++ifd) {
            for (int tag = 0; tag < 65535; ++tag) {
                const char* name = exif_tag_get_name_in_ifd(ExifTag(tag), ExifIfd(ifd));
                if (name && !std::strstr(name, "IFD"))
                    map.emplace(name, std::string());
            }
        }
        return map;
    }();
    return keys;
}

// The decompression of readInfo and readRaster: no C++ object with a
// destructor may live across the library calls, which may leave by longjmp.
struct ReadRequest
{
    // readRaster only: raster null for readInfo.
    Raster* raster = nullptr;
    int x0 = 0, y0 = 0;
    int fileX = 0, fileY = 0;
    int x1 = 0, y1 = 0;
    // Scaled reads instead of a region: every decoded row, its picture row
    // counted from the bottom, is handed to this function (which must not
    // throw) in place of being stored.
    void (*takeRow)(void* context, int64_t pictureRow, const JSAMPLE* samples, int components) = nullptr;
    void* context = nullptr;
    // Answers.
    int components = 0;
    int width = 0, height = 0;
};

bool decompress(FILE* f, ReadRequest& request)
{
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    JPEGErrorManager error;
    installErrorManager(error);
    cinfo.err = &error.pub;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    // The claimed picture is held against the file before the decoder sizes
    // anything from it. Huffman coding spends at least a bit on each block of
    // 64 pixels; arithmetic coding can spend far less on a flat picture.
    const uint64_t maxPixelsPerByte = cinfo.arith_code ? MAX_ARITHMETIC_PIXELS_PER_BYTE : uint64_t(1) << 10;
    struct stat status = {};
    if (::fstat(fileno(f), &status) != 0 || status.st_size < 0 ||
        !pictureClaimPlausible(cinfo.image_width, cinfo.image_height, uint64_t(status.st_size), maxPixelsPerByte)) {
        std::fprintf(messages(), "JPEGRasterFileIO error: a %ux%u picture cannot be held in %lld bytes\n",
                     unsigned(cinfo.image_width), unsigned(cinfo.image_height), (long long)status.st_size);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }

    Raster* raster = request.raster;
    const int type = raster ? raster->pixelType() : 0;
    if (raster) {
        if (cinfo.jpeg_color_space == JCS_GRAYSCALE)
            cinfo.out_color_space = JCS_GRAYSCALE;
        else if (cinfo.jpeg_color_space == JCS_YCbCr)
            // Alpha-only rasters take the luma as it is stored.
            cinfo.out_color_space = Pix::numChannels(type) == 1 ? JCS_GRAYSCALE : JCS_RGB;
        else
            ERREXIT(&cinfo, JERR_CONVERSION_NOTIMPL);
    }
    if (raster)
        jpeg_start_decompress(&cinfo);
    else
        jpeg_calc_output_dimensions(&cinfo); // the sizes without starting the decoder
    request.components = cinfo.output_components;
    request.width = int(cinfo.output_width);
    request.height = int(cinfo.output_height);
    if (!raster) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }

    const int64_t W = cinfo.output_width, H = cinfo.output_height;
    // Rows go either to the caller's row taker (scaled reads) or into the
    // requested region of the raster.
    int64_t xmin = 0, xmax = -1, ymin = 0, ymax = -1;
    if (request.takeRow) {
        // A file changed since its size was read.
        if (raster->width64() != W) {
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
    } else {
        xmin = std::max<int64_t>(request.fileX, 0);
        xmax = std::min<int64_t>(int64_t(request.fileX) + request.x1 - request.x0, W - 1);
        ymin = std::max<int64_t>(request.fileY, 0);
        ymax = std::min<int64_t>(int64_t(request.fileY) + request.y1 - request.y0, H - 1);
        if (xmin > xmax || ymin > ymax) {
            jpeg_destroy_decompress(&cinfo);
            return true;
        }
    }
    const int comps = cinfo.output_components;
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                JDIMENSION(W * comps), 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int64_t s = cinfo.output_scanline;
        // A source that cannot deliver ends the loop; finishing then
        // reports the missing rows as an error.
        if (jpeg_read_scanlines(&cinfo, row, 1) != 1)
            break;
        const int64_t i = H - 1 - s;
        if (request.takeRow) {
            request.takeRow(request.context, i, row[0], comps);
            continue;
        }
        if (i < ymin || i > ymax)
            continue;
        uint8_t* out = raster->pixelAddress(request.x0, int(request.y0 + i - ymin));
        storeRow(type, row[0] + xmin * comps, comps, out, int(xmax - xmin + 1));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool compress(FILE* f, const Raster& raster, int x0, int x1, int y0, int y1)
{
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    JPEGErrorManager error;
    installErrorManager(error);
    cinfo.err = &error.pub;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);

    const int type = raster.pixelType();
    const bool grey = Pix::numChannels(type) == 1;
    const int64_t width = int64_t(x1) - x0 + 1, height = int64_t(y1) - y0 + 1;
    // Sides beyond the format's limit are refused by the library itself.
    cinfo.image_width = JDIMENSION(std::min<int64_t>(width, 0x7fffffff));
    cinfo.image_height = JDIMENSION(std::min<int64_t>(height, 0x7fffffff));
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, grey ? JCS_GRAYSCALE : JCS_YCbCr);
    jpeg_start_compress(&cinfo, TRUE);

    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                JDIMENSION(width * cinfo.input_components), 1);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int rasterRow = int(y1 - int64_t(cinfo.next_scanline));
        loadRow(type, raster.pixelAddress(x0, rasterRow), row[0], int(width));
        jpeg_write_scanlines(&cinfo, row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

JPEGRasterFileIO::JPEGRasterFileIO()
    : RasterFileIO(0)
{
}

RasterFileIO* JPEGRasterFileIO::clone() const
{
    return new JPEGRasterFileIO(*this);
}

bool JPEGRasterFileIO::canReadPixelType(int pixelType) const
{
    return supportedType(pixelType);
}

bool JPEGRasterFileIO::canWritePixelType(int pixelType) const
{
    return supportedType(pixelType);
}

bool JPEGRasterFileIO::isFormatFile(const SequenceFileName& file, const uint8_t* header, unsigned headerBytes) const
{
    uint8_t bytes[2];
    if (header && headerBytes > 1) {
        bytes[0] = header[0];
        bytes[1] = header[1];
    } else {
        FILE* f = SafeInputFile::openStream(osPath(file));
        if (!f)
            return false;
        const bool ok = std::fread(bytes, 1, 2, f) == 2;
        std::fclose(f);
        if (!ok)
            return false;
    }
    return bytes[0] == 0xFF && bytes[1] == 0xD8;
}

uint64_t JPEGRasterFileIO::maxPixelsPerByte() const
{
    return MAX_ARITHMETIC_PIXELS_PER_BYTE;
}

bool JPEGRasterFileIO::readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0,
                                int& x1, int& y0, int& y1)
{
    FILE* f = SafeInputFile::openStream(osPath(file));
    if (!f)
        return false;
    ReadRequest request;
    const bool ok = decompress(f, request);
    std::fclose(f);
    if (!ok)
        return false;
    if (request.components == 1) {
        channels = CHANNELS_SINGLE;
        pixelType = Pix::A8_;
    } else if (request.components == 3) {
        channels = CHANNELS_RGB;
        pixelType = Pix::RGB8_;
    } else {
        channels = CHANNELS_UNSUPPORTED;
        pixelType = Pix::INVALID_;
    }
    bitDepth = 8;
    x0 = 0;
    x1 = request.width - 1;
    y0 = 0;
    y1 = request.height - 1;
    return pixelType != Pix::INVALID_;
}

bool JPEGRasterFileIO::readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1,
                                  int fileX, int fileY)
{
    const int type = raster.pixelType();
    if (!Pix::isPixelStructure(type) || !supportedType(type) || !rasterWindowInside(raster, x0, x1, y0, y1))
        return false;
    FILE* f = SafeInputFile::openStream(osPath(file));
    if (!f)
        return false;
    ReadRequest request;
    request.raster = &raster;
    request.x0 = x0;
    request.x1 = x1;
    request.y0 = y0;
    request.y1 = y1;
    request.fileX = fileX;
    request.fileY = fileY;
    const bool ok = decompress(f, request);
    std::fclose(f);
    return ok;
}

bool JPEGRasterFileIO::readScaledRaster(const SequenceFileName& file, Raster& raster, bool keepAspect)
{
    const int type = raster.pixelType();
    if (!Pix::isPixelStructure(type) || !supportedType(type) || !raster.hasPixels())
        return false;
    int channels = 0, pixelType = 0, bitDepth = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!readInfo(file, channels, pixelType, bitDepth, x0, x1, y0, y1))
        return false;
    const Extents picture(x0, x1, y0, y1);
    if (!Raster::validWindow(picture))
        return false;

    // One decoded row at a time: the decoder runs once, and memory stays
    // that of the raster, a row and a block of gathered rows.
    constexpr uint64_t gatheredBytes = uint64_t(8) << 20;
    struct Rows
    {
        ScaledRowPlacer placer;
        std::unique_ptr<Raster> row;
        bool failed;
    };
    Rows rows{{raster, picture, keepAspect, false, gatheredBytes},
              std::unique_ptr<Raster>(createRaster("row", type, x0, x1, 0, 0, true)),
              false};
    if (!rows.row || !rows.row->hasPixels())
        return false;

    FILE* f = SafeInputFile::openStream(osPath(file));
    if (!f)
        return false;
    ReadRequest request;
    // The row raster chooses the output colours.
    request.raster = rows.row.get();
    request.context = &rows;
    request.takeRow = [](void* context, int64_t pictureRow, const JSAMPLE* samples, int components) {
        Rows& r = *static_cast<Rows*>(context);
        const int32_t row = int32_t(pictureRow);
        if (r.failed || !r.placer.wants(row))
            return;
        const Extents& e = r.row->extents();
        storeRow(r.row->pixelType(), samples, components, r.row->pixelAddress(e.x0, 0), e.width());
        r.failed = !r.placer.take(*r.row, 0, row);
    };
    const bool ok = decompress(f, request);
    std::fclose(f);
    rows.placer.flush();
    return ok && !rows.failed;
}

bool JPEGRasterFileIO::writeRaster(const SequenceFileName& file, const Raster& raster, int x0, int x1, int y0, int y1,
                                   const MetadataMap&)
{
    const int type = raster.pixelType();
    if (!Pix::isPixelStructure(type) || !supportedType(type) || !rasterWindowInside(raster, x0, x1, y0, y1))
        return false;
    // A failed write leaves an existing file as it was.
    SafeFileReplace save(osPath(file));
    FILE* f = save.openStream();
    if (!f)
        return false;
    const bool ok = compress(f, raster, x0, x1, y0, y1);
    const bool closed = std::fclose(f) == 0;
    return ok && closed && save.commit();
}

void JPEGRasterFileIO::setMessageStream(FILE* stream)
{
    messageStream.store(stream);
}

bool JPEGRasterFileIO::hasMetadata(const std::string& key) const
{
    return key == "filename" || exif_tag_from_name(key.c_str()) != 0;
}

int JPEGRasterFileIO::getMetadata(const SequenceFileName& file, MetadataMap& metadata)
{
    const int count = RasterFileIO::getMetadata(file, metadata);
    // Fed from a checked descriptor: libexif would open a named pipe by name.
    FILE* stream = SafeInputFile::openStream(osPath(file));
    if (!stream)
        return count;
    ExifLoader* loader = exif_loader_new();
    if (!loader) {
        std::fclose(stream);
        return count;
    }
    unsigned char block[4096];
    for (size_t got; (got = std::fread(block, 1, sizeof block, stream)) > 0;)
        if (!exif_loader_write(loader, block, unsigned(got)))
            break;
    std::fclose(stream);
    ExifData* data = exif_loader_get_data(loader);
    exif_loader_unref(loader);
    if (!data)
        return count;
    char value[1024];
    for (auto& [key, text] : metadata) {
        const ExifTag tag = exif_tag_from_name(key.c_str());
        if (tag == 0)
            continue;
        for (int ifd = 0; ifd < EXIF_IFD_COUNT; ++ifd) {
            ExifContent* content = data->ifd[ifd];
            ExifEntry* entry = content ? exif_content_get_entry(content, tag) : nullptr;
            if (!entry)
                continue;
            value[0] = '\0';
            exif_entry_get_value(entry, value, sizeof value);
            value[sizeof value - 1] = '\0';
            if (value[0] != '\0') {
                text = value;
                break;
            }
        }
    }
    exif_data_unref(data);
    return count;
}

MetadataMap JPEGRasterFileIO::getMetadataKeys() const
{
    MetadataMap keys = RasterFileIO::getMetadataKeys();
    for (const auto& entry : exifTagKeys())
        keys.insert(entry);
    return keys;
}

bool initialiseJPEGRasterFileIO()
{
    JPEGRasterFileIO format;
    return RasterFileIOManager::instance()->registerFormat(format);
}
