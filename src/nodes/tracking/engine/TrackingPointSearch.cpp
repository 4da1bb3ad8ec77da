// The pattern search of TrackingPoint: coarse-to-fine normalised
// cross-correlation over the to frame's pyramid, sub-pixel or affine
// refinement at level 0, and the colour score that accepts or rejects.

#include "nodes/tracking/engine/TrackingPoint.h"

#include "geometry/Svd6.h"
#include "nodes/tracking/engine/BilinearClampSampler8.h"
#include "nodes/tracking/engine/ForwardFlowField.h"
#include "nodes/tracking/engine/TrackSearchParams.h"
#include "nodes/tracking/engine/TrackingParams.h"
#include "nodes/tracking/engine/TrackingPyramid.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/RasterSampler.h"
#include "raster/RasterType.h"
#include "utils/KvAssert.h"
#include "utils/MultiThreader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

namespace
{

// Red, green and blue in every score; channel-mask bits 1, 2 and 4.
constexpr double kChannelWeight[3] = {0.311, 0.614, 0.075};
constexpr float kChannelWeightF[3] = {0.311f, 0.614f, 0.075f};

// Widest candidate grid a search accepts on either axis: far beyond any
// search window, small enough that the counts stay in range.
constexpr int32_t kMaxRangeSpan = 1 << 16;

bool channelOn(int channels, int c)
{
    return (channels & (1 << c)) != 0;
}

Matrix3 identity()
{
    Matrix3 m;
    m.m[0] = m.m[4] = m.m[8] = 1.0;
    return m;
}

Matrix3 multiply(const Matrix3& a, const Matrix3& b)
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
    return r;
}

// An RGBA8 raster whose window starts at (0, 0), as pyramid levels and
// reference windows are; anything else gives an invalid sampler.
BilinearClampSampler8 samplerOf(const Raster* raster)
{
    if (!raster || raster->pixelType() != Pix::RGBA8_ || !raster->hasPixels() || raster->extents().x0 != 0 ||
        raster->extents().y0 != 0)
        return BilinearClampSampler8(nullptr, 0, 0);
    return BilinearClampSampler8(reinterpret_cast<const PixelRGBA8*>(raster->data()), raster->width(),
                                 raster->height());
}

const PixelRGBA8* rgba8Pixels(const Raster* raster, const Extents& window)
{
    if (!raster || raster->pixelType() != Pix::RGBA8_ || !raster->hasPixels() ||
        raster->width() != window.width() || raster->height() != window.height())
        return nullptr;
    return reinterpret_cast<const PixelRGBA8*>(raster->data());
}

bool validRange(const Extents& r)
{
    return r.x0 <= r.x1 && r.y0 <= r.y1 && int64_t(r.x1) - r.x0 < kMaxRangeSpan &&
           int64_t(r.y1) - r.y0 < kMaxRangeSpan;
}

// Means (truncated) and weighted variances of a reference window over its
// valid pixels.
struct ReferenceStats
{
    int32_t mean[3] = {0, 0, 0};
    double variance[3] = {0.0, 0.0, 0.0};
};

ReferenceStats referenceStats(const PixelRGBA8* reference, const float* weights, int32_t count)
{
    ReferenceStats stats;
    int64_t sum[3] = {0, 0, 0};
    int64_t valid = 0;
    for (int32_t i = 0; i < count; ++i)
        if (reference[i].a != 0) {
            sum[0] += reference[i].r;
            sum[1] += reference[i].g;
            sum[2] += reference[i].b;
            ++valid;
        }
    if (valid == 0)
        return stats;
    for (int c = 0; c < 3; ++c)
        stats.mean[c] = int32_t(sum[c] / valid);
    for (int32_t i = 0; i < count; ++i)
        if (reference[i].a != 0) {
            const double w = weights[i];
            const int32_t v[3] = {reference[i].r, reference[i].g, reference[i].b};
            for (int c = 0; c < 3; ++c) {
                const double d = double(v[c] - stats.mean[c]);
                stats.variance[c] += w * d * d;
            }
        }
    return stats;
}

