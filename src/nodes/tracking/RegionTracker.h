#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class Image;
class RasterClip;
class RegionPyramid;

// Follows a rectangle of a clip's picture from frame to adjacent frame for
// the playback viewer, which pans by the rectangle's displacement so that
// the region keeps its place on the screen. It remembers where the
// rectangle was on every frame it has seen; it keeps one pyramid, that of
// the last frame it started on or tracked to.
class RegionTracker
{
public:
    struct Entry
    {
        int32_t frame;
        int32_t x;
        int32_t y;
        int32_t lost;
    };

    RegionTracker();
    ~RegionTracker();

    RegionTracker(const RegionTracker&) = delete;
    RegionTracker& operator=(const RegionTracker&) = delete;

    // Pyramid depth and tile side for a frame width: ceil(width * 100 /
    // 2048) and the width * 32 / 2048 rounded, at least 1.
    static int32_t levelParamFor(int32_t width);
    static int32_t tileSizeFor(int32_t width);

    // Begins following the box with corners (x0, y0) and (x1, y1) on the
    // frame of the clip (not owned; it must outlive the tracker or the next
    // start). Remembered positions of other frames stay.
    void start(RasterClip* clip, int32_t frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    // The box on the frame. A frame seen before becomes current and answers
    // its lost flag (0 or 1) without a search. A frame next to the last
    // pyramid's frame is tracked from that frame's position: 0, the new
    // position current (marked lost when the search failed). Any other
    // frame answers 1 and changes nothing.
    int32_t trackTo(int32_t frame);

    int32_t currentX() const;
    int32_t currentY() const;
    int32_t boxWidth() const { return boxWidth_; }
    int32_t boxHeight() const { return boxHeight_; }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    // Index of the first entry of the frame, -1 when none.
    int32_t findEntry(int32_t frame) const;
    void addEntry(const Entry& entry);

    std::unique_ptr<Image> image_;
    std::unique_ptr<RegionPyramid> previous_;
    std::unique_ptr<RegionPyramid> next_;
    int32_t levelParam_ = 0;
    int32_t tileSize_ = 1;
    int32_t boxWidth_ = 0;
    int32_t boxHeight_ = 0;
    std::vector<Entry> entries_;
    std::map<int32_t, int32_t> firstEntry_;
    int32_t current_ = -1;
};
