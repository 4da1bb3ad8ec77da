#include "nodes/tracking/TrackerTextExport.h"
#include "nodes/tracking/TrackerTextFile.h"
#include "nodes/tracking/TrackerTextImport.h"

#include "clips/RasterClip.h"
#include "nodes/tracking/Auto2DNode.h"
#include "nodes/tracking/StereoAuto2DNode.h"
#include "nodes/tracking/engine/FramePair.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/FileTestFolder.h"
#include "utils/FileLocations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

static auto* const folder = FileTestFolder::install();

namespace
{

// A node input: the node's clip over a footage clip of frames 0 to 20.
struct Input
{
    Input()
    {
        std::unique_ptr<Raster> description(createRaster("format", Pix::RGBA8_, 0, 719, 0, 404, false));
        footage.setRasterTemplate(*description);
        footage.setFrameRange(0, 20);
        clip.setRasterTemplate(*description);
        clip.setFrameRange(0, 20);
        clip.setSourceClip(&footage);
    }
    RasterClip footage;
    RasterClip clip;
};

// A track keyed at the frames (position (frame, 2 frame), score 0.5) on the
// footage of an input, its range the keys' span.
UserTrackData* keyTrack(UserTrack& track, const Input& input, const std::vector<int>& frames)
{
    UserTrackData* data = track.createTrackData(input.footage, 1.0f, 1.0f);
    for (const int f : frames)
        data->setKey(f, UserTrackData::KEYED, Point2(f + 0.125, 2.0 * f), 0.5f, Vector3(0, 0, 0));
    data->setStartFrame(frames.front());
    data->setEndFrame(frames.back());
    return data;
}

std::vector<UserTrack*> raw(const std::vector<std::unique_ptr<UserTrack>>& tracks)
{
    std::vector<UserTrack*> out;
    for (const auto& t : tracks)
        out.push_back(t.get());
    return out;
}

std::vector<int> visibleFrames(const UserTrackData& data)
{
    std::vector<int> frames;
    for (int f = data.inPoint_; f <= data.outPoint_; ++f)
        if (data.isValidFrame(f))
            frames.push_back(f);
    return frames;
}

const char* const kHeader = "# \"Name\"\n# clipNumber\n# frameCount\n# frame, xpos, ypos, similarity\n";

} // namespace

TEST(TrackerTextImport, ExportWritesTheMeasuredFramesOfEachTrackerAndInput)
{
    Input left, right;
    UserTrack a("A", true);
    keyTrack(a, left, {10, 11, 12})->hideFrames(11, 0);
    keyTrack(a, right, {3});
    // Every frame hidden: no block.
    UserTrack hidden("H", true);
    keyTrack(hidden, left, {4})->hideFrames(4, 0);
    // Data on a clip of no input: no block.
    Input elsewhere;
    UserTrack other("O", false);
    keyTrack(other, elsewhere, {1, 2});

    const std::string text =
        TrackerTextFile::format(TrackerTextExport::blocks({&a, &hidden, &other}, {&left.clip, &right.clip}));
    EXPECT_EQ(text, std::string(kHeader) +
                        "\n\"A\"\n1\n2\n10 10.125000 20.000000 0.500000\n12 12.125000 24.000000 0.500000\n"
                        "\n\"A\"\n2\n1\n3 3.125000 6.000000 0.500000\n");

    // An input without a clip, or whose clip has no footage under it.
    RasterClip bare;
    EXPECT_TRUE(TrackerTextExport::blocks({&a}, {nullptr, &bare}).empty());
}

