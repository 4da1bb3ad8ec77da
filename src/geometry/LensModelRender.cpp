// Whole-image rendering through a lens model: every destination pixel is
// mapped back into the source and read there by shifted linear
// interpolation, on the GPU when it can and otherwise in row jobs on the
// multi-threader.

#include "geometry/LensModel.h"

#include "geometry/LensGPURenderer.h"
#include "geometry/LensModelParams.h"
#include "geometry/ShiftedLinearPrefilter.h"
#include "raster/Raster.h"
#include "raster/RasterSampler.h"
#include "utils/MultiThreader.h"

#include <cmath>
#include <memory>

namespace {

IntRectangle rectOf(const Raster& raster)
{
    const Extents& e = raster.extents();
    return IntRectangle(e.x0, e.x1, e.y0, e.y1);
}

// The record both paths render from: the model evaluated once, and the
// offsets between the destination's frame, the model's frame and the
// source's frame.
LensModelParams makeJob(const LensModel& lens, double frame, double focal, const Raster& source,
                        Raster& destination, bool inverse, const IntRectangle& window)
{
    LensModelParams job;
    const IntRectangle s = rectOf(source);
    const IntRectangle d = rectOf(destination);
    const Point2 centre = lens.getCentre(focal);
    job.xmin = d.xmin;
    job.xmax = d.xmax;
    job.shift = float(ShiftedLinear::tau);
    job.lens = &lens;
    job.focal = focal;
    job.frame = frame;
    job.source = &source;
    job.destination = &destination;
    job.inverse = inverse;
    if (!inverse) {
        // The undistorted destination and the distorted source are aligned
        // on the distortion centre; the model works in the source's frame.
        job.mapping = LensMapping(lens, frame, focal, s);
        job.preOffset = Point2((double(s.width()) - double(d.width())) * centre.x,
                               (double(s.height()) - double(d.height())) * centre.y);
    } else {
        job.hasWindow = window.isDefined();
        job.window = window;
        const IntRectangle f = job.hasWindow ? window : d;
        job.mapping = LensMapping(lens, frame, focal, f);
        job.preOffset = Point2(-(0.5 * (double(d.xmin) + d.xmax) - 0.5 * (double(f.xmin) + f.xmax)),
                               -(0.5 * (double(d.ymin) + d.ymax) - 0.5 * (double(f.ymin) + f.ymax)));
        job.postOffset = Point2((double(s.width()) - double(f.width())) * centre.x,
                                (double(s.height()) - double(f.height())) * centre.y);
    }
    return job;
}

void rowJob(int y, MultiThreaderParam* param)
{
    const auto* job = static_cast<const LensModelParams*>(param);
    const Raster& source = *job->source;
    Raster& destination = *job->destination;
    const Extents& e = source.extents();
    const IntRectangle sourceRect(e.x0, e.x1, e.y0, e.y1);
    const double ty = y + 0.5 + job->preOffset.y;
    Point2 start(job->xmin + 0.5 + job->preOffset.x, ty);
    for (int x = job->xmin; x <= job->xmax; ++x) {
        const Point2 t(x + 0.5 + job->preOffset.x, ty);
        const Point2 m = job->inverse ? job->mapping.undistort(t, start) : job->mapping.distort(t, start);
        const Point2 q = m + job->postOffset;
        // Without a sample the next pixel starts from its own position.
        start = Point2(t.x + 1.0, ty);
        // The pixel whose centre is nearest q (pixel i spans i..i + 1).
        if (!sourceRect.contains(Point2(q.x - 0.5, q.y - 0.5)))
            continue;
        float r, g, b, a;
        if (job->sampler->sampleRGBA(source, float(q.x - job->shift), float(q.y - job->shift), r, g, b, a)) {
            destination.setRGBA(x, y, r, g, b, a);
            // The next pixel lies one further along: so, nearly, does its
            // position, which saves a Newton step on most pixels.
            start = Point2(m.x + 1.0, m.y);
        }
    }
}

void render(const LensModel& lens, double frame, double focal, const Raster& source, Raster& destination,
            int flags, bool inverse, const IntRectangle& window)
{
    if (!source.hasPixels() || !destination.hasPixels())
        return;
    if (source.extents() == destination.extents() && (!inverse || !window.isDefined())) {
        destination.copyFrom(source);
        return;
    }
    std::unique_ptr<Raster> prefiltered(shiftedLinearPrefilter(source));
    if (!prefiltered)
        return;
    if (!(flags & LensModel::RENDER_NO_GPU) &&
        lens.renderGPU(frame, focal, *prefiltered, destination, inverse, window))
        return;

    destination.fill(0.0f, 0.0f, 0.0f, 0.0f);
    RasterSampler sampler;
    sampler.setFilter(RasterSampler::BILINEAR);
    sampler.setEdgeMode(RasterSampler::EDGE_CONSTANT);
    sampler.setEdgeColour(0.0f, 0.0f, 0.0f, 0.0f);
    LensModelParams job = makeJob(lens, frame, focal, *prefiltered, destination, inverse, window);
    job.sampler = &sampler;
    MultiThreader threader(0, -1);
    threader.setCallback(&rowJob);
    threader.run(destination.extents().y0, destination.extents().y1, &job);
}

} // namespace

void LensModel::applyToRaster(double frame, double focal, const Raster& source, Raster& destination,
                              int flags) const
{
    // Rendered from a private copy taken under the model's lock, so that an
    // edit on another thread can neither tear the curves the rows read nor
    // change them half way through the image.
    const LensModel lens(*this);
    render(lens, frame, focal, source, destination, flags, false, IntRectangle());
}

void LensModel::applyInverseToRaster(double frame, double focal, const Raster& source, Raster& destination,
                                     int flags, const IntRectangle& window) const
{
    const LensModel lens(*this);
    render(lens, frame, focal, source, destination, flags, true, window);
}

bool LensModel::renderGPU(double frame, double focal, const Raster& prefiltered, Raster& destination,
                          bool inverse, const IntRectangle& window) const
{
    const LensModelParams job = makeJob(*this, frame, focal, prefiltered, destination, inverse, window);
    return LensGPURenderer::render(job);
}
