// Display conversion and pixel conversion into the display format, for
// every source pixel type, single-threaded and on all cores.
//
//   build/bench/DisplayConversionBench [--size=WxH ...] [--benchmark_filter=...]
//
// Sizes default to 1920x1080 and 4096x2160. The "MPix/s" counter is
// megapixels per second; "bytes_per_second" counts the source read plus the
// four-byte display pixels written, to compare with the Memcpy benchmarks,
// which move the same number of bytes (read + write) through memcpy.
//
// Display: DisplayConverter::convert with no table, masks (255,255,255,0),
// scale 1, on its own multi-threader (threads 1 or all).
// Display1D / Display3D: the same through per-channel tables or the cube.
// Pixel: RasterType<PixelRGB8>::copyFrom (the exact pair conversion),
// single-threaded or split into row bands on a MultiThreader.

#include "raster/DisplayConverter.h"
#include "raster/RasterType.h"
#include "utils/MultiThreader.h"
#include "utils/MultiThreaderParam.h"
#include "utils/SystemHardware.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

struct Size
{
    int width;
    int height;
};

std::unique_ptr<Raster> makeSource(int32_t type, const Size& size)
{
    std::unique_ptr<Raster> raster(createRaster("source", type, 0, size.width - 1, 0, size.height - 1, true));
    // Valid pixels of every type: random normalised colours.
    std::mt19937 random(1);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            raster->setRGBA(x, y, value(random), value(random), value(random), value(random));
    return raster;
}

// Per-channel tables and a cube, contents irrelevant to the speed.
struct Tables
{
    std::vector<uint8_t> t8, t10, t16, cube;
    DisplayConverter::Tables oneD, threeD;
    Tables()
        : t8(256, 1), t10(1025, 2), t16(65536, 3), cube(4096 * 4, 4)
    {
        oneD.kind = DisplayConverter::Tables::ONE_D_;
        for (int k = 0; k < 3; ++k) {
            oneD.table8[k] = t8.data();
            oneD.table10[k] = t10.data();
            oneD.table16[k] = t16.data();
        }
        threeD.kind = DisplayConverter::Tables::THREE_D_;
        threeD.cube8 = cube.data();
    }
};