// The NCC score of the candidate in the scratch window, reference column k
// paired with scratch column (oldest + k) mod width; diff receives the
// reference means minus the target means. The weighted products are exact
// in double (a float weight times two 9-bit integers), so forming the
// integer product first changes nothing but the speed.
double scoreCandidate(const TrackSearchParams& p, const TrackSearchParams::Deviations& reference, int32_t oldest,
                      int32_t diff[3])
{
    const int32_t w = p.windowWidth_, h = p.windowHeight_;
    const size_t n = size_t(w) * size_t(h);
    const int32_t* planes[3] = {p.scratch_.data(), p.scratch_.data() + n, p.scratch_.data() + 2 * n};

    int32_t targetMean[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        int64_t sum = 0;
        const int32_t* plane = planes[c];
        for (size_t i = 0; i < n; ++i)
            sum += plane[i];
        targetMean[c] = int32_t(sum / int64_t(n));
    }

    double cross[3] = {0.0, 0.0, 0.0};
    double targetVariance[3] = {0.0, 0.0, 0.0};
    // Reference columns 0..split-1 sit at scratch columns oldest.., the rest
    // wrap round to the start of the row.
    const int32_t split = w - oldest;
    for (int32_t r = 0; r < h; ++r) {
        const size_t rowStart = size_t(r) * size_t(w);
        const float* weight = p.weights_ + rowStart;
        const int32_t* dr0 = reference.channel[0].data() + rowStart;
        const int32_t* dr1 = reference.channel[1].data() + rowStart;
        const int32_t* dr2 = reference.channel[2].data() + rowStart;
        const uint8_t* valid = reference.valid.data() + rowStart;
        for (int part = 0; part < 2; ++part) {
            const int32_t k0 = part == 0 ? 0 : split, k1 = part == 0 ? split : w;
            const ptrdiff_t shift = part == 0 ? ptrdiff_t(oldest) : -ptrdiff_t(split);
            const int32_t* t0 = planes[0] + rowStart + shift;
            const int32_t* t1 = planes[1] + rowStart + shift;
            const int32_t* t2 = planes[2] + rowStart + shift;
            for (int32_t k = k0; k < k1; ++k) {
                if (!reference.allValid && !valid[k])
                    continue;
                const double wt = weight[k];
                const int32_t d0 = t0[k] - targetMean[0];
                const int32_t d1 = t1[k] - targetMean[1];
                const int32_t d2 = t2[k] - targetMean[2];
                cross[0] += wt * double(dr0[k] * d0);
                cross[1] += wt * double(dr1[k] * d1);
                cross[2] += wt * double(dr2[k] * d2);
                targetVariance[0] += wt * double(d0 * d0);
                targetVariance[1] += wt * double(d1 * d1);
                targetVariance[2] += wt * double(d2 * d2);
            }
        }
    }

    double numerator = 0.0, denominator = 0.0;
    for (int c = 0; c < 3; ++c) {
        diff[c] = p.refMean_[c] - targetMean[c];
        if (!channelOn(p.channels_, c))
            continue;
        const double k = kChannelWeight[c];
        const double product = targetVariance[c] * p.refVariance_[c];
        numerator += product > 0.0 ? k * (1.0 + cross[c] / std::sqrt(product)) / 2.0 : k / 2.0;
        denominator += k;
    }
    return denominator > 0.0 ? numerator / denominator : 0.0;
}

// Records a scored candidate: in the score raster, and as this copy's best
// when it beats it and, at coarse levels, its centre mapped to level 0 lies
// within the search extents around the point's position.
void considerCandidate(TrackSearchParams& p, int32_t dx, int32_t dy, int32_t rowIndex, double cx, double cy,
                       double score, const int32_t diff[3])
{
    if (p.scoreRaster_)
        static_cast<RasterType<PixelAF>*>(p.scoreRaster_)->pixel(dx - p.range_.x0, rowIndex)->a = float(score);
    if (!(score > p.bestScore_))
        return;
    if (p.pyramid_ && p.level_ >= 1) {
        float lx = 0.0f, ly = 0.0f;
        p.pyramid_->fromLevel(p.level_, float(cx), float(cy), lx, ly);
        const Extents& s = p.pyramid_->searchExtents(0);
        const float x0 = float(s.x0), x1 = float(s.x1), y0 = float(s.y0), y1 = float(s.y1);
        const float shiftX = float(p.position_.x) - (x0 + x1) * 0.5f;
        const float shiftY = float(p.position_.y) - (y0 + y1) * 0.5f;
        if (!(lx >= x0 + shiftX && lx <= x1 + shiftX && ly >= y0 + shiftY && ly <= y1 + shiftY))
            return;
    }
    p.bestScore_ = score;
    p.bestX_ = dx;
    p.bestY_ = dy;
    for (int c = 0; c < 3; ++c)
        p.bestDiff_[c] = diff[c];
}

