#include "clips/RasterClip.h"
#include "metadata/MetaData.h"

#include <gtest/gtest.h>

namespace {

class CountedLayer : public MetaData {
public:
    CountedLayer(std::string type, int* deleted) : type_(std::move(type)), deleted_(deleted) {}
    ~CountedLayer() override { ++*deleted_; }
    std::string getTypeName() const override { return type_; }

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
