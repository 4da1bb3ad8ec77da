// OpenEXR files as the OpenEXR format reads them: the magic test, the header
// query, the channel query and reads of the whole picture, of a shifted part
// and of one named channel. Only pictures of modest size are read, so a
// damaged size shows up as a refusal rather than as a large allocation.

#include "FuzzImageFormat.h"

#include "fileio/EXRRasterFileIO.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/SequenceFileName.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfTiledOutputFile.h>
#include <half.h>

#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/input.exr";
    if (!kvfuzz::writeFile(path, data, size))
        return 0;
    const SequenceFileName file(path);
    EXRRasterFileIO exr;
    exr.isFormatFile(file, data, unsigned(size));
    exr.isFormatFile(file, nullptr, 0);
    exr.hasChannel("Z", file);

    int channels = 0, type = 0, depth = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!exr.readInfo(file, channels, type, depth, x0, x1, y0, y1))
        return 0;
    if (x1 < x0 || y1 < y0)
        kvfuzz::fail("readInfo answered an empty window");
    const int64_t pixels = kvfuzz::windowPixels(x0, x1, y0, y1);
    if (pixels > kvfuzz::MAX_FUZZ_PIXELS)
        return 0;

    std::unique_ptr<Raster> raster(createRaster("fuzz", type, x0, x1, y0, y1, true));
    if (!raster)
        kvfuzz::fail("readInfo answered a type that makes no raster");
    exr.readRaster(file, *raster, x0, x1, y0, y1, 0, 0);
    // A narrower request shifted into the picture.
    if (x1 > x0 && y1 > y0)
        exr.readRaster(file, *raster, x0, x1 - 1, y0, y1 - 1, 1, 1);
    std::unique_ptr<Raster> alpha(createRaster("fuzz", Pix::AF_, x0, x1, y0, y1, true));
    exr.readChannelRaster("Z", file, *alpha, x0, x1, y0, y1, 0, 0);
    return 0;
}

// Small files of the storage forms the library offers, written by the
// library itself and by the format's own writer.
void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    const std::string folder = kvfuzz::setUp();
    const std::string path = folder + "/seed.exr";
    const int width = 11, height = 7;
    std::vector<float> values(size_t(width * height * 4));
    std::vector<half> halves(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = float(i % 29) * 0.125f - 1.0f;
        halves[i] = half(values[i]);
    }

    const Imf::Compression compressions[] = {Imf::NO_COMPRESSION, Imf::RLE_COMPRESSION, Imf::ZIPS_COMPRESSION,
                                             Imf::ZIP_COMPRESSION,  Imf::PIZ_COMPRESSION, Imf::PXR24_COMPRESSION,
                                             Imf::B44_COMPRESSION,  Imf::DWAA_COMPRESSION};
    int n = 0;
    for (Imf::Compression compression : compressions) {
        for (bool tiled : {false, true}) {
            ++n;
            try {
                Imf::Header header(width, height);
                header.compression() = compression;
                // Shifted data windows and mixed channel types.
                if (n % 3 == 0)
                    header.dataWindow() = Imath::Box2i(Imath::V2i(-3, 2), Imath::V2i(width - 4, height + 1));
                const Imath::Box2i dw = header.dataWindow();
                const char* names[] = {"R", "G", "B", n % 2 ? "A" : "Z"};
                Imf::FrameBuffer frameBuffer;
                for (int c = 0; c < 4; ++c) {
                    const bool isHalf = c % 2 != 0;
                    header.channels().insert(names[c], Imf::Channel(isHalf ? Imf::HALF : Imf::FLOAT));
                    if (isHalf)
                        frameBuffer.insert(names[c], Imf::Slice::Make(Imf::HALF, halves.data() + c, dw, sizeof(half) * 4,
                                                                      sizeof(half) * 4 * size_t(width)));
                    else
                        frameBuffer.insert(names[c], Imf::Slice::Make(Imf::FLOAT, values.data() + c, dw,
                                                                      sizeof(float) * 4, sizeof(float) * 4 * size_t(width)));
                }
                if (tiled) {
                    header.setTileDescription(Imf::TileDescription(4, 3, n % 2 ? Imf::ONE_LEVEL : Imf::MIPMAP_LEVELS));
                    Imf::TiledOutputFile out(path.c_str(), header);
                    out.setFrameBuffer(frameBuffer);
                    for (int level = 0; level < out.numLevels(); ++level)
                        out.writeTiles(0, out.numXTiles(level) - 1, 0, out.numYTiles(level) - 1, level);
                } else {
                    Imf::OutputFile out(path.c_str(), header);
                    out.setFrameBuffer(frameBuffer);
                    out.writePixels(height);
                }
                seeds.push_back(kvfuzz::readAll(path));
            } catch (...) {
            }
        }
    }

    EXRRasterFileIO exr;
    std::unique_ptr<Raster> rgba(createRaster("seed", Pix::RGBAF_, 0, 5, 0, 4, true));
    std::unique_ptr<Raster> depth(createRaster("seed", Pix::AF_, 0, 5, 0, 4, true));
    rgba->fill(0.25f, 0.5f, 2.0f, 1.0f);
    depth->fill(3.0f);
    if (exr.writeRGBAZRaster(SequenceFileName(path), *rgba, *depth, 0, 5, 0, 4, MetadataMap(), nullptr))
        seeds.push_back(kvfuzz::readAll(path));
    if (exr.writeMotionRasters(SequenceFileName(path), rgba.get(), rgba.get(), nullptr, 0, 5, 0, 4, MetadataMap()))
        seeds.push_back(kvfuzz::readAll(path));
}