// One NCC search over the record's range: serially, or rows shared out on
// the threader. The shared best starts at offset (0, 0) with score 0.
void runNCCSearch(TrackSearchParams& record, MultiThreader* threader, int threads)
{
    record.bestScore_ = 0.0;
    record.bestX_ = record.bestY_ = 0;
    *record.outScore_ = 0.0;
    *record.outX_ = *record.outY_ = 0;
    const int rows = record.range_.height();
    if (threader) {
        // Rows beyond the workers' count would only wake idle threads.
        threader->setNumThreads(std::max(1, std::min(threads, rows)));
        threader->setCallback(&TrackingPoint::NCCSearch, nullptr, &NCCSearchMerge);
        threader->run(0, rows - 1, &record);
        return;
    }
    for (int i = 0; i < rows; ++i)
        TrackingPoint::NCCSearch(i, &record);
    NCCSearchMerge(&record);
}

bool outsideLevel0(const TrackingPyramid& pyramid, float x, float y)
{
    return !(x >= 0.0f && x < float(pyramid.width(0)) && y >= 0.0f && y < float(pyramid.height(0)));
}

// Whether the score grid holds a second peak nearly as good as the best:
// then the coarse level cannot tell the two apart.
bool ambiguous(const RasterType<PixelAF>& scores, double best)
{
    const int32_t w = scores.width(), h = scores.height();
    float maxValue = -std::numeric_limits<float>::infinity();
    float minPositive = std::numeric_limits<float>::infinity();
    int32_t maxX = 0, maxY = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const float v = scores.pixel(x, y)->a;
            if (v > maxValue) {
                maxValue = v;
                maxX = x;
                maxY = y;
            }
            if (v > 0.0f && v < minPositive)
                minPositive = v;
        }
    if (!(maxValue > 0.0f))
        return true;
    for (int32_t y = 1; y + 1 < h; ++y)
        for (int32_t x = 1; x + 1 < w; ++x) {
            if (x == maxX && y == maxY)
                continue;
            const float v = scores.pixel(x, y)->a;
            bool peak = true;
            for (int32_t j = -1; j <= 1 && peak; ++j)
                for (int32_t i = -1; i <= 1 && peak; ++i)
                    if ((i != 0 || j != 0) && !(v > scores.pixel(x + i, y + j)->a))
                        peak = false;
            if (peak && (best - double(v)) / (best - double(minPositive)) < 0.05)
                return true;
        }
    return false;
}

// Level 0 is what every later step matches against: without a fitting
// reference there, or without pyramids, there is nothing to search. The
// failed checks say which.
bool searchable(const TrackingPoint& point, const TrackingPyramid& fromPyramid, const TrackingPyramid& toPyramid,
                const std::vector<Raster*>& reference_windows)
{
    const Raster* reference = reference_windows.empty() ? nullptr : reference_windows[0];
    KV_ASSERT(reference);
    if (!reference || point.levels_ < 1)
        return false;
    const int32_t rsw = point.windows_[0].width(), rsh = point.windows_[0].height();
    KV_ASSERT(rsw == reference->width());
    KV_ASSERT(rsh == reference->height());
    KV_ASSERT(reference->pixelType() == Pix::RGBA8_);
    KV_ASSERT(!fromPyramid.isEmpty() && !toPyramid.isEmpty());
    return rgba8Pixels(reference, point.windows_[0]) && !fromPyramid.isEmpty() && !toPyramid.isEmpty() &&
           point.weights_[0].size() == size_t(rsw) * size_t(rsh);
}

} // namespace

