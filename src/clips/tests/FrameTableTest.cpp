// The own-format movie's frame index keeps the records of frames that stay
// in its range and gives new frames empty records.

#include "clips/FrameTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A table over 10..20 whose record for frame f has slot f.
FrameTable numbered()
{
    FrameTable table;
    table.setRange(10, 20);
    for (int frame = 10; frame <= 20; ++frame) {
        table.record(frame)->slot = uint32_t(frame);
        table.record(frame)->flags = FrameTable::WRITTEN_;
    }
    return table;
}

} // namespace

TEST(FrameTable, SetRangeKeepsRecordsOfFramesInBothRanges)
{
    struct Case
    {
        int first;
        int last;
        int wantFirst;
        int wantSize;
        int keptFrom; // frames keptFrom..keptTo hold their old slot, the rest are empty
        int keptTo;
    };
    const Case cases[] = {
        {5, 3, 0, 0, 1, 0},       // inverted: emptied, first frame 0
        {8, 12, 8, 5, 10, 12},    // grows at the front, cut at the back
        {12, 25, 12, 14, 12, 20}, // drops the front, grows at the back
        {10, 20, 10, 11, 10, 20}, // unchanged
        {20, 20, 20, 1, 20, 20},  // the last frame alone
        {21, 23, 21, 3, 1, 0},    // starts at the end: nothing kept
        {40, 41, 40, 2, 1, 0},    // beyond the end
        {-3, 11, -3, 15, 10, 11}, // negative frames in front
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
        FrameTable table = numbered();
        table.setRange(c.first, c.last);
        EXPECT_EQ(table.firstFrame(), c.wantFirst);
        ASSERT_EQ(table.size(), c.wantSize);
        for (int frame = c.wantFirst; frame < c.wantFirst + c.wantSize; ++frame) {
            const FrameTable::Record* record = table.record(frame);
            ASSERT_NE(record, nullptr) << frame;
            const bool kept = frame >= c.keptFrom && frame <= c.keptTo;
            EXPECT_EQ(record->slot, kept ? uint32_t(frame) : 0u) << frame;
            EXPECT_EQ(record->flags, kept ? uint32_t(FrameTable::WRITTEN_) : 0u) << frame;
        }
        EXPECT_EQ(table.record(c.wantFirst - 1), nullptr);
        EXPECT_EQ(table.record(c.wantFirst + c.wantSize), nullptr);
    }
}

TEST(FrameTable, RangeAtTheEndsOfIntDoesNotWrap)
{
    FrameTable table;
    table.setRange(2147483645, 2147483647);
    EXPECT_EQ(table.size(), 3);
    table.setRange(-2147483647 - 1, -2147483647 + 1);
    EXPECT_EQ(table.firstFrame(), -2147483647 - 1);
    EXPECT_EQ(table.size(), 3);
}