TEST(TrackerTextImport, AutoTrackImportSpansTheKeysAndUserTrackImportTheClip)
{
    Input input;
    const std::string text = std::string(kHeader) + "\n\"A\"\n1\n2\n10 10.125 20 0.5\n12 12.125 24\n";
    const auto blocks = TrackerTextFile::parse(text, [](int32_t n) { return n == 1; });

    const auto automatic = TrackerTextImport::build(blocks, {&input.clip}, TrackerTextImport::AUTO_TRACK_);
    ASSERT_EQ(automatic.size(), 1u);
    EXPECT_EQ(automatic[0]->getName(), "A");
    EXPECT_TRUE(automatic[0]->isAuto());
    const UserTrackData* data = automatic[0]->getTrackData(input.footage.getId());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->inPoint_, 10);
    EXPECT_EQ(data->outPoint_, 12);
    EXPECT_EQ(visibleFrames(*data), (std::vector<int>{10, 12}));
    EXPECT_TRUE(data->isKeyed(10));
    EXPECT_TRUE(data->isKeyed(12));
    EXPECT_DOUBLE_EQ(data->getPosition(12).x, 12.125);
    EXPECT_FLOAT_EQ(data->getScore(10), 0.5f);
    EXPECT_FLOAT_EQ(data->getScore(12), 1.0f);

    const auto manual = TrackerTextImport::build(blocks, {&input.clip}, TrackerTextImport::USER_TRACK_);
    ASSERT_EQ(manual.size(), 1u);
    EXPECT_EQ(manual[0]->getName(), "A");
    EXPECT_FALSE(manual[0]->isAuto());
    data = manual[0]->getTrackData(input.footage.getId());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->inPoint_, 0);
    EXPECT_EQ(data->outPoint_, 20);
    EXPECT_EQ(visibleFrames(*data), (std::vector<int>{10, 12}));
}

TEST(TrackerTextImport, TracksRoundTripThroughTheFile)
{
    Input left, right;
    UserTrack a("A", true), b("B", true);
    keyTrack(a, left, {2, 3, 4});
    keyTrack(a, right, {5, 6});
    // Every frame keyed, so that no estimated position meets the rounding.
    UserTrackData* gaps = keyTrack(b, left, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    gaps->hideFrames(3, 0);
    const std::vector<RasterClip*> inputs{&left.clip, &right.clip};

    const std::string dir = folder->freshFolder("roundtrip");
    std::string error, warning;
    ASSERT_TRUE(TrackerTextExport::write(dir + "/first.txt", {&a, &b}, inputs, error)) << error;
    std::vector<std::unique_ptr<UserTrack>> back;
    ASSERT_TRUE(TrackerTextImport::read(dir + "/first.txt", inputs, TrackerTextImport::AUTO_TRACK_, back, error,
                                        &warning))
        << error;
    EXPECT_EQ(warning, "");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->data_.size(), 2u);
    ASSERT_TRUE(TrackerTextExport::write(dir + "/second.txt", raw(back), inputs, error)) << error;
    EXPECT_EQ(FileTestFolder::readFile(dir + "/second.txt"), FileTestFolder::readFile(dir + "/first.txt"));

    // Into a node of one input: the blocks of the second are left out.
    ASSERT_TRUE(TrackerTextImport::read(dir + "/first.txt", {&left.clip}, TrackerTextImport::AUTO_TRACK_, back,
                                        error));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->data_.size(), 1u);
    EXPECT_EQ(back[0]->getTrackData(right.footage.getId()), nullptr);
}

TEST(TrackerTextImport, FramesFarApartAreHiddenAsOneStretch)
{
    Input input;
    const int last = UserTrackData::MAX_FRAME;
    const std::string text = "\"far\"\n1\n2\n0 1 2 0.5\n" + std::to_string(last) + " 3 4 0.5\n";
    const auto tracks = TrackerTextImport::build(TrackerTextFile::parse(text, nullptr), {&input.clip},
                                                 TrackerTextImport::AUTO_TRACK_);
    ASSERT_EQ(tracks.size(), 1u);
    const UserTrackData* data = tracks[0]->getTrackData(input.footage.getId());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->inPoint_, 0);
    EXPECT_EQ(data->outPoint_, last);
    EXPECT_EQ(data->hidden_, (std::vector<FramePair>{FramePair{1, last - 1}}));

    const auto blocks = TrackerTextExport::blocks(raw(tracks), {&input.clip});
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].frames.size(), 2u);
    EXPECT_EQ(blocks[0].frames[1].frame, last);
}

