#pragma once

#include "clips/ClipFrameMapPanAndScan.h"
#include "clips/RasterClip.h"

#include "utils/UniqueId.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ClipFrameMap;

// A multi-track time-line clip (a sequence). So far it holds what frame
// maps and pan and scan need of it: its kind word, its own pan-and-scan
// record (the remaster settings the time line copies into its edits), the
// frame map it hands out, which is marked as the sequence's, and the edit
// entries of its tracks with the walk over them that slugs and transitions
// use to find their neighbours. Editing and the frame map of the tracks come
// with the time-line work; until then the map is empty and the entries are
// set as a whole.
//
// Tracks: video 1 to 4 and audio -1 to -4. Walks start at track 2 and go
// down by previousTrack (1 is followed by -1) until endTrack, -2, which
// previousTrack(-1) already gives: a walk visits 2, 1 and -1.
class MultiTrackVirtualRasterClip : public RasterClip
{
public:
    // One edit of a track: the inclusive track frames it covers and the clip
    // it shows (null for a gap; not owned by the entry), where in that clip
    // it starts and how it runs, with the entry's own id.
    struct MapEntry
    {
        int32_t start_ = 0;
        int32_t end_ = -1;
        RasterClip* clip_ = nullptr;
        int32_t version_ = -1;
        int32_t clipOffset_ = 0;
        int32_t direction_ = 1;
        float timeScale_ = 1.0f;
        ClipFrameMap::PanAndScan panAndScan_;
        std::string name_;
        UniqueId id_ = UniqueId::createRandom();
        int32_t displayInfo_ = -1;
    };


    MultiTrackVirtualRasterClip();
    ~MultiTrackVirtualRasterClip() override;

    MultiTrackVirtualRasterClip(const MultiTrackVirtualRasterClip&) = delete;
    MultiTrackVirtualRasterClip& operator=(const MultiTrackVirtualRasterClip&) = delete;

    // "MultiTrackVirtualRasterClip", by which clips and maps recognise a
    // sequence.
    static const std::string& typeWord();
    const std::string& typeName() const override { return typeWord(); }

    // The sequence's own record, read and written as a value.
    const ClipFrameMap::PanAndScan& panAndScan() const { return panAndScan_; }
    void setPanAndScan(const ClipFrameMap::PanAndScan& record) { panAndScan_ = record; }

    // The frame map of the first active track over [first, last] (the whole
    // track for 0 and -1), marked as this sequence's map.
    void getFrameMap(ClipFrameMap& map, int first, int last);

    // The track below a track: 1 gives -1, -4 (or anything below) gives
    // endTrack.
    static int previousTrack(int track);
    static constexpr int endTrack() { return -2; }
    static bool isTrack(int track);

    // A copy of a track's entries, in order; empty for a track id that names
    // no track.
    std::vector<MapEntry> trackFrameMap(int track) const;
    // Replaces a track's entries; false for a track id that names no track.
    // The clips of the entries stay their owner's.
    bool setTrackFrameMap(int track, const std::vector<MapEntry>& entries);
    // The entry with that id, looked for on the tracks from track 2 down the
    // walk; null when none (or for the nil id).
    const MapEntry* getMapEntry(const UniqueId& id) const;
    // The id of the entry before or after the given one on the track that
    // holds it; nil at the start or end of the track and for an id no track
    // holds.
    UniqueId previousMapEntryId(const UniqueId& id) const;
    UniqueId nextMapEntryId(const UniqueId& id) const;

private:
    // The track and position of an entry on the walk; false when none.
    bool findEntry(const UniqueId& id, int& track, size_t& index) const;

    ClipFrameMap::PanAndScan panAndScan_;
    std::map<int, std::vector<MapEntry>> tracks_;
};