void TrackingPoint::NCCSearch(int row, MultiThreaderParam* params)
{
    auto& rp = *static_cast<TrackSearchParams*>(params);
    KV_ASSERT(rp.reference_ && rp.reference_->pixelType() == Pix::RGBA8_);
    const int32_t w = rp.windowWidth_, h = rp.windowHeight_;
    const BilinearClampSampler8 target = samplerOf(rp.target_);
    if (!rgba8Pixels(rp.reference_, Extents(w, h)) || !target.valid() || !rp.weights_ || w < 1 || h < 1 || row < 0 ||
        row > rp.range_.y1 - rp.range_.y0)
        return;
    std::shared_ptr<const TrackSearchParams::Deviations> deviations = rp.deviations_;
    if (!deviations)
        deviations = TrackSearchParams::makeDeviations(rp.reference_, rp.refMean_, w, h);
    const TrackSearchParams::Deviations& reference = *deviations;
    const size_t pixels = size_t(w) * size_t(h);
    rp.scratch_.resize(pixels * 3);
    int32_t* scratch = rp.scratch_.data();
    // One target sample into the planes at pixel index i.
    auto store = [scratch, pixels](size_t i, const int32_t v[3]) {
        scratch[i] = v[0];
        scratch[pixels + i] = v[1];
        scratch[2 * pixels + i] = v[2];
    };
    int32_t sampled[3];

    const int32_t dy = rp.range_.y0 + row;
    const double cy = double(dy) * rp.step_ + rp.centre_.y;
    const Extents& win = rp.window_;
    std::vector<BilinearClampSampler8::Tap> rowTaps(static_cast<size_t>(h)), columnTaps(static_cast<size_t>(w));
    for (int32_t r = 0; r < h; ++r)
        rowTaps[size_t(r)] = target.tapY(float(cy + double(win.y0 + r) + 0.5));
    int32_t diff[3];

    if (rp.fullSampling_) {
        for (int32_t dx = rp.range_.x0; dx <= rp.range_.x1; ++dx) {
            const double cx = double(dx) * rp.step_ + rp.centre_.x;
            if (rp.affine_) {
                const Matrix3& t = rp.transform_;
                for (int32_t r = 0; r < h; ++r)
                    for (int32_t c = 0; c < w; ++c) {
                        const double ox = double(win.x0 + c), oy = double(win.y0 + r);
                        const double tx = t(0, 0) * ox + t(0, 1) * oy + t(0, 2);
                        const double ty = t(1, 0) * ox + t(1, 1) * oy + t(1, 2);
                        target.sample(float(cx + tx + 0.5), float(cy + ty + 0.5), sampled);
                        store(size_t(r) * size_t(w) + size_t(c), sampled);
                    }
            } else {
                for (int32_t c = 0; c < w; ++c)
                    columnTaps[size_t(c)] = target.tapX(float(cx + double(win.x0 + c) + 0.5));
                for (int32_t r = 0; r < h; ++r)
                    for (int32_t c = 0; c < w; ++c) {
                        target.sample(columnTaps[size_t(c)], rowTaps[size_t(r)], sampled);
                        store(size_t(r) * size_t(w) + size_t(c), sampled);
                    }
            }
            const double score = scoreCandidate(rp, reference, 0, diff);
            considerCandidate(rp, dx, dy, row, cx, cy, score, diff);
        }
        return;
    }

    // Sliding along the row: each candidate samples only its last column.
    KV_ASSERT(rp.affine_ == false);
    auto sampleColumn = [&](double x, int32_t slot) {
        const BilinearClampSampler8::Tap tx = target.tapX(float(x));
        for (int32_t r = 0; r < h; ++r) {
            target.sample(tx, rowTaps[size_t(r)], sampled);
            store(size_t(r) * size_t(w) + size_t(slot), sampled);
        }
    };
    const double firstX = double(rp.range_.x0) * rp.step_ + rp.centre_.x;
    for (int32_t c = 0; c + 1 < w; ++c)
        sampleColumn(firstX + double(win.x0 + c) + 0.5, c);
    int32_t oldest = 0, slot = w - 1;
    for (int32_t dx = rp.range_.x0; dx <= rp.range_.x1; ++dx) {
        const double cx = double(dx) * rp.step_ + rp.centre_.x;
        sampleColumn(double(win.x0) + cx + double(w - 1) + 0.5, slot);
        const double score = scoreCandidate(rp, reference, oldest, diff);
        considerCandidate(rp, dx, dy, row, cx, cy, score, diff);
        oldest = oldest + 1 == w ? 0 : oldest + 1;
        slot = slot + 1 == w ? 0 : slot + 1;
    }
}

float TrackingPoint::calculateMatch(const TrackingPoint& point, int channels, const Extents& window,
                                    const Raster* reference, const Raster* target)
{
    const PixelRGBA8* ref = rgba8Pixels(reference, window);
    const BilinearClampSampler8 sampler = samplerOf(target);
    const int32_t w = window.width(), h = window.height();
    const bool fits = ref && sampler.valid() && point.levels_ > 0 && w > 0 && h > 0 &&
                      point.weights_[0].size() == size_t(w) * size_t(h);
    KV_ASSERT(fits);
    if (!fits)
        return 0.0f;
    const bool useTransform = point.transform_ != identity();
    const Matrix3& t = point.transform_;
    int32_t offset[3];
    for (int c = 0; c < 3; ++c)
        offset[c] = int32_t(std::floor(point.illumOffset_[c] * 255.0f));
    const float* weights = point.weights_[0].data();
    float numerator = 0.0f, denominator = 0.0f;
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
            const double ox = double(window.x0 + c), oy = double(window.y0 + r);
            double sx = double(point.x_) + ox + 0.5, sy = double(point.y_) + oy + 0.5;
            if (useTransform) {
                sx = double(point.x_) + t(0, 0) * ox + t(0, 1) * oy + t(0, 2) + 0.5;
                sy = double(point.y_) + t(1, 0) * ox + t(1, 1) * oy + t(1, 2) + 0.5;
            }
            int32_t sample[3];
            sampler.sample(float(sx), float(sy), sample);
            const PixelRGBA8& p = ref[size_t(r) * size_t(w) + size_t(c)];
            const int32_t pv[3] = {p.r, p.g, p.b};
            const float weight = weights[size_t(r) * size_t(w) + size_t(c)];
            for (int ch = 0; ch < 3; ++ch) {
                if (!channelOn(channels, ch))
                    continue;
                const int32_t value = std::clamp(sample[ch] + offset[ch], 0, 255);
                const float d = float(value - pv[ch]) / 255.0f;
                const float similarity = std::exp(-88.888885f * d * d);
                numerator += weight * kChannelWeightF[ch] * similarity;
                denominator += weight * kChannelWeightF[ch];
            }
        }
    return denominator > 0.0f ? numerator / denominator : 0.0f;
}

