#pragma once

#include "raster/PixelStructures.h"

#include <cstdint>

// Converts Cineon printing-density code values (normalised: code / 1023)
// to normalised linear values and back, with this program's fixed film
// settings (black 95, white 685, film gamma 0.6, display gamma 1.7) and an
// optional soft clip that rolls the highlights off above code 645 instead of
// clipping at the white point.
//
// The first converter constructed in the process builds twelve shared
// look-up tables (8-bit, 10-bit, 16-bit and float, for log to linear with and
// without soft clip and for linear to log); every later one finds them. The
// remap operations read those tables without a lock, so construct a converter
// before using them (it is cheap). After construction every operation reads
// only constant data and may run on any number of threads.
class CineonLogConverter
{
public:
    CineonLogConverter();

    // One normalised code value to a normalised linear value, in place,
    // clamped to 0..1. With useTable the value is looked up (nearest of
    // 65536 steps) instead of computed.
    void logToLin(float& value, bool softClip, bool useTable) const;
    void logToLin(double& value, bool softClip, bool useTable) const;

    // The reverse, clamped to 0..1. Linear values so far below black that
    // the curve has no logarithm give 0.
    void linToLog(float& value, bool useTable) const;
    void linToLog(double& value, bool useTable) const;

    // Three channels: log to linear computed, linear to log through the table.
    void logToLinRGB(float& red, float& green, float& blue, bool softClip) const;
    void linToLogRGB(float& red, float& green, float& blue) const;

    // The colour channels of one pixel, in place, through the shared tables;
    // alpha is never touched. remap*8 takes an 8-bit RGB or RGBA pixel (bytes
    // 0..2), remap*10 a 10-bit RGB or RGBA word (fields at bits 22, 12 and 2;
    // bits 0-1 kept), remap*16 three 16-bit samples.
    void remapLogToLin8(void* pixel, bool softClip) const;
    void remapLogToLin10(void* pixel, bool softClip) const;
    void remapLogToLin16(void* pixel, bool softClip) const;
    void remapLinToLog8(void* pixel) const;
    void remapLinToLog10(void* pixel) const;
    void remapLinToLog16(void* pixel) const;

    // The same per pixel structure, as the rasters' log/linear operations
    // use them: integer pixels through the tables above, float pixels
    // computed (log to linear) or through the float table (linear to log).
    // Alpha is kept; the alpha-only structures are left as they are.
    void logToLinear(PixelRGB8& pixel, bool softClip) const { remapLogToLin8(&pixel, softClip); }
    void logToLinear(PixelRGBA8& pixel, bool softClip) const { remapLogToLin8(&pixel, softClip); }
    void logToLinear(PixelRGB10& pixel, bool softClip) const { remapLogToLin10(&pixel, softClip); }
    void logToLinear(PixelRGBA10& pixel, bool softClip) const { remapLogToLin10(&pixel, softClip); }
    void logToLinear(PixelRGB16& pixel, bool softClip) const { remapLogToLin16(&pixel, softClip); }
    void logToLinear(PixelRGBA16& pixel, bool softClip) const { remapLogToLin16(&pixel, softClip); }
    void logToLinear(PixelRGBF& pixel, bool softClip) const { logToLinRGB(pixel.r, pixel.g, pixel.b, softClip); }
    void logToLinear(PixelRGBAF& pixel, bool softClip) const { logToLinRGB(pixel.r, pixel.g, pixel.b, softClip); }
    void logToLinear(PixelA8&, bool) const {}
    void logToLinear(PixelA16&, bool) const {}
    void logToLinear(PixelAF&, bool) const {}

    void linearToLog(PixelRGB8& pixel) const { remapLinToLog8(&pixel); }
    void linearToLog(PixelRGBA8& pixel) const { remapLinToLog8(&pixel); }
    void linearToLog(PixelRGB10& pixel) const { remapLinToLog10(&pixel); }
    void linearToLog(PixelRGBA10& pixel) const { remapLinToLog10(&pixel); }
    void linearToLog(PixelRGB16& pixel) const { remapLinToLog16(&pixel); }
    void linearToLog(PixelRGBA16& pixel) const { remapLinToLog16(&pixel); }
    void linearToLog(PixelRGBF& pixel) const { linToLogRGB(pixel.r, pixel.g, pixel.b); }
    void linearToLog(PixelRGBAF& pixel) const { linToLogRGB(pixel.r, pixel.g, pixel.b); }
    void linearToLog(PixelA8&) const {}
    void linearToLog(PixelA16&) const {}
    void linearToLog(PixelAF&) const {}

    // Frees the shared tables (run from the exit clean-up list). A converter
    // constructed afterwards builds them again.
    static void freeTables();

    // How many times the shared tables have been built in this process.
    static int tableBuildCount();

    // The fixed film settings and the values derived from them.
    const double blackPoint_;
    const double whitePoint_;
    const double softClip_;
    const double filmGamma_;
    const double densityStep_;
    const double invDensityStep_;
    const double invDisplayGamma_;
    const double displayGamma_;
    const double breakPoint_;
    const double offset_;
    const double gain_;
    const double kneeOffset_;
    const double kneeGain_;
    const double invGain_;
    const double inv255_;
    const double inv1023_;
    const double inv65535_;

private:
    static void buildTables(const CineonLogConverter& converter);
};
