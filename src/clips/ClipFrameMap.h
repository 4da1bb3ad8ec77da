#pragma once

#include <string>
#include <vector>

class MultiTrackVirtualRasterClip;
class RasterClip;
class UniqueId;

// The flattened edit structure of a clip: for every output frame, the source
// clip and source frame that supply the image and the framing and quality
// settings to show it with. Builders clear the map and add their ranges in
// ascending order; neighbouring ranges that merely continue one another are
// merged, and holes between ranges become gap entries, so the map always
// covers one contiguous output range.
//
// A lookup remembers the entry it found, so consecutive frames cost no scan:
// a map is used by one thread at a time.
//
// The entry and the pan-and-scan record have headers of their own
// (ClipFrameMapMapEntry.h, ClipFrameMapPanAndScan.h); this one is enough to
// hold a map.
class ClipFrameMap
{
public:
    class PanAndScan;
    class MapEntry;

    ClipFrameMap();
    ClipFrameMap(const ClipFrameMap& other);
    ClipFrameMap& operator=(const ClipFrameMap& other);
    virtual ~ClipFrameMap();

    // No entries, no remembered lookup, no sequence.
    void clear();

    // Adds the output range [start, end] behind or in front of the map; a
    // range that overlaps the map, or ends before it starts, is reported and
    // skipped. Always true.
    bool addFrameRange(int start, int end, RasterClip* clip, int clipOffset, int direction, float timeScale,
                       const PanAndScan& panAndScan, const std::string& name, const UniqueId& id);

    // Copies the entry holding frame into entry and answers true; false,
    // leaving entry as it was, when no entry holds it.
    bool getMapEntry(int frame, MapEntry& entry);

    // Set a key of one pan-and-scan value in this map's own copy of the
    // entry holding frame (the clip's edit entry is not touched). False,
    // reported, when no entry holds the frame.
    bool updatePanAndScanXTranslate(int frame, float value);
    bool updatePanAndScanYTranslate(int frame, float value);
    bool updatePanAndScanScale(int frame, float value);
    bool updatePanAndScanAspect(int frame, float value);
    bool updatePanAndScanRotate(int frame, float value);

    const std::vector<MapEntry>& entries() const { return entries_; }
    int numEntries() const;
    int currentIndex() const { return current_; }

    // The sequence whose map this is; only the sequence sets it, after it has
    // filled the map from its first active track.
    MultiTrackVirtualRasterClip* sequence() const { return sequence_; }
    void setSequence(MultiTrackVirtualRasterClip* sequence) { sequence_ = sequence; }

private:
    MapEntry* entryHolding(int frame);

    std::vector<MapEntry> entries_;
    int current_ = -1;
    MultiTrackVirtualRasterClip* sequence_ = nullptr;
};
