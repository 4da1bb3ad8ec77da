#include "utils/EdgeCode.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

EdgeCode code(short count, short offset, short feet = 64, short frame = 4)
{
    EdgeCode e("12 34 567890 0000 00", feet, frame);
    e.count = count;
    e.perfOffset = offset;
    return e;
}

} // namespace

TEST(EdgeCode, TextForms)
{
    const EdgeCode spaced("12 34 567890 0123 45", 64, 4);
    EXPECT_EQ(spaced.filmManufacturer, 12);
    EXPECT_EQ(spaced.filmType, 34);
    EXPECT_EQ(spaced.prefix, 567890);
    EXPECT_EQ(spaced.count, 123);
    EXPECT_EQ(spaced.perfOffset, 45);
    EXPECT_EQ(spaced.footLength, 64);
    EXPECT_EQ(spaced.frameLength, 4);
    EXPECT_EQ(spaced.toString(), "12 34 567890 0123 45");
    EXPECT_EQ(EdgeCode("1234567890012345", 64, 4), spaced);
    EXPECT_EQ(EdgeCode("  12345678900123 45 ", 64, 4), spaced);
    // Blanks anywhere, also inside a group, leave the digits in their fields.
    EXPECT_EQ(EdgeCode("12 34 567890 01 23 45", 64, 4), spaced);
    EXPECT_EQ(EdgeCode("1 2 3 4 5 6 7 8 9 0 0 1 2 3 4 5", 64, 4), spaced);

    struct Case
    {
        const char* text;
        bool valid;
    } cases[] = {
        {"12 34 567890 0123 45", true}, {"1234567890012345", true},  {"1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6", true},
        {"12 34 567890 0123 4", false}, {"12-34 567890 0123 45", false}, {"12 34 567890 0123 456", false},
        {"", false},                     {"12\t34 567890 0123 45", false}, {"12 34 5678x0 0123 45", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EdgeCode::isValidText(c.text), c.valid) << c.text;
        const EdgeCode e(c.text, 64, 4);
        if (!c.valid) {
            // Invalid text clears everything, the lengths included.
            EXPECT_EQ(e, EdgeCode()) << c.text;
        }
    }
    EXPECT_EQ(EdgeCode().toString(), "00 00 000000 0000 00");
}

TEST(EdgeCode, FrameArithmetic)
{
    struct Case
    {
        EdgeCode start;
        int frames;
        short count, offset;
    } cases[] = {
        {code(5, 60), 1, 6, 0},
        {code(1, 0), -1, 0, 60},
        {code(1, 0), 0, 1, 0},
        {code(5, 8), 20, 6, 24},
        {code(5, 8), 16, 6, 8},
        {code(5, 8), 32, 7, 8},
        {code(6, 24), -20, 5, 8},
        {code(7, 8), -33, 5, 4},
        {code(7, 2), -1, 6, 62},
        // 35 mm 3-perf: 64 perforations a foot, 3 a frame.
        {code(0, 0, 64, 3), 64, 3, 0},
    };
    for (const auto& c : cases) {
        const EdgeCode plus = c.start + c.frames;
        EXPECT_EQ(plus.count, c.count) << c.frames;
        EXPECT_EQ(plus.perfOffset, c.offset) << c.frames;
        // Going back gives the start again, and adding -n equals subtracting n.
        EXPECT_EQ(plus - c.frames, c.start) << c.frames;
        EXPECT_EQ(c.start - (-c.frames), plus) << c.frames;
        // Everything but count and offset is kept.
        EXPECT_EQ(plus.prefix, 567890);
        EXPECT_EQ(plus.footLength, c.start.footLength);
        EXPECT_EQ(plus.frameLength, c.start.frameLength);
    }
    EXPECT_EQ(code(10, 0) + (-5), code(10, 0) - 5);

    // Stepping frame by frame agrees with one big step.
    EdgeCode walk = code(0, 0, 64, 3);
    for (int i = 0; i < 1000; ++i)
        walk = walk + 1;
    EXPECT_EQ(walk, code(0, 0, 64, 3) + 1000);
    EXPECT_EQ(walk.count * 64 + walk.perfOffset, 3000);
}

