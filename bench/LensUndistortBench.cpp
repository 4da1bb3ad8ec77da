// Undistorting a 2048 x 1556 RGBA16 frame (2K full aperture) through a
// high-order lens on the CPU with every core, as the lens-undistortion node
// renders one frame: prefilter, then one row job per destination row with a
// Newton inversion per pixel. The prefilter alone is timed too, since it is
// the part whose cost does not depend on the lens. Wall-clock milliseconds
// per frame.
#include <benchmark/benchmark.h>

#include "geometry/LensModel.h"
#include "geometry/ShiftedLinearPrefilter.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"

#include <cmath>
#include <memory>

namespace {

constexpr int width = 2048;
constexpr int height = 1556;

std::unique_ptr<Raster> frame()
{
    std::unique_ptr<Raster> r(createRaster("frame", Pix::RGBA16_, 0, width - 1, 0, height - 1, true));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float v = float(0.5 + 0.4 * std::sin(x * 0.031) * std::cos(y * 0.017));
            r->setRGBA(x, y, v, 1.0f - v, 0.25f, 1.0f);
        }
    return r;
}

LensModel lens()
{
    LensModel l;
    l.setModel(LensModel::MODEL_HIGH_ORDER_);
    l.setLowOrder(35, -0.06f);
    l.setHighOrder(35, 0.01f);
    return l;
}

void BM_LensUndistortRGBA16(benchmark::State& state)
{
    const std::unique_ptr<Raster> source = frame();
    const LensModel model = lens();
    const IntRectangle out = model.getOutputExtents(nullptr, IntRectangle(0, width - 1, 0, height - 1));
    std::unique_ptr<Raster> destination(createRaster("out", Pix::RGBA16_, 0, out.xmax, 0, out.ymax, true));
    for (auto _ : state) {
        model.applyToRaster(0, 35, *source, *destination, LensModel::RENDER_NO_GPU);
        benchmark::DoNotOptimize(destination->data());
    }
    state.counters["out_width"] = out.width();
    state.counters["out_height"] = out.height();
}
BENCHMARK(BM_LensUndistortRGBA16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShiftedLinearPrefilterRGBA16(benchmark::State& state)
{
    const std::unique_ptr<Raster> source = frame();
    for (auto _ : state) {
        std::unique_ptr<Raster> filtered(shiftedLinearPrefilter(*source));
        benchmark::DoNotOptimize(filtered->data());
    }
}
BENCHMARK(BM_ShiftedLinearPrefilterRGBA16)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
