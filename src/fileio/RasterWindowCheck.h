#pragma once

class Raster;

// True when the raster has pixels and the inclusive window x0..x1, y0..y1 is
// not empty and lies inside the raster's block: the window a format may read
// into or write from without indexing outside the raster.
bool rasterWindowInside(const Raster& raster, int x0, int x1, int y0, int y1);
