#include "clips/LayerFrameRange.h"
#include "clips/RasterClip.h"

#include "StackLayer.h"

#include <gtest/gtest.h>

TEST(LayerFrameRange, LayersAndClipInformationNarrowTheClipsRange)
{
    struct Case {
        int layerIn, layerOut, infoIn, infoOut;
        bool withInfo;
        bool askCurrent; // nil id instead of the layer's
        int first, last;
    };
    const Case cases[] = {
        {10, -1, 0, 0, false, true, 10, 99},
        {10, 20, 0, 0, false, false, 10, 20},
        {-1, -1, 5, 50, true, false, 5, 50},
        {-1, 30, 5, -1, true, true, 5, 30},
    };
    for (const Case& c : cases) {
        RasterClip clip;
        clip.setFrameRange(0, 99);
        StackLayer layer("A");
        layer.setInOut(c.layerIn, c.layerOut);
        clip.setMetaData(layer);
        // The info layer is found by its type word.
        struct Info : StackLayer {
            Info() : StackLayer("info", true) {}
            MetaData* copy(bool) const override { return new Info(*this); }
            std::string typeString() const override { return "ClipInfo"; }
        };
        if (c.withInfo) {
            Info info;
            info.setInOut(c.infoIn, c.infoOut);
            clip.setClipData(info);
        }
        int first = 0, last = 0;
        getLayerFrameRange(&clip, c.askCurrent ? UniqueId() : layer.getId(), first, last);
        EXPECT_EQ(first, c.first) << c.layerIn << " " << c.layerOut;
        EXPECT_EQ(last, c.last) << c.layerIn << " " << c.layerOut;

        // The clip itself sees the clip's range only.
        getLayerFrameRange(&clip, clip.getId(), first, last);
        EXPECT_EQ(first, c.withInfo ? c.infoIn : 0);
        EXPECT_EQ(last, c.withInfo && c.infoOut != -1 ? c.infoOut : 99);
    }
    int first = 0, last = 0;
    getLayerFrameRange(nullptr, UniqueId(), first, last);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
}
