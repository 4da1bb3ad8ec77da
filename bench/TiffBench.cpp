// TIFF read and write speed of 2K frames (2048 x 1556, 16-bit RGB) through
// TIFFRasterFileIO: the format's own writes (one strip per row, PackBits or
// uncompressed), reads of those files, and reads of a file written by
// libtiff with 32-row strips, as most other programs write them.
//
//   build/bench/TiffBench [--benchmark_filter=...]
//
// "Frame" runs one frame at a time on one thread (the format has no workers
// of its own); "Frames" runs one frame per benchmark thread on all cores at
// once, each thread on its own file. bytes_per_second counts the raster's
// pixels (6 bytes a pixel); "files MB/s" counts the bytes on disk.
// "LibraryReadStrips32" decodes the libtiff-written file straight through
// libtiff into a buffer: the reference the format's reads should stay close
// to (OpenImageIO reads through the same library).

#include "FrameBench.h"

#include "fileio/TIFFRasterFileIO.h"
#include "geometry/EnumParam.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/SequenceFileName.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int WIDTH = 2048;
constexpr int HEIGHT = 1556;
constexpr int MAX_FILES = 64;

const std::string& folder()
{
    return kvbench::scratchFolder("tiffbench");
}

std::unique_ptr<Raster> frameRaster(int index)
{
    std::unique_ptr<Raster> raster(createRaster("frame", Pix::RGB16_, 0, WIDTH - 1, 0, HEIGHT - 1, true));
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            raster->setRGB(x, y, float(x) / WIDTH, float(y + index) / HEIGHT,
                           0.5f + 0.5f * std::sin(float(x * y % 977)));
    return raster;
}

TIFFRasterFileIO format(bool compressed)
{
    TIFFRasterFileIO tif;
    if (auto* choice = dynamic_cast<EnumParam*>(tif.getParam(0)->param()))
        choice->setValue(compressed ? 2 : 1);
    return tif;
}

// A frame written by the format itself.
std::string ownFile(bool compressed, int index)
{
    const std::string path =
        folder() + "/own_" + std::to_string(compressed) + "_" + std::to_string(index) + ".tif";
    if (kvbench::fileSize(path) > 0)
        return path;
    TIFFRasterFileIO tif = format(compressed);
    tif.writeRaster(SequenceFileName(path), *frameRaster(index), 0, WIDTH - 1, 0, HEIGHT - 1, MetadataMap());
    return path;
}

// A frame written by libtiff with 32-row strips, uncompressed.
std::string stripFile(int index)
{
    const std::string path = folder() + "/strips_" + std::to_string(index) + ".tif";
    if (kvbench::fileSize(path) > 0)
        return path;
    std::unique_ptr<Raster> raster = frameRaster(index);
    TIFF* out = TIFFOpen(path.c_str(), "w");
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, uint32_t(WIDTH));
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, uint32_t(HEIGHT));
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, uint32_t(32));
    for (int row = 0; row < HEIGHT; ++row)
        TIFFWriteScanline(out, raster->pixelAddress(0, HEIGHT - 1 - row), uint32_t(row), 0);
    TIFFClose(out);
    return path;
}

void setCounters(benchmark::State& state, int64_t fileBytes)
{
    kvbench::setFrameCounters(state, int64_t(WIDTH) * HEIGHT * 6, fileBytes);
}

void read(benchmark::State& state, const std::string& path)
{
    TIFFRasterFileIO tif;
    std::unique_ptr<Raster> raster(createRaster("frame", Pix::RGB16_, 0, WIDTH - 1, 0, HEIGHT - 1, true));
    for (auto _ : state) {
        if (!tif.readRaster(SequenceFileName(path), *raster, 0, WIDTH - 1, 0, HEIGHT - 1, 0, 0))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(raster->data());
    }
    setCounters(state, kvbench::fileSize(path));
}

void BM_ReadOwnPackBits(benchmark::State& state)
{
    read(state, ownFile(true, state.thread_index() % MAX_FILES));
}

void BM_ReadOwnUncompressed(benchmark::State& state)
{
    read(state, ownFile(false, state.thread_index() % MAX_FILES));
}

void BM_ReadStrips(benchmark::State& state)
{
    read(state, stripFile(state.thread_index() % MAX_FILES));
}

void BM_LibraryReadStrips(benchmark::State& state)
{
    const std::string path = stripFile(state.thread_index() % MAX_FILES);
    std::vector<uint8_t> pixels(size_t(WIDTH) * HEIGHT * 6);
    for (auto _ : state) {
        TIFF* in = TIFFOpen(path.c_str(), "r");
        if (!in) {
            state.SkipWithError("open failed");
            break;
        }
        const tmsize_t stripSize = TIFFStripSize(in);
        uint8_t* at = pixels.data();
        for (uint32_t strip = 0; strip < TIFFNumberOfStrips(in); ++strip) {
            const tmsize_t got = TIFFReadEncodedStrip(in, strip, at, stripSize);
            if (got < 0)
                state.SkipWithError("read failed");
            at += got;
        }
        TIFFClose(in);
        benchmark::DoNotOptimize(pixels.data());
    }
    setCounters(state, kvbench::fileSize(path));
}

void write(benchmark::State& state, bool compressed)
{
    const std::string path = folder() + "/write_" + std::to_string(state.thread_index()) + ".tif";
    TIFFRasterFileIO tif = format(compressed);
    std::unique_ptr<Raster> raster = frameRaster(state.thread_index());
    for (auto _ : state) {
        if (!tif.writeRaster(SequenceFileName(path), *raster, 0, WIDTH - 1, 0, HEIGHT - 1, MetadataMap()))
            state.SkipWithError("write failed");
    }
    setCounters(state, kvbench::fileSize(path));
}

void BM_WritePackBits(benchmark::State& state)
{
    write(state, true);
}

void BM_WriteUncompressed(benchmark::State& state)
{
    write(state, false);
}

const bool prepared = [] {
    for (int i = 0; i < std::min(kvbench::threadCount(), MAX_FILES); ++i) {
        ownFile(true, i);
        ownFile(false, i);
        stripFile(i);
    }
    return true;
}();

} // namespace

#define KV_TIFF_BENCH(function, name)                                                                                  \
    BENCHMARK(function)->Name("Frame/" name)->Unit(benchmark::kMillisecond)->UseRealTime();                            \
    BENCHMARK(function)->Name("Frames/" name)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(kvbench::threadCount())

KV_TIFF_BENCH(BM_ReadOwnPackBits, "ReadOwn16PackBits");
KV_TIFF_BENCH(BM_ReadOwnUncompressed, "ReadOwn16Uncompressed");
KV_TIFF_BENCH(BM_ReadStrips, "ReadLibtiff16Strips32");
KV_TIFF_BENCH(BM_LibraryReadStrips, "LibraryReadStrips32");
KV_TIFF_BENCH(BM_WritePackBits, "Write16PackBits");
KV_TIFF_BENCH(BM_WriteUncompressed, "Write16Uncompressed");
