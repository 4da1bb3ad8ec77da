#include "colour/ColourLUTTypes.h"
#include "colour/GenericLUT.h"
#include "colour/IdentityLUT.h"
#include "testsupport/FifoGuard.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

// A 3D kind with a recognisable mapping to export.
class SwapLUT : public ColourLUT3D
{
public:
    SwapLUT* clone() const override { return new SwapLUT(*this); }
    bool operator==(const ColourLUT& other) const override { return this == &other; }
    std::string type() const override { return "Swap"; }
    std::string getDescription() const override { return "Swap"; }
    void reset() override {}
    void lookup(float& r, float& g, float& b) const override
    {
        const float red = r;
        r = b;
        b = red;
        g = 0.5f * g;
    }
};

class GenericLUTTest : public ::testing::Test
{
protected:
    std::string write(const char* name, const std::string& text)
    {
        const QString path = dir_.path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), qint64(text.size()));
        return path.toStdString();
    }
    static std::string cube2(const char* maximum, const std::string& cube, const char* size = "2")
    {
        std::string text = "<?xml version=\"1.0\"?>\n<lut type=\"ascii\">\n";
        if (maximum)
            text += std::string("<maximum>") + maximum + "</maximum>\n";
        text += std::string("<size>") + size + "</size>\n<cube>" + cube + "</cube>\n</lut>\n";
        return text;
    }
    QTemporaryDir dir_;
};

// 2 x 2 x 2, blue fastest: entry (r, g, b) = (r * 100, g * 100, b * 100).
const std::string kCorners = "0 0 0  0 0 100  0 100 0  0 100 100  100 0 0  100 0 100  100 100 0  100 100 100";

} // namespace

