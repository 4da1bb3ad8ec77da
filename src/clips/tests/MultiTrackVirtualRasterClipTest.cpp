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

TEST(MultiTrackVirtualRasterClip, WalksTheTracksFromTwoDownToTheEnd)
{
    const struct
    {
        int track, previous;
    } cases[] = {{4, 3}, {3, 2}, {2, 1}, {1, -1}, {-1, -2}, {-3, -4}, {-4, -2}, {-9, -2}};
    for (const auto& c : cases)
        EXPECT_EQ(MultiTrackVirtualRasterClip::previousTrack(c.track), c.previous) << c.track;
    EXPECT_EQ(MultiTrackVirtualRasterClip::endTrack(), -2);
}

TEST(MultiTrackVirtualRasterClip, LooksEntriesUpOnTheWalkedTracks)
{
    MultiTrackVirtualRasterClip sequence;
    std::vector<MultiTrackVirtualRasterClip::MapEntry> video(3);
    std::vector<MultiTrackVirtualRasterClip::MapEntry> audio(1);
    std::vector<MultiTrackVirtualRasterClip::MapEntry> lowerAudio(1);
    std::vector<MultiTrackVirtualRasterClip::MapEntry> top(1);
    for (int i = 0; i < 3; ++i) {
        video[size_t(i)].start_ = i * 10;
        video[size_t(i)].end_ = i * 10 + 9;
    }
    EXPECT_FALSE(sequence.setTrackFrameMap(0, video));
    EXPECT_FALSE(sequence.setTrackFrameMap(5, video));
    ASSERT_TRUE(sequence.setTrackFrameMap(1, video));
    ASSERT_TRUE(sequence.setTrackFrameMap(-1, audio));
    ASSERT_TRUE(sequence.setTrackFrameMap(-3, lowerAudio));
    ASSERT_TRUE(sequence.setTrackFrameMap(3, top));
    EXPECT_EQ(sequence.trackFrameMap(1).size(), 3u);
    EXPECT_TRUE(sequence.trackFrameMap(7).empty());

    const MultiTrackVirtualRasterClip::MapEntry* middle = sequence.getMapEntry(video[1].id_);
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(middle->start_, 10);
    EXPECT_NE(sequence.getMapEntry(audio[0].id_), nullptr);
    // The walk starts at track 2 and ends where -1 leads to the end value:
    // tracks 3 and -3 are not searched.
    EXPECT_EQ(sequence.getMapEntry(top[0].id_), nullptr);
    EXPECT_EQ(sequence.getMapEntry(lowerAudio[0].id_), nullptr);
    EXPECT_EQ(sequence.getMapEntry(UniqueId()), nullptr);

    const struct
    {
        const char* what;
        UniqueId id, previous, next;
    } cases[] = {
        {"first", video[0].id_, UniqueId(), video[1].id_},
        {"middle", video[1].id_, video[0].id_, video[2].id_},
        {"last", video[2].id_, video[1].id_, UniqueId()},
        {"alone on its track", audio[0].id_, UniqueId(), UniqueId()},
        {"held by no track", UniqueId::createRandom(), UniqueId(), UniqueId()},
        {"nil", UniqueId(), UniqueId(), UniqueId()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sequence.previousMapEntryId(c.id), c.previous);
        EXPECT_EQ(sequence.nextMapEntryId(c.id), c.next);
    }
}
