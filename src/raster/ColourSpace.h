#pragma once

// Conversions of one colour at a time between RGB and other colour models.
// Values are normalised single-precision floats: 0..1 for RGB and the
// luma-type channels, degrees for hue. Every function writes all three outputs
// and returns true; none of them fails. They hold no state, allocate nothing
// and take no locks, so any number of threads may call them at once.

// Studio-range YCbCr with BT.601 weights (offsets 16/255 and 128/255).
bool rgbToYCbCr(float r, float g, float b, float& y, float& cb, float& cr);
// Each of R, G, B is clamped to 0..1.
bool ycbcrToRGB(float y, float cb, float cr, float& r, float& g, float& b);

// Analogue YUV with BT.601 weights; no clamping either way.
bool rgbToYUV(float r, float g, float b, float& y, float& u, float& v);
bool yuvToRGB(float y, float u, float v, float& r, float& g, float& b);

// YIQ; no clamping either way.
bool rgbToYIQ(float r, float g, float b, float& y, float& i, float& q);
bool yiqToRGB(float y, float i, float q, float& r, float& g, float& b);

// Luma (0.114 R + 0.588 G + 0.298 B, the weights the mask keyer was tuned
// with) and rg-chromaticity; r = g = 0 for a colour whose components sum to 0
// or less.
bool rgbToLumaChromaticity(float r, float g, float b, float& luma, float& rc, float& gc);

// HSV with hue in degrees: [0, 360) on output (360 only for a hue a hair below
// 0 that rounds up in single precision); any hue is accepted on input.
bool rgbToHSV(float r, float g, float b, float& h, float& s, float& v);
bool hsvToRGB(float h, float s, float v, float& r, float& g, float& b);

// HSL with hue in degrees as for HSV; note the H, L, S order of the triple.
bool rgbToHSL(float r, float g, float b, float& h, float& l, float& s);
bool hslToRGB(float h, float l, float s, float& r, float& g, float& b);
