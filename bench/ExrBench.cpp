// OpenEXR read and write speed of 2K frames (2048 x 1556, RGBA) through
// EXRRasterFileIO: reads of half-float files stored with PIZ and without
// compression, and the format's own float, zip-compressed writes.
//
//   build/bench/ExrBench [--benchmark_filter=...]
//
// "Frame" runs one frame at a time; the library decodes it on its own pool of
// one worker per active processor. "Frames" runs one frame per benchmark
// thread on all cores at once, each thread on its own file, as an export or
// a cache fill does. For a figure with no library workers either, run with
// OVERRIDE_NUM_PROCESSORS=1.
//
// bytes_per_second counts the raster's float pixels (16 bytes a pixel), so
// reads and writes compare directly; "files MB/s" counts the bytes on disk.
// "Library" reads the same files straight through the OpenEXR library into a
// float buffer with the same thread count: the reference the format's reads
// should stay close to (OpenImageIO reads through the same library).

#include "FrameBench.h"

#include "fileio/EXRRasterFileIO.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/SequenceFileName.h"
#include "utils/SystemHardware.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfThreading.h>
#include <half.h>

#include <benchmark/benchmark.h>

#include <sys/stat.h>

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
    return kvbench::scratchFolder("exrbench");
}

// A half-float RGBA frame, as compositors and renderers write them.
std::string halfFile(Imf::Compression compression, int index)
{
    const std::string path = folder() + "/half_" + std::to_string(int(compression)) + "_" + std::to_string(index) + ".exr";
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return path;
    std::vector<half> pixels(size_t(WIDTH) * HEIGHT * 4);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            half* p = &pixels[(size_t(y) * WIDTH + size_t(x)) * 4];
            p[0] = half(float(x) / WIDTH + 0.01f * std::sin(float(y + index)));
            p[1] = half(float(y) / HEIGHT);
            p[2] = half(0.5f + 0.5f * std::sin(float(x * y % 977)));
            p[3] = half(1.0f);
        }
    Imf::Header header(WIDTH, HEIGHT);
    header.compression() = compression;
    Imf::FrameBuffer frameBuffer;
    const char* names[] = {"R", "G", "B", "A"};
    for (int c = 0; c < 4; ++c) {
        header.channels().insert(names[c], Imf::Channel(Imf::HALF));
        frameBuffer.insert(names[c], Imf::Slice(Imf::HALF, reinterpret_cast<char*>(pixels.data() + c),
                                                sizeof(half) * 4, sizeof(half) * 4 * WIDTH));
    }
    Imf::OutputFile out(path.c_str(), header);
    out.setFrameBuffer(frameBuffer);
    out.writePixels(HEIGHT);
    return path;
}

std::unique_ptr<Raster> frameRaster()
{
    std::unique_ptr<Raster> raster(createRaster("frame", Pix::RGBAF_, 0, WIDTH - 1, 0, HEIGHT - 1, true));
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            raster->setRGBA(x, y, float(x) / WIDTH, float(y) / HEIGHT, 0.5f + 0.5f * std::sin(float(x * y % 977)),
                            1.0f);
    return raster;
}

void setCounters(benchmark::State& state, int64_t fileBytes)
{
    kvbench::setFrameCounters(state, int64_t(WIDTH) * HEIGHT * 16, fileBytes);
}

void readHalf(benchmark::State& state, Imf::Compression compression)
{
    const std::string path = halfFile(compression, state.thread_index() % MAX_FILES);
    EXRRasterFileIO exr;
    std::unique_ptr<Raster> raster(createRaster("frame", Pix::RGBAF_, 0, WIDTH - 1, 0, HEIGHT - 1, true));
    for (auto _ : state) {
        if (!exr.readRaster(SequenceFileName(path), *raster, 0, WIDTH - 1, 0, HEIGHT - 1, 0, 0))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(raster->data());
    }
    setCounters(state, kvbench::fileSize(path));
}

void BM_ReadHalfPIZ(benchmark::State& state)
{
    readHalf(state, Imf::PIZ_COMPRESSION);
}

void BM_ReadHalfUncompressed(benchmark::State& state)
{
    readHalf(state, Imf::NO_COMPRESSION);
}

void libraryRead(benchmark::State& state, Imf::Compression compression)
{
    const std::string path = halfFile(compression, state.thread_index() % MAX_FILES);
    Imf::setGlobalThreadCount(SystemHardware::instance().getNumActiveProcessors());
    std::vector<float> pixels(size_t(WIDTH) * HEIGHT * 4);
    for (auto _ : state) {
        Imf::InputFile in(path.c_str(), Imf::globalThreadCount());
        Imf::FrameBuffer frameBuffer;
        const char* names[] = {"R", "G", "B", "A"};
        for (int c = 0; c < 4; ++c)
            frameBuffer.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(pixels.data() + c),
                                                    sizeof(float) * 4, sizeof(float) * 4 * WIDTH));
        in.setFrameBuffer(frameBuffer);
        in.readPixels(0, HEIGHT - 1);
        benchmark::DoNotOptimize(pixels.data());
    }
    setCounters(state, kvbench::fileSize(path));
}

void BM_LibraryReadHalfPIZ(benchmark::State& state)
{
    libraryRead(state, Imf::PIZ_COMPRESSION);
}

void BM_LibraryReadHalfUncompressed(benchmark::State& state)
{
    libraryRead(state, Imf::NO_COMPRESSION);
}

void BM_WriteFloatZip(benchmark::State& state)
{
    const std::string path = folder() + "/write_" + std::to_string(state.thread_index()) + ".exr";
    EXRRasterFileIO exr;
    std::unique_ptr<Raster> raster = frameRaster();
    for (auto _ : state) {
        if (!exr.writeRaster(SequenceFileName(path), *raster, 0, WIDTH - 1, 0, HEIGHT - 1, MetadataMap()))
            state.SkipWithError("write failed");
    }
    setCounters(state, kvbench::fileSize(path));
}

// Make the input files before any timing, on one thread.
const bool prepared = [] {
    for (int i = 0; i < std::min(kvbench::threadCount(), MAX_FILES); ++i) {
        halfFile(Imf::PIZ_COMPRESSION, i);
        halfFile(Imf::NO_COMPRESSION, i);
    }
    return true;
}();

} // namespace

BENCHMARK(BM_ReadHalfPIZ)->Name("Frame/ReadHalfPIZ")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadHalfUncompressed)->Name("Frame/ReadHalfUncompressed")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibraryReadHalfPIZ)->Name("Frame/LibraryReadHalfPIZ")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibraryReadHalfUncompressed)
    ->Name("Frame/LibraryReadHalfUncompressed")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WriteFloatZip)->Name("Frame/WriteFloatZip")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadHalfPIZ)->Name("Frames/ReadHalfPIZ")->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(kvbench::threadCount());
BENCHMARK(BM_ReadHalfUncompressed)
    ->Name("Frames/ReadHalfUncompressed")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Threads(kvbench::threadCount());
BENCHMARK(BM_WriteFloatZip)->Name("Frames/WriteFloatZip")->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(kvbench::threadCount());
