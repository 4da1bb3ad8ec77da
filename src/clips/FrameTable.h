#pragma once

#include <cstdint>
#include <vector>

// The per-frame index of an own-format movie: one 8-byte record per frame,
// counted from a first frame number.
class FrameTable
{
public:
    struct Record
    {
        uint32_t flags = 0; // RESERVED_ and WRITTEN_
        uint32_t slot = 0;  // where the frame is stored in the file
    };
    enum Flag : uint32_t { RESERVED_ = 1, WRITTEN_ = 2 };

    int firstFrame() const { return first_; }
    int size() const { return int(records_.size()); }
    // Null outside the table.
    Record* record(int frame);
    const Record* record(int frame) const;

    // Makes the table cover exactly first to last; records of frames in both
    // the old and the new range keep their contents, the others start empty.
    // last < first empties the table and sets its first frame to 0.
    void setRange(int first, int last);

private:
    int first_ = 0;
    std::vector<Record> records_;
};
