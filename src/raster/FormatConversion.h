#pragma once

#include "geometry/types/IntRectangle.h"

#include <cstdint>

// How a picture of one format is placed into another: for a source window
// and a destination rectangle (each with its pixel aspect, width over height)
// the part of the source that is shown and the part of the destination that
// it fills. Pure computation; callers pass rectangles that start at (0, 0).
class FormatConversion
{
public:
    // Crop types; the values are those stored under the safe-grid options'
    // "cropType" key.
    enum CropType : int32_t
    {
        ANAMORPHIC_ = 0,  // "anamorphic": the whole source stretched over the whole destination
        PILLARBOX_ = 1,   // "pillarbox": the whole source fitted, centred, at the right aspect
        LETTERBOX_ = 2,   // "letterbox": computed exactly as PILLARBOX_
        CROP14X9_ = 3,    // "crop14:9": the source cut to 14:9 first, then fitted
        FULLSCREEN_ = 4,  // "fullScreen": the destination filled, the source cut to its aspect
        CUSTOM_ = 5       // "custom": destination size times scale, centred, moved by the offsets
    };

    // Fills sourceCrop and destinationCrop. The offsets (source pixels) and
    // the scale (source pixels per destination pixel) are read by CUSTOM_
    // only. False, with the outputs untouched, for an unknown crop type.
    static bool calculateCrop(int32_t cropType, const IntRectangle& sourceWindow, float sourceAspect,
                              const IntRectangle& destinationRect, float destinationAspect, int32_t xOffset,
                              int32_t yOffset, float scale, IntRectangle& sourceCrop, IntRectangle& destinationCrop);

    // Carries destinationRect back into source coordinates through the
    // linear mapping between the two crops. False, with result untouched,
    // for an unknown crop type.
    static bool calculateSourceWindow(int32_t cropType, const IntRectangle& sourceWindow, float sourceAspect,
                                      const IntRectangle& destinationRect, float destinationAspect, int32_t xOffset,
                                      int32_t yOffset, float scale, IntRectangle& result);
};
