#include "clips/MultiTrackVirtualRasterClip.h"

#include "clips/ClipFrameMap.h"

MultiTrackVirtualRasterClip::MultiTrackVirtualRasterClip() = default;
MultiTrackVirtualRasterClip::~MultiTrackVirtualRasterClip() = default;

const std::string& MultiTrackVirtualRasterClip::typeWord()
{
    static const std::string word = "MultiTrackVirtualRasterClip";
    return word;
}

void MultiTrackVirtualRasterClip::getFrameMap(ClipFrameMap& map, int, int)
{
    // No track holds an edit yet, so the first active track maps nothing.
    map.clear();
    map.setSequence(this);
}
