#include "colour/CineonLUT1D.h"
#include "colour/SimpleColourCorrector.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

TEST(SimpleColourCorrector, NeutralByDefaultAndPrinterLightsStepBy25Over2048)
{
    SimpleColourCorrector cc;
    EXPECT_FALSE(cc.hasEffect());
    EXPECT_TRUE(cc.isInternal());
    for (float x : {0.0f, 0.25f, 0.5f, 1.0f}) {
        float r = x, g = x, b = x;
        cc.lookup(r, g, b);
        EXPECT_EQ(r, x);
    }
    cc.setPrinterLights(26, 25, 25);
    EXPECT_TRUE(cc.hasEffect());
    float r = 0.5f, g = 0.5f, b = 0.5f;
    cc.lookup(r, g, b);
    EXPECT_EQ(r, 0.48779296875f);
    EXPECT_EQ(g, 0.5f);

    cc.setPrinterLights(-5, 60, 25);
    int lr, lg, lb;
    cc.getPrinterLights(lr, lg, lb);
    EXPECT_EQ(lr, 0);
    EXPECT_EQ(lg, 50);
    EXPECT_EQ(lb, 25);

    SimpleColourCorrector clamp;
    clamp.setSlope(2.0f, 0);
    clamp.setOffset(-0.1f, 1);
    clamp.setPower(2.0f, 0);
    r = 0.75f, g = 0.05f, b = std::nanf("");
    clamp.lookup(r, g, b);
    EXPECT_EQ(r, 1.0f) << "clamped before the power";
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(b, 0.0f);

    EXPECT_EQ(clamp.getSlope(7), 2.0f) << "an unknown channel reads red";
    clamp.table8();
    clamp.setSlope(3.0f, 7);
    EXPECT_TRUE(clamp.isTable8Built()) << "an unknown channel changes nothing";
    clamp.setSlope(2.0f, 0);
    EXPECT_TRUE(clamp.isTable8Built()) << "an unchanged value keeps the tables";
    clamp.setSlope(std::nanf(""), 1);
    EXPECT_FALSE(clamp.isTable8Built());
}

TEST(SimpleColourCorrector, ElementAndComparison)
{
    SimpleColourCorrector cc;
    std::unique_ptr<XMLElement> neutral(cc.getXML());
    EXPECT_EQ(neutral->findChild("printerLights")->findChild("green")->getValue(), "25");
    EXPECT_EQ(neutral->findChild("slope")->findChild("red")->getValue(), "1");
    EXPECT_EQ(neutral->findChild("offset")->findChild("blue")->getValue(), "0");

    cc.setPrinterLights(30, 20, 25);
    cc.setSlope(1.25f, 2);
    cc.setOffset(-0.125f, -1);
    cc.setPower(0.5f, 1);
    std::unique_ptr<XMLElement> element(cc.getXML());
    SimpleColourCorrector back;
    ASSERT_TRUE(back.setXML(element.get()));
    EXPECT_TRUE(back == cc);

    // Missing groups and junk take the neutral values; lights are not clamped.
    XMLElement partial("lut");
    partial.setAttribute("type", "SimpleColourCorrector");
    auto* lights = new XMLElement("printerLights");
    lights->addChild(new XMLElement("red", "x"));
    lights->addChild(new XMLElement("green", "70"));
    partial.addChild(lights);
    ASSERT_TRUE(back.setXML(&partial));
    int r, g, b;
    back.getPrinterLights(r, g, b);
    EXPECT_EQ(r, 25);
    EXPECT_EQ(g, 70);
    EXPECT_EQ(back.getPower(2), 1.0f);

    SimpleColourCorrector near;
    near.setSlope(1.0f + 5e-7f, 0);
    near.setEnabled(false);
    EXPECT_TRUE(near == SimpleColourCorrector());
}

TEST(CineonLUT1D, WorkedValuesAndTables)
{
    CineonLUT1D lut;
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(lut.convert(685.0 / 1023.0, c), 1.0, 1e-9);
        EXPECT_NEAR(lut.convert(95.0 / 1023.0, c), 0.0, 1e-9);
        EXPECT_NEAR(lut.convert(445.0 / 1023.0, c), 0.2888, 1e-4);
    }
    lut.build8BitTables();
    const uint8_t* t8 = lut.table(ColourLUT1D::DEPTH_8_, 0);
    EXPECT_EQ(t8[0], 0);
    EXPECT_EQ(t8[128], 107);
    EXPECT_EQ(t8[170], 251);
    EXPECT_EQ(t8[255], 255);
    float r = 1.0f, g = 1.0f, b = 1.0f;
    lut.lookup(r, g, b);
    EXPECT_NEAR(r, 4.87f, 0.01f) << "not clamped";

    lut.build10BitTables();
    EXPECT_EQ(lut.table(ColourLUT1D::DEPTH_10_, 2)[1024], 255) << "all 1025 entries are filled";

    // Unchanged values keep the tables; one channel's change makes all stale.
    lut.setParameters(685, 95, 0, 1.0, 0.6, 1);
    EXPECT_TRUE(lut.isBuilt(ColourLUT1D::DEPTH_8_));
    lut.setParameters(690, 95, 0, 1.0, 0.6, 1);
    EXPECT_FALSE(lut.isBuilt(ColourLUT1D::DEPTH_8_));
    EXPECT_FALSE(lut.isBuilt(ColourLUT1D::DEPTH_10_));

    CineonLUT1D display;
    display.setParameters(685, 95, 0, 1.7, 0.6, -1);
    EXPECT_NEAR(display.convert(445.0 / 1023.0, 0), 0.1493, 1e-4);
    display.build8BitTables();
    EXPECT_EQ(display.table(ColourLUT1D::DEPTH_8_, 0)[128], 66);

    CineonLUT1D soft;
    soft.setParameters(685, 95, 20, 1.7, 0.6, -1);
    EXPECT_NEAR(soft.convert(665.0 / 1023.0, 0), 0.8561, 1e-4);
    EXPECT_NEAR(soft.convert(685.0 / 1023.0, 0), 0.9604, 1e-4);
    EXPECT_NEAR(soft.convert(765.0 / 1023.0, 0), 1.0, 1e-12);

    // Degenerate parameters give NaN, which the tables store as 0.
    CineonLUT1D broken;
    broken.setParameters(685, 685, 0, 1.0, 0.0, -1);
    broken.build16BitTables();
    EXPECT_EQ(broken.table(ColourLUT1D::DEPTH_16_, 0)[0], 0);
}

TEST(CineonLUT1D, ElementStartsFromDisplayGamma17)
{
    CineonLUT1D lut;
    std::unique_ptr<XMLElement> element(lut.getXML());
    EXPECT_EQ(element->findChild("red")->findChild("displayGamma")->getValue(), "1");
    EXPECT_EQ(element->findChild("blue")->findChild("negativeGamma")->getValue(), "0.6");
    CineonLUT1D back;
    ASSERT_TRUE(back.setXML(element.get()));
    EXPECT_TRUE(back == lut);

    XMLElement partial("lut");
    partial.setAttribute("type", "Cineon1D");
    ASSERT_TRUE(back.setXML(&partial));
    CineonLUT1D expected;
    expected.setParameters(685, 95, 0, 1.7, 0.6, -1);
    EXPECT_TRUE(back == expected) << "a missing channel reads display gamma 1.7";
}