bool TrackingPoint::updateAffine(TrackingPoint& point, const TrackingPyramid& toPyramid,
                                 const std::vector<Raster*>& referenceWindows,
                                 const std::vector<Raster*>& gradientWindows, const TrackingParams& params)
{
    if (params.deform == 0 || toPyramid.isEmpty() || !toPyramid.gradient(0) || gradientWindows.empty() ||
        referenceWindows.empty() || point.levels_ < 1)
        return false;
    const Raster* reference = referenceWindows[0];
    const Raster* refgradient = gradientWindows[0];
    const Raster* to_raster = toPyramid.image(0);
    const Raster* to_gradient = toPyramid.gradient(0);
    KV_ASSERT(reference && refgradient);
    if (!reference || !refgradient)
        return false;
    KV_ASSERT(reference->pixelType() == Pix::RGBA8_);
    KV_ASSERT(refgradient->pixelType() == Pix::RGBF_);
    KV_ASSERT(to_raster->width() == to_gradient->width());
    KV_ASSERT(to_raster->height() == to_gradient->height());
    KV_ASSERT(to_raster->pixelType() == Pix::RGBA8_);
    KV_ASSERT(to_gradient->pixelType() == Pix::RGBF_);
    const Extents& window = point.windows_[0];
    const int32_t w = window.width(), h = window.height();
    const PixelRGBA8* ref = rgba8Pixels(reference, window);
    const BilinearClampSampler8 target = samplerOf(to_raster);
    if (!ref || !target.valid() || refgradient->pixelType() != Pix::RGBF_ || !refgradient->hasPixels() ||
        refgradient->width() != w || refgradient->height() != h || point.weights_[0].size() != size_t(w) * size_t(h))
        return false;
    const auto* gradient = reinterpret_cast<const PixelRGBF*>(refgradient->data());
    const float* weights = point.weights_[0].data();

    double k[3] = {0.0, 0.0, 0.0};
    double kSum = 0.0;
    for (int c = 0; c < 3; ++c)
        if (channelOn(params.channels, c)) {
            k[c] = kChannelWeight[c];
            kSum += k[c];
        }
    if (kSum > 0.0)
        for (double& v : k)
            v /= kSum;

    auto jacobian = [&](int32_t r, int32_t c, double J[6]) {
        const PixelRGBF& g = gradient[size_t(r) * size_t(w) + size_t(c)];
        const double x = double(window.x0 + c), y = double(window.y0 + r);
        J[0] = g.r;
        J[1] = g.g;
        J[2] = x * g.r;
        J[3] = y * g.r;
        J[4] = x * g.g;
        J[5] = y * g.g;
    };

    double H[6][6] = {};
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
            if (!(gradient[size_t(r) * size_t(w) + size_t(c)].b > 0.0f))
                continue;
            double J[6];
            jacobian(r, c, J);
            const double wt = weights[size_t(r) * size_t(w) + size_t(c)];
            for (int i = 0; i < 6; ++i)
                for (int j = 0; j < 6; ++j)
                    H[i][j] += wt * J[i] * J[j];
        }

    // Reduced parameters (tx, ty, rotation, shear, x scale, y scale) onto
    // the affine ones (tx, ty, axx, axy, ayx, ayy); disabled ones stay 0.
    double P[6][6] = {};
    P[0][0] = P[1][1] = 1.0;
    if (params.deform & 1) {
        P[3][2] = -1.0;
        P[4][2] = 1.0;
    }
    if (params.deform & 4)
        P[3][3] = 1.0;
    if (params.deform & 2) {
        P[2][4] = 1.0;
        P[5][5] = 1.0;
    }
    double a[49] = {}, sv[7] = {}, v[49] = {};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            double sum = 0.0;
            for (int m = 0; m < 6; ++m)
                for (int n = 0; n < 6; ++n)
                    sum += P[m][i] * H[m][n] * P[n][j];
            a[7 * (i + 1) + (j + 1)] = sum;
        }
    if (!svd6(a, sv, v))
        return false;
    double inverse[6];
    for (int i = 0; i < 6; ++i) {
        const double wi = sv[i + 1];
        const bool negligible = !(std::fabs(wi) > 0.0) || std::fabs(wi / sv[1]) < 1e-8;
        inverse[i] = negligible ? 0.0 : 1.0 / wi;
        if (!std::isfinite(inverse[i]))
            inverse[i] = 0.0;
    }

    int32_t offset[3];
    for (int c = 0; c < 3; ++c)
        offset[c] = int32_t(std::floor(point.illumOffset_[c] * 255.0f));

    Matrix3 acc = identity();
    double previousError = std::numeric_limits<double>::infinity();
    for (int iteration = 0; iteration < 100; ++iteration) {
        const Matrix3 A = multiply(acc, point.transform_);
        double b[6] = {};
        double sumAbs = 0.0;
        int64_t n = 0;
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < w; ++c) {
                if (!(gradient[size_t(r) * size_t(w) + size_t(c)].b > 0.0f))
                    continue;
                const double x = double(window.x0 + c), y = double(window.y0 + r);
                const double sx = double(point.x_) + A(0, 0) * x + A(0, 1) * y + A(0, 2) + 0.5;
                const double sy = double(point.y_) + A(1, 0) * x + A(1, 1) * y + A(1, 2) + 0.5;
                int32_t sample[3];
                target.sample(float(sx), float(sy), sample);
                const PixelRGBA8& p = ref[size_t(r) * size_t(w) + size_t(c)];
                const double refLuma = k[0] * p.r + k[1] * p.g + k[2] * p.b;
                const double targetLuma = k[0] * (sample[0] + offset[0]) + k[1] * (sample[1] + offset[1]) +
                                          k[2] * (sample[2] + offset[2]);
                const double e = (refLuma - targetLuma) / 255.0;
                sumAbs += std::fabs(e);
                ++n;
                double J[6];
                jacobian(r, c, J);
                const double we = double(weights[size_t(r) * size_t(w) + size_t(c)]) * e;
                for (int i = 0; i < 6; ++i)
                    b[i] += we * J[i];
            }
        if (n == 0)
            break;
        const double error = sumAbs / double(n);
        if (previousError < error)
            break;

        double reduced[6];
        for (int i = 0; i < 6; ++i) {
            double sum = 0.0;
            for (int m = 0; m < 6; ++m)
                sum += P[m][i] * b[m];
            reduced[i] = sum;
        }
        double projected[6];
        for (int i = 0; i < 6; ++i) {
            double sum = 0.0;
            for (int m = 0; m < 6; ++m)
                sum += a[7 * (m + 1) + (i + 1)] * reduced[m];
            projected[i] = sum * inverse[i];
        }
        double dq[6];
        for (int i = 0; i < 6; ++i) {
            double sum = 0.0;
            for (int m = 0; m < 6; ++m)
                sum += v[7 * (i + 1) + (m + 1)] * projected[m];
            dq[i] = sum;
        }

        const double theta = dq[2], shear = dq[3], scaleX = dq[4], scaleY = dq[5];
        const double cs = std::cos(theta), sn = std::sin(theta);
        Matrix3 M = identity();
        M(0, 0) = cs * (1.0 + scaleX);
        M(0, 1) = (shear * cs - sn) * (1.0 + scaleY);
        M(1, 0) = sn * (1.0 + scaleX);
        M(1, 1) = (shear * sn + cs) * (1.0 + scaleY);
        acc = multiply(M, acc);

        const double dx = A(0, 0) * dq[0] + A(0, 1) * dq[1];
        const double dy = A(1, 0) * dq[0] + A(1, 1) * dq[1];
        point.x_ = float(double(point.x_) + dx);
        point.y_ = float(double(point.y_) + dy);
        if ((std::fabs(dx) < 1e-4 && std::fabs(dy) < 1e-4) || outsideLevel0(toPyramid, point.x_, point.y_))
            break;
        previousError = error;
    }
    point.transform_ = multiply(acc, point.transform_);
    return true;
}

