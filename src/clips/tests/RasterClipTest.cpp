#include "clips/RasterClip.h"
#include "metadata/MetaData.h"
#include "testsupport/FileTestFolder.h"

#include <gtest/gtest.h>

#include <memory>

// The clone test logs the layer it leaves out.
static auto* const folder = FileTestFolder::install();

namespace {

class CountedLayer : public MetaData {
public:
    CountedLayer(std::string type, int* deleted) : type_(std::move(type)), deleted_(deleted) {}
    ~CountedLayer() override { ++*deleted_; }
    std::string typeString() const override { return type_; }
    std::string typeName() const override { return type_; }
    std::string typeCategory() const override { return "Global"; }
    bool typeGlobal() const override { return true; }
    bool isEmpty() const override { return false; }

private:
    std::string type_;
    int* deleted_;
};

} // namespace

TEST(RasterClip, OwnsOneLayerPerType)
{
    int deleted = 0;
    {
        RasterClip clip;
        EXPECT_EQ(clip.getClipData("GrainPreset"), nullptr);
        clip.addClipData(nullptr);

        auto* grain = new CountedLayer("GrainPreset", &deleted);
        auto* other = new CountedLayer("Other", &deleted);
        clip.addClipData(grain);
        clip.addClipData(other);
        EXPECT_EQ(clip.getClipData("GrainPreset"), grain);
        EXPECT_EQ(clip.getClipData("Other"), other);
        EXPECT_EQ(clip.getClipData("grainpreset"), nullptr);

        // Adding the same layer again keeps it.
        clip.addClipData(grain);
        EXPECT_EQ(deleted, 0);
        EXPECT_EQ(clip.getClipData("GrainPreset"), grain);

        // A new layer of the same type replaces and deletes the old one.
        auto* replacement = new CountedLayer("GrainPreset", &deleted);
        clip.addClipData(replacement);
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(clip.getClipData("GrainPreset"), replacement);
    }
    EXPECT_EQ(deleted, 3);
}

TEST(RasterClip, TracksKeyTheirDataByTheSourceClip)
{
    RasterClip footage;
    RasterClip nodeClip;
    EXPECT_EQ(nodeClip.trackClipId(), nodeClip.getId());
    nodeClip.setSourceClip(&footage);
    EXPECT_EQ(nodeClip.trackClipId(), footage.getId());
    EXPECT_NE(footage.getId(), nodeClip.getId());

    int first = 0, last = 0;
    nodeClip.getTrackFrameRange(first, last);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
    nodeClip.setFrameRange(10, 20);
    nodeClip.getTrackFrameRange(first, last);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 20);
}

TEST(RasterClip, CloneGoesWithoutLayersItCannotCopy)
{
    int deleted = 0;
    RasterClip clip;
    clip.addClipData(new CountedLayer("Other", &deleted));
    std::unique_ptr<RasterClip> copy(clip.clone());
    EXPECT_EQ(copy->getId(), clip.getId());
    EXPECT_EQ(copy->getClipData("Other"), nullptr);
    EXPECT_NE(clip.getClipData("Other"), nullptr);
}
