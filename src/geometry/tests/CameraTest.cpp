#include "geometry/Camera.h"

#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Children = std::vector<std::pair<std::string, std::string>>;

Children childrenOf(const XMLElement& element)
{
    Children children;
    for (int i = 0; i < element.getNumChildren(); ++i)
        children.emplace_back(element.getChild(i)->getName(), element.getChild(i)->getValue());
    return children;
}

} // namespace

TEST(CameraPreset, DefaultAndFullConstructors)
{
    const Camera::Preset preset;
    EXPECT_EQ(preset.name, "Unknown");
    EXPECT_EQ(preset.frameAspect, 1.0);
    EXPECT_EQ(preset.filmBackHeight, 18.672);
    EXPECT_EQ(preset.pixelAspect, 1.0);
    EXPECT_EQ(preset.frameAspectNumerator, -1.0);
    EXPECT_EQ(preset.frameAspectDenominator, -1.0);

    const Camera::Preset full("S35", 1.5, 15.6, 2.0, 3.0, 2.0);
    Camera::Preset copy;
    copy = full;
    for (const Camera::Preset& p : {full, Camera::Preset(full), copy}) {
        EXPECT_EQ(p.name, "S35");
        EXPECT_EQ(p.frameAspect, 1.5);
        EXPECT_EQ(p.filmBackHeight, 15.6);
        EXPECT_EQ(p.pixelAspect, 2.0);
        EXPECT_EQ(p.frameAspectNumerator, 3.0);
        EXPECT_EQ(p.frameAspectDenominator, 2.0);
    }
}

TEST(CameraPreset, EqualityUsesNameAndToleranceButNotTheFraction)
{
    const Camera::Preset base("HD", 16.0 / 9.0, 18.672, 1.0, 16.0, 9.0);
    struct Case { Camera::Preset other; bool equal; };
    const Case cases[] = {
        {Camera::Preset("HD", 16.0 / 9.0, 18.672, 1.0, 16.0, 9.0), true},
        {Camera::Preset("HD", 16.0 / 9.0 + 9e-6, 18.672 - 9e-6, 1.0 + 9e-6, -1, -1), true},
        {Camera::Preset("HD", 16.0 / 9.0 + 2e-5, 18.672, 1.0, 16.0, 9.0), false},
        {Camera::Preset("HD", 16.0 / 9.0, 18.672 + 2e-5, 1.0, 16.0, 9.0), false},
        {Camera::Preset("HD", 16.0 / 9.0, 18.672, 1.0 - 2e-5, 16.0, 9.0), false},
        {Camera::Preset("hd", 16.0 / 9.0, 18.672, 1.0, 16.0, 9.0), false},
        {Camera::Preset("HD ", 16.0 / 9.0, 18.672, 1.0, 16.0, 9.0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other.name + " " + std::to_string(c.other.frameAspect));
        EXPECT_EQ(base == c.other, c.equal);
        EXPECT_EQ(c.other == base, c.equal);
        EXPECT_EQ(base != c.other, !c.equal);
    }
}

TEST(CameraPreset, XMLFormOfAPresetFile)
{
    struct Case { Camera::Preset preset; Children children; };
    const Case cases[] = {
        {Camera::Preset("HD 16:9", 16.0 / 9.0, 18.672, 1.0, 16.0, 9.0),
         {{"name", "HD 16:9"}, {"pixelAspect", "1"}, {"frameAspect", "16/9"}, {"filmBackHeight", "18.672"}}},
        {Camera::Preset("Academy", 1.85, 13.87, 0.909091, -1.0, -1.0),
         {{"name", "Academy"}, {"pixelAspect", "0.909091"}, {"frameAspect", "1.85"}, {"filmBackHeight", "13.87"}}},
        // A fraction is written only when both of its parts are positive.
        {Camera::Preset("Half", 16.0 / 9.0, 24.0, 2.0, 16.0, -1.0),
         {{"name", "Half"}, {"pixelAspect", "2"}, {"frameAspect", "1.77778"}, {"filmBackHeight", "24"}}},
        {Camera::Preset("Auto", -1.0, 1e-5, 1234567.0, 0.0, 9.0),
         {{"name", "Auto"}, {"pixelAspect", "1.23457e+06"}, {"frameAspect", "-1"}, {"filmBackHeight", "1e-05"}}},
    };
    // Qt hands the user's locale to the C library; the file must not change with it.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset.name);
        std::unique_ptr<XMLElement> element(c.preset.getXML());
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->getName(), "cameraPreset");
        EXPECT_EQ(childrenOf(*element), c.children);
    }
    std::setlocale(LC_ALL, saved.c_str());
}