int TrackingPoint::trackSearch(TrackingPoint& point, const TrackingPyramid& fromPyramid,
                               const TrackingPyramid& toPyramid, const std::vector<Raster*>& reference_windows,
                               const std::vector<Raster*>& gradientWindows, const TrackingParams& params,
                               const Point2& predicted, int searchRadius, int refinePasses, bool ignoreFailure,
                               bool checkConsistency, bool threaded)
{
    KV_ASSERT(reference_windows.size() > 0);
    if (!searchable(point, fromPyramid, toPyramid, reference_windows))
        return FAILED;
    const Raster* reference = reference_windows[0];

    int status = FAILED;
    point.score_ = 0.0f;
    RasterSampler sampler;
    sampler.setFilter(RasterSampler::BILINEAR);
    sampler.setEdgeMode(RasterSampler::EDGE_CLAMP);
    std::unique_ptr<MultiThreader> threader;
    int threads = 1;
    if (threaded) {
        threader = std::make_unique<MultiThreader>(0, -1);
        threads = threader->getNumThreads();
    }
    const bool affine = params.deform != 0;
    bool fullRange = true;

    double sharedScore = 0.0;
    int32_t sharedX = 0, sharedY = 0;
    int32_t sharedDiff[3] = {0, 0, 0};
    std::mutex mutex;
    TrackSearchParams record;
    record.params_ = &params;
    record.sampler_ = &sampler;
    record.channels_ = params.channels;
    record.outScore_ = &sharedScore;
    record.outX_ = &sharedX;
    record.outY_ = &sharedY;
    record.outDiff_ = sharedDiff;
    record.mutex_ = &mutex;

    auto setLevel = [&](TrackSearchParams& r, int level, const Raster* ref, const ReferenceStats& stats) {
        const Extents& window = point.windows_[size_t(level)];
        r.window_ = window;
        r.windowWidth_ = window.width();
        r.windowHeight_ = window.height();
        r.weights_ = point.weights_[size_t(level)].data();
        r.reference_ = ref;
        for (int c = 0; c < 3; ++c) {
            r.refMean_[c] = stats.mean[c];
            r.refVariance_[c] = stats.variance[c];
        }
        r.deviations_ = TrackSearchParams::makeDeviations(ref, stats.mean, window.width(), window.height());
    };

    ReferenceStats level0Stats;
    const int coarsest = point.levels_ - 1;
    for (int level = coarsest; level >= 0; --level) {
        if (size_t(level) >= reference_windows.size())
            continue;
        const Raster* levelReference = reference_windows[size_t(level)];
        KV_ASSERT(reference_windows[level]);
        if (!levelReference)
            continue;
        const int32_t rsw = point.windows_[size_t(level)].width();
        const int32_t rsh = point.windows_[size_t(level)].height();
        KV_ASSERT(rsw == levelReference->width());
        KV_ASSERT(rsh == levelReference->height());
        KV_ASSERT(level < toPyramid.levels() && level < fromPyramid.levels());
        if (rsw != levelReference->width() || rsh != levelReference->height() || level >= toPyramid.levels() ||
            level >= fromPyramid.levels())
            continue;
        const PixelRGBA8* refPixels = rgba8Pixels(levelReference, point.windows_[size_t(level)]);
        if (!refPixels)
            continue;

        float cx = 0.0f, cy = 0.0f;
        toPyramid.toLevel(level, point.x_, point.y_, cx, cy);
        Extents range(-1, 1, -1, 1);
        if (searchRadius >= 1) {
            range = Extents(-searchRadius, searchRadius, -searchRadius, searchRadius);
        } else if (fullRange || level == coarsest) {
            range = fromPyramid.searchExtents(level);
            fullRange = false;
        }
        KV_ASSERT(validRange(range));
        if (!validRange(range))
            continue;
        const bool wide = searchRadius < 1 && (range.width() > 3 || range.height() > 3);
        const ReferenceStats stats =
            referenceStats(refPixels, point.weights_[size_t(level)].data(), rsw * rsh);
        std::unique_ptr<RasterType<PixelAF>> scores;
        if (params.mode == 1 && level > 0 && wide)
            scores = std::make_unique<RasterType<PixelAF>>("score", 0, range.width() - 1, 0, range.height() - 1,
                                                          true);

        setLevel(record, level, levelReference, stats);
        record.pyramid_ = &toPyramid;
        record.level_ = level;
        record.range_ = range;
        record.position_ = Point2(point.x_, point.y_);
        record.centre_ = Point2(cx, cy);
        record.step_ = 1.0;
        record.target_ = toPyramid.image(level);
        record.affine_ = affine;
        record.transform_ = point.transform_;
        record.fullSampling_ = affine;
        record.scoreRaster_ = scores.get();
        runNCCSearch(record, threader.get(), threads);
        record.scoreRaster_ = nullptr;

        const bool levelAmbiguous = scores && ambiguous(*scores, sharedScore);
        if (levelAmbiguous) {
            fullRange = true;
        } else {
            toPyramid.fromLevel(level, cx + float(sharedX), cy + float(sharedY), point.x_, point.y_);
        }
        if (level == 0) {
            status = TRACKED;
            level0Stats = stats;
        }
    }

    auto levelZeroSearch = [&](const Extents& range, const Point2& centre, double step, bool full) {
        setLevel(record, 0, reference, level0Stats);
        record.pyramid_ = &toPyramid;
        record.range_ = range;
        record.position_ = Point2(point.x_, point.y_);
        record.centre_ = centre;
        record.step_ = step;
        record.target_ = toPyramid.image(0);
        record.affine_ = affine;
        record.transform_ = point.transform_;
        record.fullSampling_ = full;
        record.scoreRaster_ = nullptr;
        runNCCSearch(record, threader.get(), threads);
    };

    if (outsideLevel0(toPyramid, point.x_, point.y_)) {
        status = LOST;
    } else {
        double step = 1.0;
        for (int pass = 1; pass <= refinePasses; ++pass) {
            step *= 0.5;
            record.level_ = -1;
            levelZeroSearch(Extents(-1, 1, -1, 1), Point2(point.x_, point.y_), step, true);
            point.x_ = float(double(point.x_) + double(sharedX) * step);
            point.y_ = float(double(point.y_) + double(sharedY) * step);
        }
        for (int c = 0; c < 3; ++c)
            point.illumOffset_[c] = params.illum ? float(sharedDiff[c]) / 255.0f : 0.0f;
        if (affine)
            updateAffine(point, toPyramid, reference_windows, gradientWindows, params);
        point.score_ = calculateMatch(point, params.channels, point.windows_[0], reference, toPyramid.image(0));
        const double distance = std::hypot(double(fromPyramid.originX()) + double(point.x_) - predicted.x,
                                           double(fromPyramid.originY()) + double(point.y_) - predicted.y);
        if (point.score_ < params.failThreshold || (checkConsistency && params.consistency && distance > 3.0))
            status = FAILED;
        if (status == TRACKED)
            return TRACKED;
    }

    if (ignoreFailure)
        return TRACKED;
    if (params.failMode == 0)
        return status;
    // The fallback retries close to where the caller expected the feature.
    KV_ASSERT(false);
    const Point2 centre(predicted.x - fromPyramid.originX(), predicted.y - fromPyramid.originY());
    record.level_ = 0;
    levelZeroSearch(Extents(-2, 2, -2, 2), centre, 1.0, false);
    point.x_ = float(centre.x + double(sharedX));
    point.y_ = float(centre.y + double(sharedY));
    for (int c = 0; c < 3; ++c)
        point.illumOffset_[c] = float(sharedDiff[c]) / 255.0f;
    point.score_ = calculateMatch(point, params.channels, point.windows_[0], reference, toPyramid.image(0));
    return point.score_ >= params.failThreshold ? TRACKED : status;
}

