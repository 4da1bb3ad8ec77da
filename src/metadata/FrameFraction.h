#pragma once

// Frames and pixel positions stored relative to a clip, so a layer keeps its
// meaning when it moves to a clip with another range or image size: a value
// becomes a fixed-point fraction of first..last in units of 1/100000.

// (frame - first) / (last - first) * 100000, rounded to nearest; 0 when
// last <= first. Results beyond the int range are clamped.
int frameToFraction(int frame, int first, int last);

// value / 100000 * (last - first) + first, rounded to nearest, clamped to
// lowest..highest (lowest wins when the bounds are crossed).
int fractionToFrame(int value, int first, int last, int lowest, int highest);
