#include "colour/CineonLUT.h"
#include "testsupport/AssertionCapture.h"
#include "utils/CLocaleScope.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <memory>

TEST(CineonLUT, DefaultsMapBlackAndWhiteAndClipAbove)
{
    CineonLUT lut;
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(lut.convert(685.0 / 1023.0, c), 1.0, 1e-9);
        EXPECT_NEAR(lut.convert(95.0 / 1023.0, c), 0.0, 1e-9);
        EXPECT_EQ(lut.convert(700.0 / 1023.0, c), 1.0);
        EXPECT_EQ(lut.convert(1.0, c), 1.0);
        EXPECT_LT(lut.convert(50.0 / 1023.0, c), 0.0) << "below black is not clamped";
    }
    EXPECT_TRUE(lut.hasEffect());
    // The 8-bit table agrees with convert at a grid point.
    const uint8_t* t = lut.table8();
    const double mid = lut.convert(7.0 / 15.0, 0);
    EXPECT_EQ(t[size_t(7) * 4], int(std::floor(255.0 * std::clamp(mid, 0.0, 1.0) + 0.5)));
}

TEST(CineonLUT, SoftClipBendsTheShoulderContinuously)
{
    CineonLUT lut;
    lut.setParameters(685, 95, 20, 1.0, 0.6, 1);
    double w, b, s, d, n;
    lut.getParameters(w, b, s, d, n, 1);
    EXPECT_EQ(s, 20.0);
    const double below = lut.convert(664.999 / 1023.0, 1);
    const double at = lut.convert(665.0 / 1023.0, 1);
    // The knee rises as a power of 0.2 of the distance, steep but continuous.
    const double above = lut.convert((665.0 + 1e-9) / 1023.0, 1);
    EXPECT_NEAR(below, at, 1e-4);
    EXPECT_GT(above, at);
    EXPECT_NEAR(above, at, 1e-3);
    EXPECT_LT(lut.convert(700.0 / 1023.0, 1), 1.2);
    EXPECT_EQ(lut.convert(700.0 / 1023.0, 0), 1.0) << "other channels unchanged";

    lut.setParameters(685, 95, -5, 1.0, 0.6, 2);
    lut.getParameters(w, b, s, d, n, 2);
    EXPECT_EQ(s, 0.0) << "a negative soft clip is stored as 0";

    // Unchanged values leave the built tables alone.
    lut.table8();
    ASSERT_TRUE(lut.isTable8Built());
    lut.setParameters(685, 95, 0, 1.0, 0.6, 0);
    EXPECT_TRUE(lut.isTable8Built());
    lut.setParameters(690, 95, 0, 1.0, 0.6, 0);
    EXPECT_FALSE(lut.isTable8Built());

    AssertionCapture capture;
    lut.convert(0.5, 3);
    EXPECT_NE(capture.text().find("CineonLUT::convert"), std::string::npos);
}

TEST(CineonLUT, ElementRoundTripsUnderADecimalCommaLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;

    CineonLUT lut;
    lut.setParameters(700.5, 90.25, 12, 1.7, 0.55, 2);
    std::unique_ptr<XMLElement> element(lut.getXML());
    const XMLElement* blue = element->findChild("blue");
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->findChild("refWhite")->getValue(), "700.5");
    EXPECT_EQ(blue->findChild("negativeGamma")->getValue(), "0.55");
    EXPECT_EQ(element->findChild("red")->findChild("displayGamma")->getValue(), "1");

    CineonLUT copy;
    ASSERT_TRUE(copy.setXML(element.get()));
    EXPECT_TRUE(copy == lut);
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!german)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed; checked under the C locale only";
}

TEST(CineonLUT, MissingChannelsAndValuesTakeTheDefaults)
{
    XMLElement element("lut");
    element.setAttribute("type", "Cineon");
    auto* green = new XMLElement("green");
    green->addChild(new XMLElement("refWhite", "600"));
    green->addChild(new XMLElement("refBlack", "junk"));
    element.addChild(green);
    CineonLUT lut;
    lut.setParameters(1, 2, 3, 4, 5, -1);
    ASSERT_TRUE(lut.setXML(&element));
    double w, b, s, d, n;
    lut.getParameters(w, b, s, d, n, 1);
    EXPECT_EQ(w, 600.0);
    EXPECT_EQ(b, 95.0);
    lut.getParameters(w, b, s, d, n, 0);
    EXPECT_EQ(w, 685.0);
    EXPECT_EQ(n, 0.6);
    lut.getParameters(w, b, s, d, n, 7);
    EXPECT_EQ(w, 685.0) << "an unknown channel reads channel 0";
}
