#pragma once

// One corner found by automatic tracking: its pixel position on the
// detection level, its strength relative to the strongest cornerness of the
// image (0..1), and where stereo matching found it in the other eye. A new
// candidate has no other-eye position; the stereo job fills it for the
// corners that were selected.
struct AutoCorner
{
    float x = 0.0f;
    float y = 0.0f;
    float strength = 0.0f;
    float otherX = 0.0f;
    float otherY = 0.0f;
    bool otherValid = false;

    AutoCorner() = default;
    AutoCorner(float cx, float cy, float s)
        : x(cx)
        , y(cy)
        , strength(s)
    {
    }

    bool getStereoValid() const { return otherValid; }
    void setStereo(float ox, float oy, bool valid)
    {
        otherX = ox;
        otherY = oy;
        otherValid = valid;
    }
};
