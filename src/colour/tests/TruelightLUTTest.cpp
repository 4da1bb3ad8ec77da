#include "colour/TruelightLUT.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace {

const char* kHeader = "# Truelight Cube v2.0\n# iDims 3\n# oDims 3\n# width 2 2 2\n# lutLength 2\n";
const char* kCurve = "# InputLUT\n0 0 0\n1 1 1\n";
const char* kCube = "#Cube\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

class TruelightLUTTest : public ::testing::Test
{
protected:
    SequenceFileName write(const char* name, const std::string& text)
    {
        const QString path = dir_.path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), qint64(text.size()));
        return SequenceFileName(path.toStdString(), false);
    }
    static void expectIdentity(const TruelightLUT& lut)
    {
        for (float r : {0.0f, 0.3f, 1.0f})
            for (float g : {0.0f, 0.7f, 1.0f})
                for (float b : {0.0f, 0.5f, 0.9f}) {
                    float x = r, y = g, z = b;
                    lut.lookup(x, y, z);
                    EXPECT_NEAR(x, r, 1e-6f);
                    EXPECT_NEAR(y, g, 1e-6f);
                    EXPECT_NEAR(z, b, 1e-6f);
                }
    }
    QTemporaryDir dir_;
};

} // namespace

TEST_F(TruelightLUTTest, IdentityCubesWithAndWithoutACurve)
{
    TruelightLUT lut;
    EXPECT_FALSE(lut.hasEffect());
    ASSERT_TRUE(lut.load(write("full.cub", std::string(kHeader) + kCurve + kCube + "# end\n")));
    EXPECT_TRUE(lut.hasEffect());
    EXPECT_FALSE(lut.isExportable());
    expectIdentity(lut);

    ASSERT_TRUE(lut.load(write("cube.cub", std::string(kHeader) + kCube + "# end\n")));
    expectIdentity(lut);

    // A curve alone gives cube coordinates.
    ASSERT_TRUE(lut.load(write("curve.cub", std::string(kHeader) + "#InputLUT\n0 0 0\n1 2 3\n#end\n")));
    float r = 0.5f, g = 0.5f, b = 0.5f;
    lut.lookup(r, g, b);
    EXPECT_FLOAT_EQ(r, 0.5f);
    EXPECT_FLOAT_EQ(g, 1.0f);
    EXPECT_FLOAT_EQ(b, 1.5f);

    // The XML names the file and loads it again.
    std::unique_ptr<XMLElement> element(lut.getXML());
    TruelightLUT back;
    ASSERT_TRUE(back.setXML(element.get()));
    EXPECT_TRUE(back == lut);
    TruelightLUT other;
    ASSERT_TRUE(other.load(write("copy.cub", std::string(kHeader) + "#InputLUT\n0 0 0\n1 2 3\n#end\n")));
    EXPECT_FALSE(other == lut) << "same data under another name";
}

TEST_F(TruelightLUTTest, TetrahedralBranchesAgreeOnTheDiagonal)
{
    // A cube whose corners hold their own index sum, scaled.
    std::string cube = "#Cube\n";
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
                cube += std::to_string(r + 2 * g + 4 * b) + " " + std::to_string(r * g) + " " + std::to_string(b) + "\n";
    TruelightLUT lut;
    ASSERT_TRUE(lut.load(write("t.cub", std::string(kHeader) + cube + "#end\n")));
    float r = 0.5f, g = 0.5f, b = 0.5f;
    lut.lookup(r, g, b);
    EXPECT_FLOAT_EQ(r, 3.5f);
    EXPECT_FLOAT_EQ(g, 0.5f);
    EXPECT_FLOAT_EQ(b, 0.5f);
    // Every ordering of the fractions stays inside the cell's values.
    for (float fr : {0.1f, 0.5f, 0.9f})
        for (float fg : {0.1f, 0.5f, 0.9f})
            for (float fb : {0.1f, 0.5f, 0.9f}) {
                float x = fr, y = fg, z = fb;
                lut.lookup(x, y, z);
                EXPECT_NEAR(x, fr + 2 * fg + 4 * fb, 1e-5f) << fr << " " << fg << " " << fb;
                EXPECT_GE(y, 0.0f);
                EXPECT_LE(y, 1.0f);
                EXPECT_NEAR(z, fb, 1e-5f);
            }
}

TEST_F(TruelightLUTTest, BrokenFilesLeaveTheLUTEmpty)
{
    const std::string stray = std::string(kHeader) + "# foo 1\n" + kCube + "# InputLUT 5 5\n#end\n";
    TruelightLUT lut;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(lut.load(write("stray.cub", stray)));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error parsing file: token \"foo\""), std::string::npos) << err;
    EXPECT_NE(out.find("Error parsing file: token: \"1\""), std::string::npos) << out;

    struct Case { const char* name; std::string text; };
    const Case cases[] = {
        {"lower", "# Truelight cube\n# width 2 2 2\n# oDims 3\n" + std::string(kCube) + "#end\n"},
        {"nosection", std::string(kHeader) + "#end\n"},
        {"empty", ""},
        {"hugewidth", "# Truelight Cube\n# oDims 3\n# width 100000 100000 100000\n#Cube\n1 2 3\n#end\n"},
        {"negative", "# Truelight Cube\n# iDims 3\n# lutLength -5\n#InputLUT\n1 2 3\n#end\n"},
        {"longword", "# Truelight Cube\n#" + std::string(200, 'x') + "\n" + kCube},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(lut.load(write(c.name, c.text))) << c.name;
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(lut.hasEffect()) << c.name;
        EXPECT_TRUE(lut.cube().empty()) << c.name;
        float r = 0.25f, g = 0.5f, b = 0.75f;
        lut.lookup(r, g, b);
        EXPECT_EQ(r, 0.25f) << c.name;
    }

    // Entries narrower than three values are never read past.
    ASSERT_TRUE(lut.load(write("narrow.cub", "# Truelight Cube\n# oDims 1\n# width 2 2 2\n#Cube\n1 2 3 4 5 6 7 8\n#end\n")));
    float r = 0.5f, g = 0.5f, b = 0.5f;
    lut.lookup(r, g, b);
    SUCCEED();
}
