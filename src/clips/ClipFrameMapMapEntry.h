#pragma once

#include "clips/ClipFrameMap.h"
#include "clips/ClipFrameMapPanAndScan.h"
#include "utils/UniqueId.h"

#include <string>

// One range of output frames of a frame map and where they come from.
// Output frame f shows source frame
//     clipOffset_ + trunc((f - start_) * direction_ / timeScale_)
// of clip_; a gap has no clip, offset 0 and direction 0.
class ClipFrameMap::MapEntry
{
public:
    // [0, -1] without a clip, direction 1, time scale 1 and a copy of the
    // default pan-and-scan record.
    MapEntry();
    MapEntry(const MapEntry& other);
    MapEntry& operator=(const MapEntry& other);
    ~MapEntry();

    bool holds(int frame) const { return start_ <= frame && frame <= end_; }
    int length() const;

    // How many source frames the entry advances over `frames` output frames:
    // trunc(frames * direction_ / timeScale_). A time scale of 0 or a
    // quotient that is not a finite number advances nothing (the entry
    // holds its offset frame), and the result is held to the int range.
    static int advance(long long frames, int direction, float timeScale);

    // The source frame read for output frame f, not limited to the clip.
    int getIntSourceFrame(int frame) const;
    // The fractional source frame shown at f: no later than the source
    // clip's last frame; clipOffset_ when the quotient is not finite.
    float getSourceFrame(int frame) const;
    // The source time that pan-and-scan keys edited at f go to: the entry's
    // start for a transformed clip (it keeps its transform at its first
    // frame), otherwise getSourceFrame(f).
    float keyTime(int frame) const;

    // Set a key of the named value at the key time of f. An inactive record
    // or a frame outside the entry is reported but the edit still happens.
    // The record's transferable_ becomes nil. Always true.
    bool updatePanAndScanXTranslate(int frame, float value);
    bool updatePanAndScanYTranslate(int frame, float value);
    bool updatePanAndScanScale(int frame, float value);
    bool updatePanAndScanAspect(int frame, float value);
    bool updatePanAndScanRotate(int frame, float value);
    // Remove the key of the named value at the key time of f, with the same
    // reports. Always true.
    bool removePanAndScanXTranslateKeyFrame(int frame);
    bool removePanAndScanYTranslateKeyFrame(int frame);
    bool removePanAndScanScaleKeyFrame(int frame);
    bool removePanAndScanAspectKeyFrame(int frame);
    bool removePanAndScanRotateKeyFrame(int frame);

    int start_ = 0;
    int end_ = -1;
    RasterClip* clip_ = nullptr;
    int clipOffset_ = 0;
    int direction_ = 1;
    float timeScale_ = 1.0f;
    PanAndScan panAndScan_;
    std::string name_;
    UniqueId id_;

private:
    using AnimValue = PanAndScan::AnimValue;

    bool setKey(AnimValue& value, int frame, float keyValue, const char* function);
    bool removeKey(AnimValue& value, int frame, const char* function);
    void checkEdit(int frame, const char* function) const;
};
