#pragma once

class Raster;
class RasterClip;

// Reads one frame of a clip into a working raster of the run, through the
// clip's effects and layers. proxy 0 reads at full size; 1, 2 and 3 shrink
// the frame to a half, a third and a quarter (the destination's window is
// that size) by nearest-neighbour sampling. With useCache the frame goes
// through the process-wide raster cache when the cache gives a raster.
// False when the clip is missing or the frame could not be read; the
// destination then holds no promise about its pixels.
bool readClipFrame(RasterClip* clip, int frame, int proxy, Raster& destination, bool useCache);