TEST(EdgeCode, ArithmeticWithoutFootLengthLeavesTheCodeAlone)
{
    const EdgeCode empty;
    EXPECT_EQ(empty + 5, empty);
    EXPECT_EQ(empty - 5, empty);
    EXPECT_EQ(code(3, 4, 64, 4) + INT32_MIN, code(3, 4, 64, 4) - INT32_MAX);
}

TEST(EdgeCode, LengthsFromThreeFrames)
{
    struct Case
    {
        int a;
        const char* textA;
        int b;
        const char* textB;
        int c;
        const char* textC;
        short feet, frame; // 0, 0: the empty edge code
    } cases[] = {
        // One foot: the largest of 64 and the offsets.
        {0, "12 34 567890 0100 00", 1, "12 34 567890 0100 04", 10, "12 34 567890 0100 40", 64, 4},
        {0, "12 34 567890 0100 00", 1, "12 34 567890 0100 04", 10, "12 34 567890 0100 70", 70, 4},
        // Across feet: 4 perforations a frame, 64 a foot.
        {0, "12 34 567890 0100 00", 1, "12 34 567890 0100 04", 100, "12 34 567890 0106 16", 64, 4},
        // 3 perforations a frame.
        {10, "12 34 567890 0100 00", 11, "12 34 567890 0100 03", 74, "12 34 567890 0103 00", 64, 3},
        // Different rolls, invalid text, frames out of order.
        {0, "12 34 567890 0100 00", 1, "12 34 567891 0100 04", 10, "12 34 567890 0100 40", 0, 0},
        {0, "12 34 567890 0100 00", 1, "12 34 567890 0100 04", 10, "12 34 567890 0100 4", 0, 0},
        {0, "12 34 567890 0100 00", 1, "13 34 567890 0100 04", 10, "12 34 567890 0100 40", 0, 0},
        {1, "12 34 567890 0100 04", 0, "12 34 567890 0100 00", 10, "12 34 567890 0100 40", 0, 0},
        // Feet differ between a and b only: no solution.
        {0, "12 34 567890 0100 00", 16, "12 34 567890 0101 00", 16, "12 34 567890 0101 00", 0, 0},
    };
    for (const auto& c : cases) {
        const EdgeCode e = EdgeCode::fromFrames(c.a, c.textA, c.b, c.textB, c.c, c.textC);
        if (c.feet == 0) {
            EXPECT_EQ(e, EdgeCode()) << c.textA << " " << c.textB << " " << c.textC;
            continue;
        }
        EXPECT_EQ(e.footLength, c.feet) << c.textC;
        EXPECT_EQ(e.frameLength, c.frame) << c.textC;
        EXPECT_EQ(e.toString(), c.textA);
    }
}

TEST(EdgeCode, XmlForm)
{
    std::unique_ptr<XMLElement> empty(EdgeCode().getXML());
    ASSERT_EQ(empty->getName(), "edgecode");
    const char* names[] = {"filmManufacturer", "filmType", "prefix", "count", "perfOffset", "footLength", "frameLength"};
    ASSERT_EQ(empty->getNumChildren(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(empty->getChild(i)->getName(), names[i]);
        EXPECT_EQ(empty->getChild(i)->getValue(), "0");
    }

    const EdgeCode full("12 34 567890 0123 45", 64, 4);
    std::unique_ptr<XMLElement> element(full.getXML());
    EdgeCode back;
    EXPECT_TRUE(back.setXML(*element));
    EXPECT_EQ(back, full);

    XMLParser parser;
    std::unique_ptr<XMLElement> partial(parser.parseString(
        "<edgecode><count>7</count><prefix>x</prefix><footLength>64</footLength><extra>1</extra></edgecode>"));
    ASSERT_TRUE(partial);
    EdgeCode read = full;
    EXPECT_TRUE(read.setXML(*partial));
    EXPECT_EQ(read.count, 7);
    EXPECT_EQ(read.footLength, 64);
    EXPECT_EQ(read.prefix, 0);
    EXPECT_EQ(read.filmManufacturer, 0);
    EXPECT_EQ(read.frameLength, 0);

    std::unique_ptr<XMLElement> other(parser.parseString("<timecode><count>7</count></timecode>"));
    ASSERT_TRUE(other);
    EdgeCode kept = full;
    EXPECT_FALSE(kept.setXML(*other));
    EXPECT_EQ(kept, full);
}