int TrackingPoint::trackFlow(TrackingPoint& point, const ForwardFlowField* flowField,
                             const TrackingPyramid& fromPyramid, const TrackingPyramid& toPyramid,
                             const std::vector<Raster*>& reference_windows,
                             const std::vector<Raster*>& gradientWindows, const TrackingParams& params,
                             const Point2& predicted, int refinePasses, bool ignoreFailure, bool checkConsistency,
                             bool threaded)
{
    KV_ASSERT(reference_windows.size() > 0);
    if (!searchable(point, fromPyramid, toPyramid, reference_windows))
        return FAILED;
    point.score_ = 0.0f;
    int status = FAILED;
    const float ix = std::floor(point.x_ + 0.5f), iy = std::floor(point.y_ + 0.5f);
    if (!outsideLevel0(toPyramid, ix, iy)) {
        const Extents& window = point.windows_[0];
        const int32_t rsw = window.width(), rsh = window.height();
        // Without a flow field no vector is usable; the search then has no
        // start to refine from.
        double sum[2] = {0.0, 0.0};
        int64_t count = 0;
        if (flowField)
            for (int32_t r = 0; r < rsh; ++r)
                for (int32_t c = 0; c < rsw; ++c) {
                    float vector[2] = {0.0f, 0.0f};
                    if (flowField->sampleForwardVector(point.x_ + float(window.x0 + c),
                                                       point.y_ + float(window.y0 + r), vector)) {
                        sum[0] += vector[0];
                        sum[1] += vector[1];
                        ++count;
                    }
                }
        if (count == 0) {
            status = LOST;
        } else {
            point.x_ = float(double(point.x_) + sum[0] / double(count));
            point.y_ = float(double(point.y_) + sum[1] / double(count));
            status = outsideLevel0(toPyramid, point.x_, point.y_)
                         ? LOST
                         : trackSearch(point, fromPyramid, toPyramid, reference_windows, gradientWindows, params,
                                       predicted, 2, refinePasses, ignoreFailure, checkConsistency, threaded);
        }
    }
    if (ignoreFailure && status == FAILED)
        return TRACKED;
    return status;
}