TEST(IdentityLUT, ChangesNothingAndHasNoEffect)
{
    IdentityLUT lut;
    EXPECT_EQ(lut.type(), ColourLUTTypes::IDENTITY);
    EXPECT_FALSE(lut.hasEffect());
    EXPECT_TRUE(lut.isInternal());
    float r = 0.3f, g = -2.0f, b = 7.0f;
    lut.lookup(r, g, b);
    EXPECT_EQ(r, 0.3f);
    EXPECT_EQ(g, -2.0f);
    EXPECT_EQ(b, 7.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(lut.table8()[size_t((i * 16 + i) * 16 + i) * 4], int(std::lround(255.0 * i / 15)));

    IdentityLUT other;
    EXPECT_TRUE(lut == other);
    other.setEnabled(false);
    EXPECT_FALSE(lut == other);
}

TEST_F(GenericLUTTest, ExportedTablesReadBackOnTheGrid)
{
    SwapLUT swap;
    const std::string path = (dir_.path() + "/swap.kvl").toStdString();
    ASSERT_TRUE(swap.exportLUT(path));

    GenericLUT lut;
    EXPECT_FALSE(lut.hasEffect()) << "no effect before a file is read";
    ASSERT_TRUE(lut.readFile(SequenceFileName(path, false)));
    EXPECT_TRUE(lut.hasEffect());
    EXPECT_EQ(lut.size(), 16u);
    EXPECT_EQ(lut.maximum(), 255);
    EXPECT_EQ(lut.entries().size(), 4096u);
    EXPECT_EQ(lut.fileName().getPath(), path);
    const uint8_t* t = swap.table8();
    for (int r = 0; r < 16; ++r)
        for (int g = 0; g < 16; ++g)
            for (int b = 0; b < 16; ++b) {
                float x = r / 15.0f, y = g / 15.0f, z = b / 15.0f;
                lut.lookup(x, y, z);
                const uint8_t* e = t + size_t((b * 16 + g) * 16 + r) * 4;
                ASSERT_NEAR(x, e[0] / 255.0f, 1e-5f) << r << " " << g << " " << b;
                ASSERT_NEAR(y, e[1] / 255.0f, 1e-5f);
                ASSERT_NEAR(z, e[2] / 255.0f, 1e-5f);
            }

    // The XML names the file and reads it again.
    std::unique_ptr<XMLElement> element(lut.getXML());
    ASSERT_NE(element->findChild("filename"), nullptr);
    GenericLUT copy;
    EXPECT_TRUE(copy.setXML(element.get()));
    EXPECT_TRUE(copy == lut);
}

TEST_F(GenericLUTTest, InterpolatesAndHandlesEdges)
{
    GenericLUT lut;
    ASSERT_TRUE(lut.readFile(SequenceFileName(write("c.kvl", cube2(nullptr, kCorners)), false)));
    EXPECT_EQ(lut.maximum(), 255) << "missing maximum is 255";
    float r = 0.5f, g = 0.25f, b = 1.0f;
    lut.lookup(r, g, b);
    EXPECT_NEAR(r, 50.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(g, 25.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(b, 100.0f / 255.0f, 1e-6f) << "1.0 lands on the last grid point with weight 0";

    // Non-finite input never indexes outside the table.
    r = std::nanf("");
    g = INFINITY;
    b = -INFINITY;
    lut.lookup(r, g, b);
    EXPECT_TRUE(std::isfinite(r) && std::isfinite(g) && std::isfinite(b));

    // The maximum rises to the largest value.
    const std::string high = "0 0 0  0 0 100  0 100 0  0 100 100  100 0 0  100 0 100  100 100 0  1023 1023 1023";
    ASSERT_TRUE(lut.readFile(SequenceFileName(write("m.kvl", cube2(nullptr, high)), false)));
    EXPECT_EQ(lut.maximum(), 1023);
}

TEST_F(GenericLUTTest, BrokenFilesLeaveTheTableEmpty)
{
    struct Case { const char* name; std::string text; };
    const Case cases[] = {
        {"short", cube2("255", "0 0 0  0 0 100  0 100 0  0 100 100  100 0 0  100 0 100  100 100 0")},
        {"token", cube2("255", "0 0 0  0 0 x  0 100 0  0 100 100  100 0 0  100 0 100  100 100 0  1 1 1")},
        {"binary", std::string("<lut type=\"binary\"><size>2</size><cube>") + kCorners + "</cube></lut>"},
        {"emptysize", cube2("255", kCorners, "")},
        {"negativesize", cube2("255", kCorners, "-2")},
        {"hugesize", cube2("255", kCorners, "4000000000")},
        {"zeros", cube2("0", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0")},
        {"notxml", "this is not a table"},
    };
    for (const Case& c : cases) {
        GenericLUT lut;
        ASSERT_TRUE(lut.readFile(SequenceFileName(write("good.kvl", cube2("255", kCorners)), false)));
        EXPECT_FALSE(lut.readFile(SequenceFileName(write(c.name, c.text), false))) << c.name;
        EXPECT_TRUE(lut.entries().empty()) << c.name;
        EXPECT_FALSE(lut.hasEffect()) << c.name;
        EXPECT_TRUE(lut.fileName().getPath().empty()) << c.name;
        float r = 0.2f, g = 0.4f, b = 0.6f;
        lut.lookup(r, g, b);
        EXPECT_EQ(r, 0.2f) << c.name << ": an empty table passes colours through";
    }
    GenericLUT lut;
    EXPECT_FALSE(lut.readFile(SequenceFileName((dir_.path() + "/missing.kvl").toStdString(), false)));

    XMLElement element("lut");
    element.setAttribute("type", "Generic");
    element.addChild(new XMLElement("name", "kept"));
    EXPECT_FALSE(lut.setXML(&element)) << "no filename child";
    EXPECT_EQ(lut.getName(), "kept") << "the base fields are read all the same";
}

TEST_F(GenericLUTTest, CopiesCarryTheTable)
{
    GenericLUT lut;
    ASSERT_TRUE(lut.readFile(SequenceFileName(write("c.kvl", cube2("200", kCorners)), false)));
    std::unique_ptr<ColourLUT> clone(lut.clone());
    EXPECT_TRUE(*clone == lut);
    GenericLUT assigned;
    EXPECT_TRUE(assigned.copyFrom(lut));
    EXPECT_TRUE(assigned == lut);
    EXPECT_EQ(assigned.maximum(), 200);
    IdentityLUT identity;
    EXPECT_FALSE(assigned.copyFrom(identity));
    EXPECT_EQ(assigned.size(), 2u);
}

TEST(GenericLUT, NamedPipeIsRefusedWithoutWaiting)
{
    // A project whose Generic LUT names a pipe still loads.
    QTemporaryDir dir;
    const std::string pipe = FifoGuard::make(dir.path().toStdString() + "/table.xml");
    GenericLUT lut;
    EXPECT_TRUE(FifoGuard::finishes([&] { EXPECT_FALSE(lut.readFile(SequenceFileName(pipe, false))); }, {pipe}));
    EXPECT_FALSE(lut.hasEffect());
}
