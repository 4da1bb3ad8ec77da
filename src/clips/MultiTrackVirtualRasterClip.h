#pragma once

#include "clips/ClipFrameMapPanAndScan.h"
#include "clips/RasterClip.h"

#include <string>

class ClipFrameMap;

// A multi-track time-line clip (a sequence). So far it holds what frame
// maps and pan and scan need of it: its kind word, its own pan-and-scan
// record (the remaster settings the time line copies into its edits) and
// the frame map it hands out, which is marked as the sequence's. Its tracks
// and edits come with the time-line work; until then a sequence has no
// track and its map is empty.
class MultiTrackVirtualRasterClip : public RasterClip
{
public:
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

private:
    ClipFrameMap::PanAndScan panAndScan_;
};
