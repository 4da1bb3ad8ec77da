#include "raster/PolygonRenderer.h"

#include "raster/PixelTypes.h"
#include "raster/PolygonEdges.h"
#include "raster/Raster.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

float clampUnit(float v)
{
    if (double(v) < 0.0)
        return 0.0f;
    if (double(v) > 1.0)
        return 1.0f;
    return v;
}

struct Vertex
{
    int32_t index; // in its outline
    float x;
    float y;
    int32_t outline;
};

bool finiteOutline(const Polygon2& outline)
{
    for (const Point2& p : outline.points())
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    return true;
}

// floor(a / b) for b > 0, also for negative a.
int64_t floorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

} // namespace

void PolygonRenderer::setColour(float r, float g, float b, float a)
{
    colour_[0] = clampUnit(r);
    colour_[1] = clampUnit(g);
    colour_[2] = clampUnit(b);
    colour_[3] = clampUnit(a);
}

void PolygonRenderer::setColour(float r, float g, float b)
{
    setColour(r, g, b, 1.0f);
}

void PolygonRenderer::setSubSamples(int32_t count)
{
    subSamples_ = count <= 0 ? 1 : count;
}

void PolygonRenderer::render(Raster& raster, const Polygon2& outline) const
{
    render(raster, PolygonList{outline});
}

void PolygonRenderer::render(Raster& raster, const PolygonList& outlines) const
{
    if (!raster.hasMemory() || !Raster::validWindow(raster.extents()))
        return;
    const bool alpha8 = raster.pixelType() == Pix::A8_;
    if (alpha8 && !(channelMask & 8u))
        return; // the only channel of the raster is not to be written

    std::vector<Vertex> table;
    for (size_t o = 0; o < outlines.size(); ++o) {
        const Polygon2& outline = outlines[o];
        if (!finiteOutline(outline))
            continue;
        for (size_t k = 0; k < outline.size(); ++k)
            table.push_back(Vertex{int32_t(k), float(outline[k].x), float(outline[k].y), int32_t(o)});
    }
    if (table.empty())
        return;
    std::sort(table.begin(), table.end(), [](const Vertex& a, const Vertex& b) { return a.y < b.y; });

    const Extents& window = raster.extents();
    const int64_t width = raster.width64();
    const int64_t S = subSamples_;
    const float h = float(1.0 / double(S));
    const uint64_t inc = uint64_t(std::floor(65536.0f / (float(S) * float(S)) + 0.5f));
    const int64_t sampleMin = S * window.x0;
    const int64_t sampleMax = S * window.x1 + S - 1;

    // Rows outside the window would be worked out and thrown away: start at
    // the window's first row, where every vertex below is taken at once, and
    // stop at its last.
    const double firstRow = std::max(std::floor(double(table.front().y) - 0.5), double(window.y0));
    const double lastRow = std::min(std::ceil(double(table.back().y) - 0.5), double(window.y1));
    if (firstRow > lastRow)
        return;

    // 64-bit counts: a pixel crossed by very many edges cannot wrap around.
    std::vector<uint64_t> counters(size_t(width), 0);
    PolygonEdges edges;
    size_t nextVertex = 0;

    const uint32_t alphaCode = uint32_t(std::floor(colour_[3] * 255.0f));

    for (int64_t row = int64_t(firstRow); row <= int64_t(lastRow); ++row) {
        int64_t touchedLo = INT64_MAX;
        int64_t touchedHi = INT64_MIN;

        for (int64_t j = 0; j < S; ++j) {
            const float Y = float(row) + float(j) * h;

            while (nextVertex < table.size() && table[nextVertex].y <= Y) {
                const Vertex& v = table[nextVertex++];
                const Polygon2& outline = outlines[size_t(v.outline)];
                const int32_t n = v.index;
                const int32_t count = int32_t(outline.size());
                const int32_t prev = n == 0 ? count - 1 : n - 1;
                const int32_t next = n == count - 1 ? 0 : n + 1;
                const Point2& pn = outline[size_t(n)];
                const Point2& pp = outline[size_t(prev)];
                const Point2& pq = outline[size_t(next)];
                if (double(Y) >= pp.y)
                    edges.removeEdge(v.outline, prev);
                else
                    edges.addEdge(v.outline, prev, pp, pn, Y);
                if (double(Y) >= pq.y)
                    edges.removeEdge(v.outline, n);
                else
                    edges.addEdge(v.outline, n, pn, pq, Y);
            }

            edges.sortEdges();

            for (size_t e = 0; e + 1 < edges.size(); e += 2) {
                const float xa = edges[e].x;
                const float xb = edges[e + 1].x;
                if (std::isnan(xa) || std::isnan(xb))
                    continue;
                double first = std::floor(double(float(S) * xa));
                double last = std::ceil(double(float(S) * xb));
                if (last < double(sampleMin) || first > double(sampleMax))
                    continue;
                first = std::max(first, double(sampleMin));
                last = std::min(last, double(sampleMax));
                const int64_t s0 = int64_t(first);
                const int64_t s1 = int64_t(last);
                const int64_t p0 = floorDiv(s0, S);
                const int64_t p1 = floorDiv(s1, S);
                for (int64_t p = p0; p <= p1; ++p) {
                    const int64_t lo = std::max(s0, p * S);
                    const int64_t hi = std::min(s1, p * S + S - 1);
                    counters[size_t(p - window.x0)] += inc * uint64_t(hi - lo + 1);
                }
                touchedLo = std::min(touchedLo, p0);
                touchedHi = std::max(touchedHi, p1);
            }

            edges.advance(h);
        }

        if (touchedLo > touchedHi)
            continue;
        const int y = int(row);
        for (int64_t p = touchedLo; p <= touchedHi; ++p) {
            uint64_t& counter = counters[size_t(p - window.x0)];
            const uint64_t c = counter;
            counter = 0;
            if (c == 0)
                continue;
            const int x = int(p);
            if (alpha8) {
                const uint64_t cover = std::min<uint64_t>(c, 65536);
                uint8_t* byte = raster.pixelAddress(x, y);
                *byte = uint8_t((uint64_t(*byte) * (65536 - cover) + uint64_t(alphaCode) * cover) >> 16);
            } else {
                const float w = std::min(float(c) * (1.0f / 65535.0f), 1.0f);
                float v[4];
                raster.getRGBA(x, y, v[0], v[1], v[2], v[3]);
                for (int ch = 0; ch < 4; ++ch)
                    if (channelMask & (1u << ch))
                        v[ch] = (1.0f - w) * v[ch] + w * colour_[ch];
                raster.setRGBA(x, y, v[0], v[1], v[2], v[3]);
            }
        }
    }
}