TEST(TrackerTextImport, FramesNoTrackCanHoldStopTheImportThere)
{
    Input input;
    const std::string text = "\"a\"\n1\n1\n4 1 2 3\n"
                             "\"huge\"\n1\n2\n0 1 2 0.5\n2000000000 3 4 0.5\n"
                             "\"later\"\n1\n1\n5 1 2 3\n";
    std::string warning;
    const auto tracks = TrackerTextImport::build(TrackerTextFile::parse(text, nullptr), {&input.clip},
                                                 TrackerTextImport::AUTO_TRACK_, &warning);
    EXPECT_EQ(warning, "Tracker \"huge\": frame 2000000000 lies outside 0 to 10000000; the import stopped there");
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0]->getName(), "a");
    EXPECT_EQ(tracks[0]->getTrackData(input.footage.getId())->inPoint_, 4);
    // The frames before the refused one stay keyed on the clip's range.
    const UserTrackData* data = tracks[1]->getTrackData(input.footage.getId());
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->isKeyed(0));
    EXPECT_EQ(data->inPoint_, 0);
    EXPECT_EQ(data->outPoint_, 20);

    // A block cut short by the end of the file keeps its keys the same way.
    const auto cut = TrackerTextImport::build(TrackerTextFile::parse("\"c\"\n1\n3\n2 1 2 3\n", nullptr),
                                              {&input.clip}, TrackerTextImport::AUTO_TRACK_, &warning);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_TRUE(cut[0]->getTrackData(input.footage.getId())->isKeyed(2));
    EXPECT_NE(warning.find("\"c\""), std::string::npos);
}

TEST(TrackerTextImport, AnAutoTrackNodeTakesTheFileInPlaceOfItsTrackers)
{
    const std::string project = folder->freshFolder("project");
    FileLocations::setPathAlias("project:", project);
    Input left, right;
    StereoAuto2DNode node("stereo");
    node.setNodeRasterClip(0, &left.clip);
    node.setNodeRasterClip(1, &right.clip);
    auto* old = new UserTrack("Old", true);
    keyTrack(*old, left, {1, 2});
    node.addTracker(old);

    std::string error;
    const std::string dir = folder->freshFolder("node");
    FileTestFolder::writeFile(dir + "/in.txt", "\"A\"\n1\n1\n4 1 2 3\n\n\"A\"\n2\n1\n5 1 2 3\n\"B\"\n1\n1\n6 1 2 3\n");
    ASSERT_TRUE(TrackerTextImport::read(dir + "/in.txt", node, error)) << error;
    ASSERT_EQ(node.getTrackers().size(), 2u);
    EXPECT_EQ(node.getTrackers()[0]->getName(), "A");
    EXPECT_EQ(node.getTrackers()[0]->data_.size(), 2u);
    EXPECT_EQ(node.getTrackers()[1]->getName(), "B");
    EXPECT_TRUE(std::filesystem::exists(FileLocations::expandPath(node.getFileName().getPath())));
    EXPECT_NE(folder->logText().find("stereo importing trackers from [" + dir + "/in.txt]"), std::string::npos);

    // What it exports reads back the same; a file that cannot be read
    // leaves the node as it was.
    ASSERT_TRUE(TrackerTextExport::write(dir + "/out.txt", node, error)) << error;
    EXPECT_NE(folder->logText().find("stereo exporting trackers to [" + dir + "/out.txt]"), std::string::npos);
    EXPECT_FALSE(TrackerTextImport::read(dir + "/missing.txt", node, error));
    EXPECT_EQ(error, "Failed to open file:\n" + dir + "/missing.txt");
    EXPECT_EQ(node.getTrackers().size(), 2u);
    ASSERT_TRUE(TrackerTextImport::read(dir + "/out.txt", node, error)) << error;
    ASSERT_TRUE(TrackerTextExport::write(dir + "/again.txt", node, error)) << error;
    EXPECT_EQ(FileTestFolder::readFile(dir + "/again.txt"), FileTestFolder::readFile(dir + "/out.txt"));
}
