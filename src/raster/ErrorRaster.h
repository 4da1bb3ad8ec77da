#pragma once

#include "geometry/types/Polygon2.h"

class Raster;

// The pictures drawn in place of images that cannot be produced (missing
// media, a frame that fails to read, an unusable transition source, model
// and script thumbnails): white lettering or a white symbol on black, fitted
// into the raster and centred in it.
//
// Each kind's finished picture is kept as one RGB8 raster named "Error
// Raster" of the window it was last drawn for, so a clip whose frames are all
// missing costs only a pixel conversion per frame. Calls of one kind are
// serialised by that kind's lock; different kinds draw side by side. The
// cache is released by the exit clean-up list.
class ErrorRaster
{
public:
    enum Kind
    {
        MEDIA_MISSING_ = 0,
        FRAME_MISSING_ = 1,
        SOURCE_A_ = 2,
        SOURCE_B_ = 3,
        INVALID_TYPE_ = 4,
        INCOMPATIBLE_RESOLUTION_ = 5,
        MISSING_ICON_ = 6,
        AUDIO_ = 7,
        MODEL_ = 8,
        INVALID_MODEL_ = 9,
        OPENGL_ERROR_ = 10,
        SCRIPT_ = 11,
    };
    static constexpr int NUM_KINDS = 12;

    // Replaces every pixel of the raster's window with the kind's picture,
    // converted to the raster's pixel type. A kind outside 0 to 11 is a failed
    // assertion and changes nothing; a raster without pixels is left alone.
    // Safe to call from any thread.
    static void render(Raster& raster, int kind);

    // The kind's outlines in picture units (y up); empty, with a failed
    // assertion, for a kind outside 0 to 11.
    static PolygonList outline(int kind);

    // The kind's outlines fitted into a window (x0, x1, y0, y1): one scale for
    // both axes so that the picture fills 90 % of the window in its limiting
    // direction, centred in both, in the window's own pixel coordinates.
    static void fitToWindow(PolygonList& outlines, int x0, int x1, int y0, int y1);

    // The cached picture raster of a kind, or null; for tests and
    // diagnostics only (the raster stays the cache's).
    static const Raster* cachedRaster(int kind);
};

// The outline of each picture: a new list, owned by the caller. They read
// only constant tables and may be called from any thread.
PolygonList mediaMissingOutline();
PolygonList frameMissingOutline();
PolygonList letterAOutline();
PolygonList letterBOutline();
PolygonList invalidTypeOutline();
PolygonList incompatibleResolutionOutline();
PolygonList missingIconOutline();
PolygonList trebleClefOutline();
PolygonList modelOutline();
PolygonList invalidModelOutline();
PolygonList openGLErrorOutline();
PolygonList scriptOutline();

// Deletes every cached picture raster and leaves all twelve entries empty.
// Put on the exit clean-up list whenever a render fills an entry. It takes
// no lock, so it must not run while a render is under way.
void releaseErrorRasterCache();