void setRates(benchmark::State& state, const Size& size, int sourceBytesPerPixel)
{
    const double pixels = double(size.width) * size.height;
    state.counters["MPix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations() * pixels * (sourceBytesPerPixel + 4)));
}

void displayBench(benchmark::State& state, int32_t type, Size size, int threads, int tableKind)
{
    static const Tables tables;
    const std::unique_ptr<Raster> source = makeSource(type, size);
    RasterType<PixelRGB8> destination("display", 0, size.width - 1, 0, size.height - 1, true);
    DisplayConverter dc;
    dc.threader_.setNumThreads(threads);
    dc.source_ = source.get();
    dc.destination_ = &destination;
    dc.setChannelMasks(255, 255, 255, 0);
    if (tableKind == 0)
        dc.tables_ = tables.oneD;
    else if (tableKind == 1)
        dc.tables_ = tables.threeD;
    dc.convert();
    for (auto _ : state) {
        dc.convert();
        benchmark::ClobberMemory();
    }
    setRates(state, size, source->pixelSize());
}

// Pixel conversion of row bands: each band is a raster over a slice of the
// source and destination blocks.
class BandParam : public MultiThreaderParam
{
public:
    BandParam(const Raster* source, RasterType<PixelRGB8>* destination, int bands)
        : source_(source)
        , destination_(destination)
        , bands_(bands)
    {
    }
    MultiThreaderParam* clone() const override { return new BandParam(*this); }

    const Raster* source_;
    RasterType<PixelRGB8>* destination_;
    int bands_;
};

void convertBand(int band, MultiThreaderParam* p)
{
    const BandParam& param = *static_cast<BandParam*>(p);
    const int height = param.destination_->height();
    const int width = param.destination_->width();
    const int y0 = int(int64_t(height) * band / param.bands_);
    const int y1 = int(int64_t(height) * (band + 1) / param.bands_) - 1;
    if (y1 < y0)
        return;
    const int32_t type = param.source_->pixelType();
    std::unique_ptr<Raster> from(createRaster("band", type, 0, width - 1, y0, y1, false));
    from->setMemory(const_cast<uint8_t*>(param.source_->rowAddress(y0)), from->dataSize(false));
    RasterType<PixelRGB8> to("band", 0, width - 1, y0, y1, false);
    to.setMemory(param.destination_->rowAddress(y0), to.dataSize(false));
    to.copyFrom(*from);
}

void pixelBench(benchmark::State& state, int32_t type, Size size, int threads)
{
    const std::unique_ptr<Raster> source = makeSource(type, size);
    RasterType<PixelRGB8> destination("display", 0, size.width - 1, 0, size.height - 1, true);
    MultiThreader threader(0, 0);
    threader.setNumThreads(threads);
    threader.setCallback(&convertBand);
    const int bands = threads * 4;
    BandParam param(source.get(), &destination, bands);
    for (auto _ : state) {
        if (threads == 1)
            destination.copyFrom(*source);
        else
            threader.run(0, bands - 1, &param);
        benchmark::ClobberMemory();
    }
    setRates(state, size, source->pixelSize());
}

// memcpy of the same bytes as an RGBA8 display conversion reads and writes,
// in row bands on the same threads: the ceiling that memory bandwidth sets.
class CopyParam : public MultiThreaderParam
{
public:
    MultiThreaderParam* clone() const override { return new CopyParam(*this); }
    const uint8_t* from = nullptr;
    uint8_t* to = nullptr;
    size_t bytes = 0;
    int bands = 1;
};

void copyBand(int band, MultiThreaderParam* p)
{
    const CopyParam& c = *static_cast<CopyParam*>(p);
    const size_t begin = c.bytes * size_t(band) / size_t(c.bands);
    const size_t end = c.bytes * size_t(band + 1) / size_t(c.bands);
    std::memcpy(c.to + begin, c.from + begin, end - begin);
}

void memcpyBench(benchmark::State& state, Size size, int threads)
{
    const size_t bytes = size_t(size.width) * size.height * 4;
    std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
    MultiThreader threader(0, 0);
    threader.setNumThreads(threads);
    threader.setCallback(&copyBand);
    CopyParam param;
    param.from = from.data();
    param.to = to.data();
    param.bytes = bytes;
    param.bands = threads * 4;
    for (auto _ : state) {
        threader.run(0, param.bands - 1, &param);
        benchmark::ClobberMemory();
    }
    setRates(state, size, 4);
}

bool parseSize(const char* text, Size& size)
{
    return std::sscanf(text, "%dx%d", &size.width, &size.height) == 2 && size.width > 0 && size.height > 0
           && size.width <= 65536 && size.height <= 65536;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<Size> sizes;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        Size s;
        if (i > 0 && std::strncmp(argv[i], "--size=", 7) == 0) {
            if (!parseSize(argv[i] + 7, s)) {
                std::fprintf(stderr, "ERROR: bad size %s (expected WxH)\n", argv[i] + 7);
                return 1;
            }
            sizes.push_back(s);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (sizes.empty())
        sizes = {{1920, 1080}, {4096, 2160}};

    const int all = std::max(SystemHardware::instance().getNumActiveProcessors(), 1);
    const int32_t types[] = {Pix::RGB8_,  Pix::RGBA8_,  Pix::A8_,  Pix::RGB16_, Pix::RGBA16_, Pix::A16_,
                             Pix::RGBF_,  Pix::RGBAF_,  Pix::AF_,  Pix::RGB10_, Pix::RGBA10_};

    for (const Size& size : sizes) {
        const std::string dims = std::to_string(size.width) + "x" + std::to_string(size.height);
        for (int threads : {1, all}) {
            const std::string suffix = "/" + dims + "/threads:" + std::to_string(threads);
            benchmark::RegisterBenchmark(("Memcpy" + suffix).c_str(), memcpyBench, size, threads)->UseRealTime();
            for (int32_t type : types) {
                const std::string name = std::string(Pix::typeName(type)) + suffix;
                benchmark::RegisterBenchmark(("Display/" + name).c_str(), displayBench, type, size, threads, -1)
                    ->UseRealTime();
                benchmark::RegisterBenchmark(("Pixel/" + name).c_str(), pixelBench, type, size, threads)
                    ->UseRealTime();
            }
            for (int32_t type : {Pix::RGBA8_, Pix::RGB10_, Pix::RGBA16_, Pix::RGBAF_}) {
                const std::string name = std::string(Pix::typeName(type)) + suffix;
                benchmark::RegisterBenchmark(("Display1D/" + name).c_str(), displayBench, type, size, threads, 0)
                    ->UseRealTime();
                benchmark::RegisterBenchmark(("Display3D/" + name).c_str(), displayBench, type, size, threads, 1)
                    ->UseRealTime();
            }
        }
    }

    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
