// The checkerboard corner search of LensGrid: a per-pixel X-junction score
// and the cell-by-cell growth of a grid across a chart.

#include "geometry/CornerSearchMTParams.h"
#include "geometry/Homography.h"
#include "geometry/LensGrid.h"
#include "geometry/MatrixUtils.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/KvAssert.h"
#include "utils/ModalProgress.h"
#include "utils/MultiThreader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

Point2 toPixels(const Point2& p, const Extents& e)
{
    return Point2(e.x0 + p.x * (double(e.x1) - double(e.x0)), e.y0 + p.y * (double(e.y1) - double(e.y0)));
}

Point2 toNormalised(const Point2& p, const Extents& e)
{
    return Point2((p.x - e.x0) / (double(e.x1) - double(e.x0)), (p.y - e.y0) / (double(e.y1) - double(e.y0)));
}

// Detections and predictions of one vertex within one pass.
struct Accumulator
{
    Point2 sum;
    int count = 0;
    bool predictionsOnly = true;
};

} // namespace

void LensGrid::cornerSearchMT(int y, MultiThreaderParam* base)
{
    auto* params = static_cast<CornerSearchMTParams*>(base);
    const Raster& source = *params->source;
    Raster& corner = *params->corner;
    const int minRadius = params->minRadius;
    const int maxRadius = params->maxRadius;
    std::vector<int> ring(size_t(8 * std::max(maxRadius, 1)));
    std::vector<unsigned char> binary(ring.size());

    for (int x = params->xFirst; x <= params->xLast; ++x) {
        float minFraction[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        float maxFraction[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        int good = 0;

        for (int r = minRadius; r <= maxRadius; ++r) {
            const int layerSize = 8 * r;
            int idx = 0;
            for (int yy = y - r; yy <= y + r - 1; ++yy)
                ring[size_t(idx++)] = *source.pixelAddress(x - r, yy);
            for (int xx = x - r; xx <= x + r - 1; ++xx)
                ring[size_t(idx++)] = *source.pixelAddress(xx, y + r);
            for (int yy = y + r; yy >= y - r + 1; --yy)
                ring[size_t(idx++)] = *source.pixelAddress(x + r, yy);
            for (int xx = x + r; xx >= x - r + 1; --xx)
                ring[size_t(idx++)] = *source.pixelAddress(xx, y - r);
            KV_ASSERT(idx == layerSize);

            int lowest = 255, highest = 0, sum = 0;
            for (int i = 0; i < layerSize; ++i) {
                lowest = std::min(lowest, ring[size_t(i)]);
                highest = std::max(highest, ring[size_t(i)]);
                sum += ring[size_t(i)];
            }
            // Any failed radius leaves the pixel unscored, so the rest need
            // not be looked at.
            if (highest - lowest < params->contrast)
                break;
            const int mean = sum / layerSize;
            for (int i = 0; i < layerSize; ++i)
                binary[size_t(i)] = ring[size_t(i)] >= mean ? 1 : 0;

            int m = 1;
            while (m < layerSize && binary[size_t(m)] == binary[size_t(m - 1)])
                ++m;
            if (m == layerSize)
                break;

            // Runs round the ring, starting at a change so none wraps.
            int runs = 0;
            int len[4] = {0, 0, 0, 0};
            unsigned char current = binary[size_t(m)];
            runs = 1;
            for (int i = 0; i < layerSize && runs <= 4; ++i) {
                const unsigned char value = binary[size_t((m + i) % layerSize)];
                if (value != current) {
                    current = value;
                    ++runs;
                }
                if (runs <= 4)
                    ++len[runs - 1];
            }
            if (runs != 4)
                break;
            KV_ASSERT(len[0] + len[1] + len[2] + len[3] == layerSize);
            for (int k = 0; k < 4; ++k) {
                const float f = float(len[k]) / float(layerSize);
                minFraction[k] = std::min(minFraction[k], f);
                maxFraction[k] = std::max(maxFraction[k], f);
            }
            ++good;
        }

        if (good != maxRadius - minRadius + 1)
            continue;
        float consistency = 1.0f;
        for (int k = 0; k < 4; ++k) {
            const float spread = maxFraction[k] - minFraction[k];
            consistency = std::min(consistency, std::exp(-100.0f * spread * spread));
        }
        const double half02 = double((maxFraction[0] + minFraction[0]) - minFraction[2] - maxFraction[2]) * 0.5;
        const double half13 = double((maxFraction[1] + minFraction[1]) - minFraction[3] - maxFraction[3]) * 0.5;
        const float balance02 = std::exp(-50.0f * float(half02 * half02));
        const float balance13 = std::exp(-50.0f * float(half13 * half13));
        corner.setValue(x, y, balance02 * consistency * balance13);
    }
}

bool LensGrid::nearestCheckerCorner(const Raster& raster, Point2& out, const Point2& guess, int halfW, int halfH)
{
    KV_ASSERT(raster.pixelType() == Pix::A8_);
    if (raster.pixelType() != Pix::A8_ || !raster.hasPixels())
        return false;

    const int smaller = std::min(halfW, halfH);
    const bool small = smaller >= 1 && smaller <= 20;
    const int margin = small ? 4 : 8;
    const int maxRadius = margin;
    const int minRadius = small ? 2 : 4;

    const Extents& image = raster.extents();
    if (halfW < 0 || halfH < 0) {
        halfW = int(std::ceil(0.05 * double(image.width())));
        halfH = int(std::ceil(0.05 * double(image.height())));
    }

    const int cx = int(std::floor(guess.x + 0.5));
    const int cy = int(std::floor(guess.y + 0.5));
    const int hw = (halfW + 2 * margin) / 2;
    const int hh = (halfH + 2 * margin) / 2;
    Extents window(cx - hw, cx + hw, cy - hh, cy + hh);
    if (!window.intersect(image))
        return false;
    if (!(window.x0 + margin < window.x1 - margin) || !(window.y0 + margin < window.y1 - margin))
        return false;
    const Extents inner(window.x0 + margin, window.x1 - margin, window.y0 + margin, window.y1 - margin);

    std::unique_ptr<Raster> score(createRasterFromRect("corner", Pix::A8_, inner, true));
    if (!score || !score->hasPixels())
        return false;
    score->fill(0.0f);

    CornerSearchMTParams params;
    params.xFirst = inner.x0;
    params.xLast = inner.x1;
    params.minRadius = minRadius;
    params.maxRadius = maxRadius;
    params.contrast = 10;
    params.source = &raster;
    params.corner = score.get();
    MultiThreader threader(0, -1);
    threader.setCallback(&LensGrid::cornerSearchMT);
    threader.run(inner.y0, inner.y1, &params);

    const float ny = float(inner.height());
    const float nx = float(inner.width());
    float best = 0.0f;
    bool taken = false;
    Point2 found;
    for (int y = inner.y0; y <= inner.y1; ++y) {
        const float dy = float(std::abs(y - cy)) / ny;
        const float wy = std::exp(-(dy * dy));
        for (int x = inner.x0; x <= inner.x1; ++x) {
            const float dx = float(std::abs(x - cx)) / nx;
            const float w = wy * std::exp(-(dx * dx)) * float(*score->pixelAddress(x, y));
            if (w > best) {
                best = w;
                found = Point2(x, y);
                taken = true;
            }
        }
    }
    if (taken)
        out = found;
    return taken;
}

void LensGrid::updateVertices(const Raster& raster)
{
    const int rows = getNumRows();
    const int cols = getNumCols();
    if (vertices_.empty() || rows < 2 || cols < 2)
        return;

    std::vector<LensGridQuad> quads;
    quads.reserve(size_t(rows - 1) * size_t(cols - 1));
    for (int r = 0; r < rows - 1; ++r) {
        for (int c = 0; c < cols - 1; ++c)
            quads.push_back(buildQuad(c, r));
    }

    ModalProgress::Options options;
    options.label = QStringLiteral("Searching for grid...");
    options.cancelText = QStringLiteral("Abort");
    options.totalSteps = int(vertices_.size());
    options.objectName = QStringLiteral("progress");
    options.minimumDurationMs = 1000;
    std::unique_ptr<ModalProgress> progress = ModalProgress::create(options);
    int counter = 0;

    const Extents& image = raster.extents();
    const int imageW = image.width();
    const int imageH = image.height();
    bool rangeChecked = false;
    bool cancelled = false;

    while (!cancelled) {
        std::vector<Accumulator> acc(vertices_.size());

        for (const LensGridQuad& quad : quads) {
            bool valid = true;
            for (int i = 0; i < 4; ++i) {
                KV_ASSERT(quad.index[i] >= 0 && size_t(quad.index[i]) < vertices_.size());
                valid = valid && validIndex(quad.index[i]);
            }
            if (!valid)
                continue;
            bool anchor = true;
            for (int i = 0; i < 4; ++i) {
                const LensGridVertex& v = vertices_[size_t(quad.index[i])];
                anchor = anchor && v.active && (v.placed || v.found);
            }
            if (!anchor)
                continue;

            Point2 from[4], to[4];
            for (int i = 0; i < 4; ++i) {
                from[i] = vertices_[size_t(quad.index[i])].gridPos;
                to[i] = vertices_[size_t(quad.index[i])].pos;
            }
            Matrix3 h;
            Homography::solve(h, 4, from, to, 1.25f);

            const int spanX = int(std::ceil(imageW * std::min(std::fabs(to[1].x - to[0].x), std::fabs(to[2].x - to[3].x))));
            const int spanY = int(std::ceil(imageH * std::min(std::fabs(to[3].y - to[0].y), std::fabs(to[2].y - to[1].y))));

            const int neighbours[4][2] = {{quad.row - 1, quad.col}, {quad.row, quad.col - 1},
                                          {quad.row, quad.col + 1}, {quad.row + 1, quad.col}};
            for (const auto& n : neighbours) {
                if (n[0] < 0 || n[0] >= rows - 1 || n[1] < 0 || n[1] >= cols - 1)
                    continue;
                const LensGridQuad& cell = quads[size_t(n[0]) * size_t(cols - 1) + size_t(n[1])];
                for (int i = 0; i < 4; ++i) {
                    const int vidx = cell.index[i];
                    KV_ASSERT(vidx >= 0 && size_t(vidx) < vertices_.size());
                    if (!validIndex(vidx))
                        continue;
                    const LensGridVertex& v = vertices_[size_t(vidx)];
                    if (v.placed || v.found)
                        continue;
                    const Point2 predicted = mat3ProjectPoint(v.gridPos, h);
                    Point2 hit;
                    Accumulator& a = acc[size_t(vidx)];
                    if (nearestCheckerCorner(raster, hit, toPixels(predicted, image), spanX / 2, spanY / 2)) {
                        const Point2 p = toNormalised(hit, image);
                        if (a.predictionsOnly) {
                            a.sum = p;
                            a.count = 1;
                            a.predictionsOnly = false;
                        } else {
                            a.sum = a.sum + p;
                            ++a.count;
                        }
                    } else if (a.predictionsOnly) {
                        a.sum = a.sum + predicted;
                        ++a.count;
                    }
                }
            }
        }

        bool changed = false;
        for (size_t i = 0; i < vertices_.size() && !cancelled; ++i) {
            if (acc[i].count <= 0)
                continue;
            vertices_[i].pos = Point2(acc[i].sum.x / acc[i].count, acc[i].sum.y / acc[i].count);
            vertices_[i].found = true;
            changed = true;
            if (progress) {
                progress->setProgress(counter, 100, false);
                ++counter;
                cancelled = progress->wasCancelled();
            }
        }
        if (cancelled || !changed)
            break;

        for (LensGridVertex& v : vertices_) {
            const bool outside =
                v.pos.x < -0.0001 || v.pos.x > 1.0001 || v.pos.y < -0.0001 || v.pos.y > 1.0001;
            if (outside && !v.placed)
                v.active = false;
            else
                v.active = v.placed || v.found;
        }
        rangeChecked = true;
    }

    progress.reset();
    if (rangeChecked) {
        for (LensGridVertex& v : vertices_) {
            if (v.active && !v.placed && !v.found)
                v.active = false;
        }
    }
}
