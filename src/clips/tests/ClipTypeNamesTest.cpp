#include "clips/Clip.h"
#include "clips/ClipTypeNames.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// A kind of its own: it answers its own word, so the base's isType no longer
// claims it.
class SubClip : public Clip
{
public:
    using Clip::Clip;
    const std::string& typeName() const override { return ClipTypeNames::fileRasterClip(); }
};

} // namespace

TEST(ClipTypeNames, EachClassHasItsOwnWord)
{
    const struct
    {
        const std::string& word;
        const char* expected;
        bool builtFromXML;
    } cases[] = {
        {ClipTypeNames::clip(), "Clip", false},
        {ClipTypeNames::rasterClip(), "RasterClip", false},
        {ClipTypeNames::fileRasterClip(), "FileRasterClip", true},
        {ClipTypeNames::movieRasterClip(), "MovieRasterClip", true},
        {ClipTypeNames::audioRasterClip(), "AudioRasterClip", true},
        {ClipTypeNames::versionedRasterClip(), "VersionedRasterClip", true},
        {ClipTypeNames::proxyRasterClip(), "ProxyRasterClip", true},
        {ClipTypeNames::slugRasterClip(), "SlugRasterClip", true},
        {ClipTypeNames::transitionRasterClip(), "TransitionRasterClip", true},
        {ClipTypeNames::virtualRasterClip(), "VirtualRasterClip", true},
        {ClipTypeNames::multiTrackVirtualRasterClip(), "MultiTrackVirtualRasterClip", true},
        {ClipTypeNames::timeLineTrackClip(), "TimeLineTrackClip", true},
        {ClipTypeNames::transformedRasterClip(), "TransformedRasterClip", false},
        {ClipTypeNames::nodeRasterClip(), "NodeRasterClip", false},
    };
    ASSERT_EQ(ClipTypeNames::all().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].word, cases[i].expected);
        EXPECT_EQ(ClipTypeNames::all()[i], cases[i].expected);
        EXPECT_EQ(ClipTypeNames::builtFromXML(cases[i].word), cases[i].builtFromXML) << cases[i].expected;
    }
    const std::set<std::string> distinct(ClipTypeNames::all().begin(), ClipTypeNames::all().end());
    EXPECT_EQ(distinct.size(), ClipTypeNames::all().size());

    // Words are compared exactly.
    for (const char* other : {"", "fileRasterClip", "FileRasterClip ", "Raster", "clip"})
        EXPECT_FALSE(ClipTypeNames::builtFromXML(other)) << other;
}

TEST(ClipTypeNames, OnlyTheExactClassMatches)
{
    Clip base("base");
    SubClip sub("sub");
    EXPECT_EQ(&base.typeName(), &ClipTypeNames::clip());
    EXPECT_TRUE(Clip::isType(&base));
    EXPECT_FALSE(Clip::isType(&sub));
    EXPECT_FALSE(Clip::isType(nullptr));

    // The XML carries the word of the object's own class.
    std::unique_ptr<XMLElement> xml(sub.getXML());
    EXPECT_EQ(xml->getAttribute("type"), "FileRasterClip");
    xml.reset(base.getXML());
    EXPECT_EQ(xml->getAttribute("type"), "Clip");
}
