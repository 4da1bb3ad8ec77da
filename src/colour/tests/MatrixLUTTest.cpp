#include "colour/MatrixLUT.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

void apply(const MatrixLUT& lut, float r, float g, float b, float er, float eg, float eb, float tolerance = 1e-4f)
{
    lut.lookup(r, g, b);
    EXPECT_NEAR(r, er, tolerance);
    EXPECT_NEAR(g, eg, tolerance);
    EXPECT_NEAR(b, eb, tolerance);
}

} // namespace

TEST(MatrixLUT, NeutralAndWorkedValues)
{
    MatrixLUT lut;
    EXPECT_FALSE(lut.computeHasEffect());
    EXPECT_FALSE(lut.hasEffect());
    apply(lut, 0.1f, 0.5f, 0.9f, 0.1f, 0.5f, 0.9f, 1e-6f);
    lut.setTintHue(90);
    EXPECT_FALSE(lut.hasEffect()) << "the tint hue alone has no effect";
    apply(lut, 0.1f, 0.5f, 0.9f, 0.1f, 0.5f, 0.9f, 1e-6f);

    MatrixLUT rotate;
    rotate.setRotation(120);
    EXPECT_TRUE(rotate.hasEffect());
    apply(rotate, 1, 0, 0, 0, 1, 0, 1e-6f);

    MatrixLUT contrast;
    contrast.setContrast(1);
    apply(contrast, 0.6f, 0.6f, 0.6f, 0.8732f, 0.8732f, 0.8732f);
    MatrixLUT gamma;
    gamma.setGamma(2);
    apply(gamma, 0.25f, 0.25f, 0.25f, 0.5f, 0.5f, 0.5f, 1e-6f);
    gamma.setGamma(0);
    gamma.setGamma(-1);
    EXPECT_EQ(gamma.gamma(), 2.0f);
    MatrixLUT brightness;
    brightness.setBrightness(0.1f);
    apply(brightness, 0.2f, 0.4f, 0.6f, 0.3f, 0.5f, 0.7f, 1e-6f);

    MatrixLUT tint;
    tint.setTintLevel(0.1f);
    apply(tint, 0.5f, 0.5f, 0.5f, 0.5701f, 0.4701f, 0.4701f);
    tint.setTintHue(120);
    apply(tint, 0.5f, 0.5f, 0.5f, 0.4413f, 0.5413f, 0.4413f);
    MatrixLUT negative;
    negative.setTintLevel(-0.5f);
    EXPECT_TRUE(negative.hasEffect());
    apply(negative, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1e-6f);

    const float swap[9] = {0, 0, 1, 0, 1, 0, 1, 0, 0};
    MatrixLUT matrix;
    matrix.setMatrix(swap);
    apply(matrix, 0.1f, 0.2f, 0.3f, 0.3f, 0.2f, 0.1f, 1e-6f);
}

TEST(MatrixLUT, AnglesWrapIntoTheHalfOpenCircle)
{
    struct Case { float in, out; };
    for (const Case c : {Case{540, 180}, Case{-180, 180}, Case{181, -179}, Case{-540, 180}, Case{1e7f, std::fmod(1e7f, 360.0f) - 360.0f}}) {
        MatrixLUT lut;
        lut.setRotation(c.in);
        EXPECT_NEAR(lut.rotation(), c.out, 1e-3f) << c.in;
        EXPECT_GT(lut.rotation(), -180.0f);
        EXPECT_LE(lut.rotation(), 180.0f);
    }
}

TEST(MatrixLUT, ElementRoundTripAndDefaults)
{
    MatrixLUT lut;
    lut.setContrast(0.25f);
    lut.setRotation(30);
    lut.setTintLevel(0.2f);
    lut.setTintHue(-45);
    const float m[9] = {0.9f, 0.1f, 0, 0, 1, 0, 0, 0.05f, 0.95f};
    lut.setMatrix(m);
    std::unique_ptr<XMLElement> element(lut.getXML());
    EXPECT_EQ(element->findChild("mat21")->getValue(), "0.05");
    EXPECT_EQ(element->findChild("rotation")->getValue(), "30");
    MatrixLUT back;
    ASSERT_TRUE(back.setXML(element.get()));
    EXPECT_TRUE(back == lut);
    EXPECT_TRUE(back.hasEffect());

    // Reading new values never leaves the old samples in the tables.
    MatrixLUT plain;
    plain.table8();
    ASSERT_TRUE(plain.setXML(element.get()));
    EXPECT_FALSE(plain.isTable8Built());

    XMLElement partial("lut");
    partial.setAttribute("type", "Matrix");
    partial.addChild(new XMLElement("mat11", "x"));
    partial.addChild(new XMLElement("gamma", "0"));
    ASSERT_TRUE(back.setXML(&partial));
    EXPECT_EQ(back.matrix()[4], 1.0f);
    EXPECT_EQ(back.rotation(), 0.0f);
    EXPECT_EQ(back.tintLevel(), 0.0f);
    EXPECT_EQ(back.gamma(), 0.0f) << "values from XML are taken as they are";
}
