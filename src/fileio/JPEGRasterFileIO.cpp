#include "fileio/JPEGRasterFileIO.h"

#include "fileio/OSPath.h"
#include "fileio/RasterFileIOManager.h"
#include "fileio/RasterWindowCheck.h"
#include "fileio/SafeFileReplace.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "utils/SequenceFileName.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>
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

// Warnings keep the library's handling, except a file that ends early: the
// library would fill the missing rows with grey and call the read a
// success.
extern "C" void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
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
    const int64_t xmin = std::max<int64_t>(request.fileX, 0);
    const int64_t xmax = std::min<int64_t>(int64_t(request.fileX) + request.x1 - request.x0, W - 1);
    const int64_t ymin = std::max<int64_t>(request.fileY, 0);
    const int64_t ymax = std::min<int64_t>(int64_t(request.fileY) + request.y1 - request.y0, H - 1);
    if (xmin > xmax || ymin > ymax) {
        jpeg_destroy_decompress(&cinfo);
        return true;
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
        FILE* f = std::fopen(osPath(file).c_str(), "rb");
        if (!f)
            return false;
        const bool ok = std::fread(bytes, 1, 2, f) == 2;
        std::fclose(f);
        if (!ok)
            return false;
    }
    return bytes[0] == 0xFF && bytes[1] == 0xD8;
}

bool JPEGRasterFileIO::readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0,
                                int& x1, int& y0, int& y1)
{
    FILE* f = std::fopen(osPath(file).c_str(), "rb");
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
    FILE* f = std::fopen(osPath(file).c_str(), "rb");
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
    ExifData* data = exif_data_new_from_file(osPath(file).c_str());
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
