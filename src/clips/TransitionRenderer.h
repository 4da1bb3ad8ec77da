#pragma once

#include <cstdint>
#include <string>

class ColourLUT;
class Raster;

// The picture arithmetic of time-line transitions: one frame of a dissolve,
// clock sweep, wipe or split-screen view made from the outgoing (from) and
// incoming (to) frames, written into the caller's raster. The transition
// clip reads the two neighbour frames into its working rasters and hands
// them here; nothing in this class reads clips or keeps state, so any thread
// may call it on rasters it owns.
class TransitionRenderer
{
public:
    // The type words, compared exactly; anything else is UNKNOWN_.
    enum Type
    {
        FADE_,
        CLOCKWISE_,
        ANTICLOCKWISE_,
        BT_WIPE_,
        TB_WIPE_,
        LR_WIPE_,
        RL_WIPE_,
        VERTICAL_SPLIT_,
        HORIZONTAL_SPLIT_,
        QUARTER_SPLIT_,
        UNKNOWN_
    };
    static Type typeFromWord(const std::string& word);

    // What the transition clip knows of itself at render time.
    struct Settings
    {
        std::string type;
        // The byte blend of RGBA8 fades (off when playback asks for the
        // unoptimised path).
        bool optimised = true;
        // A corner square that tells rendered frames (blue) from frames of
        // the offline render (red).
        bool sourceIndicator = false;
        bool offlineRender = false;
    };

    // Fills out with the frame of the transition whose own frames run from
    // first to last, at frame, then draws the indicator square when asked.
    // out takes its pixels when it has none. Error pictures stand in for
    // what cannot be made: 5 when the two sides, or out and the sides,
    // differ in extents (a side is read at out's coordinates, never outside
    // its own window), 2 or 3 when the from or the to side has no pixels;
    // these end the call without the indicator. An unknown type word gives
    // 4, with the indicator on top. Answers the error picture drawn, or -1
    // for a composed frame; 1, with nothing drawn, when out cannot hold
    // pixels.
    static int render(const Raster& from, const Raster& to, int frame, int first, int last, const Settings& settings,
                      Raster& out);

    // The blend weight of the to side: (frame - first + 1) / (N + 1) in
    // single precision with N = last - first + 1, so that both sides show in
    // every frame of a fade. A frame outside the range is taken as the
    // nearest end, and an empty range (a failed assertion) as one frame:
    // the weight stays within 0..1, where the byte blend cannot overflow.
    static float mix(int frame, int first, int last);

    // The frame of the outgoing clip shown at a transition frame: the frames
    // that follow the last one its map entry uses (entry start to end and
    // offset), held at the clip's last frame.
    static int fromSourceFrame(int frame, int entryStart, int entryEnd, int entryOffset, int clipLast);
    // The frame of the incoming clip: the length frames that precede the
    // first one its entry uses, held at the clip's first frame.
    static int toSourceFrame(int frame, int entryOffset, int length, int clipFirst);

    // Keeps a working raster in the window of the frames a neighbour
    // delivers: when its extents differ from the template's it is replaced
    // (deleted) by a new RGBA raster with the template's name, extents and
    // depth, with pixels. True when it was replaced; false, unchanged, when
    // the extents agree or the template's depth makes no pixel type.
    static bool adoptFormat(Raster*& working, const Raster& formatTemplate);

    // The corner square of the source indicator: the first tenth of the
    // columns and rows from (x0, y0), red for an offline render and blue for
    // a rendered frame, alpha full.
    static void drawSourceIndicator(Raster& raster, bool offlineRender);

    // Passes every pixel's colour through the LUT when there is one and it is
    // both enabled and in effect; alpha is kept.
    static void applyColourLUT(Raster& raster, const ColourLUT* lut);

private:
    static void compose(Type type, const Raster& from, const Raster& to, int frame, int first, int last,
                        bool optimised, Raster& out);
};
