#include "clips/MultiTrackVirtualRasterClip.h"

#include "clips/ClipFrameMap.h"
#include "clips/ClipFrameMapMapEntry.h"

#include <gtest/gtest.h>

namespace {

TEST(MultiTrackVirtualRasterClip, HandsOutItsMapMarkedAsItsOwn)
{
    MultiTrackVirtualRasterClip sequence;
    EXPECT_EQ(sequence.typeName(), "MultiTrackVirtualRasterClip");

    // Whatever the map held before, it now stands for the sequence.
    RasterClip other;
    ClipFrameMap map;
    map.addFrameRange(0, 9, &other, 0, 1, 1.0f, ClipFrameMap::PanAndScan::defaultRecord(), "", UniqueId());
    ClipFrameMap::MapEntry entry;
    ASSERT_TRUE(map.getMapEntry(3, entry));
    sequence.getFrameMap(map, 0, -1);
    EXPECT_EQ(map.sequence(), &sequence);
    EXPECT_EQ(map.numEntries(), 0);
    EXPECT_EQ(map.currentIndex(), -1);
    EXPECT_EQ(ClipFrameMap(map).sequence(), &sequence);
}

TEST(MultiTrackVirtualRasterClip, KeepsItsOwnPanAndScanRecord)
{
    MultiTrackVirtualRasterClip sequence;
    EXPECT_FALSE(sequence.panAndScan().valid_);
    ClipFrameMap::PanAndScan record;
    record.valid_ = true;
    record.outputScaling_ = 7;
    ClipFrameMap::PanAndScan::makeStaticParam(record.scale_, 1.0f);
    sequence.setPanAndScan(record);
    ClipFrameMap::PanAndScan::makeStaticParam(record.scale_, 3.0f);
    EXPECT_EQ(sequence.panAndScan().outputScaling_, 7);
    EXPECT_FLOAT_EQ(float(sequence.panAndScan().scale_.evaluate(0.0).getComponent(0)), 1.0f);
}

} // namespace
