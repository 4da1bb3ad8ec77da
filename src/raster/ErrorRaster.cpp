#include "raster/ErrorRaster.h"

#include "raster/ErrorRasterOutlineData.h"
#include "raster/PixelTypes.h"
#include "raster/PolygonRenderer.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/CountingSemaphore.h"
#include "utils/ExitCleanup.h"
#include "utils/KvAssert.h"
#include "utils/SemaphoreLocker.h"

#include <cfloat>
#include <cstddef>
#include <memory>

namespace {

// Built during static initialisation, before any exit clean-up can be
// registered, so the clean-up list runs before these are destroyed.
CountingSemaphore kindLocks[ErrorRaster::NUM_KINDS] = {
    CountingSemaphore(1), CountingSemaphore(1), CountingSemaphore(1), CountingSemaphore(1),
    CountingSemaphore(1), CountingSemaphore(1), CountingSemaphore(1), CountingSemaphore(1),
    CountingSemaphore(1), CountingSemaphore(1), CountingSemaphore(1), CountingSemaphore(1),
};

// Plain pointers, so nothing depends on the order of static destruction.
Raster* cache[ErrorRaster::NUM_KINDS] = {};

template <size_t N>
PolygonList buildOutline(const ErrorRasterOutlineData::Contour (&contours)[N])
{
    PolygonList list;
    list.reserve(N);
    for (const ErrorRasterOutlineData::Contour& c : contours)
        list.emplace_back(c.count, c.xy);
    return list;
}

bool validKind(int kind)
{
    return kind >= 0 && kind < ErrorRaster::NUM_KINDS;
}

} // namespace

PolygonList mediaMissingOutline() { return buildOutline(ErrorRasterOutlineData::mediaMissingOutline); }
PolygonList frameMissingOutline() { return buildOutline(ErrorRasterOutlineData::frameMissingOutline); }
PolygonList letterAOutline() { return buildOutline(ErrorRasterOutlineData::letterAOutline); }
PolygonList letterBOutline() { return buildOutline(ErrorRasterOutlineData::letterBOutline); }
PolygonList invalidTypeOutline() { return buildOutline(ErrorRasterOutlineData::invalidTypeOutline); }
PolygonList incompatibleResolutionOutline()
{
    return buildOutline(ErrorRasterOutlineData::incompatibleResolutionOutline);
}
PolygonList missingIconOutline() { return buildOutline(ErrorRasterOutlineData::missingIconOutline); }
PolygonList trebleClefOutline() { return buildOutline(ErrorRasterOutlineData::trebleClefOutline); }
PolygonList modelOutline() { return buildOutline(ErrorRasterOutlineData::modelOutline); }
PolygonList invalidModelOutline() { return buildOutline(ErrorRasterOutlineData::invalidModelOutline); }
PolygonList openGLErrorOutline() { return buildOutline(ErrorRasterOutlineData::openGLErrorOutline); }
PolygonList scriptOutline() { return buildOutline(ErrorRasterOutlineData::scriptOutline); }

PolygonList ErrorRaster::outline(int kind)
{
    switch (kind) {
    case MEDIA_MISSING_: return mediaMissingOutline();
    case FRAME_MISSING_: return frameMissingOutline();
    case SOURCE_A_: return letterAOutline();
    case SOURCE_B_: return letterBOutline();
    case INVALID_TYPE_: return invalidTypeOutline();
    case INCOMPATIBLE_RESOLUTION_: return incompatibleResolutionOutline();
    case MISSING_ICON_: return missingIconOutline();
    case AUDIO_: return trebleClefOutline();
    case MODEL_: return modelOutline();
    case INVALID_MODEL_: return invalidModelOutline();
    case OPENGL_ERROR_: return openGLErrorOutline();
    case SCRIPT_: return scriptOutline();
    default: KV_ASSERT(false); return PolygonList();
    }
}

void ErrorRaster::fitToWindow(PolygonList& outlines, int x0, int x1, int y0, int y1)
{
    float xmin = FLT_MAX, xmax = -FLT_MAX, ymin = FLT_MAX, ymax = -FLT_MAX;
    for (const Polygon2& p : outlines) {
        float a, b, c, d;
        p.bounds(a, b, c, d);
        xmin = a < xmin ? a : xmin;
        xmax = b > xmax ? b : xmax;
        ymin = c < ymin ? c : ymin;
        ymax = d > ymax ? d : ymax;
    }
    const float dx = xmax - xmin;
    const float dy = ymax - ymin;
    if (!(dx > 0.0f) || !(dy > 0.0f))
        return; // nothing to fit: no outline, or one without extent

    const int64_t W = int64_t(x1) - int64_t(x0) + 1;
    const int64_t H = int64_t(y1) - int64_t(y0) + 1;
    float boxW = float(double(W) * 0.9);
    float boxH = float(double(H) * 0.9);
    if (boxW / boxH > dx / dy)
        boxW = dx * boxH / dy; // limited by the height
    else
        boxH = dy * boxW / dx; // limited by the width
    const float mx = float(double(float(W) - boxW) * 0.5);
    const float my = float(double(float(H) - boxH) * 0.5);
    const float sx = ((mx + boxW) - mx) / dx;
    const float sy = ((my + boxH) - my) / dy;
    const float tx = mx / sx - xmin;
    const float ty = my / sy - ymin;
    // The margins are measured from the window's first column and row, so a
    // window that does not start at 0 is centred like one that does.
    for (Polygon2& p : outlines) {
        p.translateScale(tx, ty, sx, sy);
        p.translate(double(x0), double(y0));
    }
}

void ErrorRaster::render(Raster& raster, int kind)
{
    if (!validKind(kind)) {
        // The lock and cache tables have twelve entries: stop before them.
        KV_ASSERT(false);
        return;
    }
    if (!raster.hasMemory())
        return;

    SemaphoreLocker lock(kindLocks[kind]);

    const Extents window = raster.extents();
    Raster*& slot = cache[kind];
    if (!slot || slot->extents() != window) {
        delete slot;
        slot = nullptr;
        std::unique_ptr<Raster> picture(createRasterFromRect("Error Raster", Pix::RGB8_, window, true));
        if (!picture || !picture->hasMemory())
            return;
        picture->clear();
        PolygonList outlines = outline(kind);
        fitToWindow(outlines, window.x0, window.x1, window.y0, window.y1);
        PolygonRenderer renderer;
        renderer.setColour(1.0f, 1.0f, 1.0f);
        renderer.render(*picture, outlines);
        slot = picture.release();
        // Each time an entry is filled rather than once per process: the
        // list forgets what it has run, and a picture made after a run must
        // still be released. Adding a function already listed does nothing.
        addExitCleanup(releaseErrorRasterCache);
    }
    raster.copyFrom(*slot);
}

const Raster* ErrorRaster::cachedRaster(int kind)
{
    if (!validKind(kind))
        return nullptr;
    SemaphoreLocker lock(kindLocks[kind]);
    return cache[kind];
}

void releaseErrorRasterCache()
{
    for (Raster*& slot : cache) {
        delete slot;
        slot = nullptr;
    }
}
