#include "utils/KvAssert.h"

#include "testsupport/AssertionCapture.h"
#include "utils/Timecode.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FrameLabel
{
    unsigned frame;
    const char* text;
};

} // namespace

TEST(Timecode, DropFrameLabelsSkipTwoFramesAtMinutesNotMultipleOfTen)
{
    const FrameLabel cases[] = {
        {0, "00;00;00;00"},      {1799, "00;00;59;29"},  {1800, "00;01;00;02"},   {3597, "00;01;59;29"},
        {3598, "00;02;00;02"},   {17981, "00;09;59;29"}, {17982, "00;10;00;00"},  {19782, "00;11;00;02"},
        {107891, "00;59;59;29"}, {107892, "01;00;00;00"}, {107892 * 25, "25;00;00;00"},
    };
    for (const FrameLabel& c : cases) {
        Timecode tc(c.frame, 29.97f);
        EXPECT_EQ(tc.toString(), c.text) << "frame " << c.frame;

        Timecode back(0u, 29.97f);
        back.setFromString(c.text);
        EXPECT_EQ(back.getFrameNumber(), c.frame) << c.text;
    }
}

TEST(Timecode, DropFrameLabelsRoundTripForEveryFrameOfTwoHours)
{
    Timecode tc(0u, 29.97f);
    Timecode back(0u, 29.97f);
    unsigned short h, m, s, f;
    unsigned short ph = 0, pm = 0, ps = 0, pf = 0;
    for (unsigned n = 0; n < 2 * 107892; ++n) {
        tc.setFrameNumber(n);
        tc.getHMSF(h, m, s, f);
        back.setHMSF(h, m, s, f);
        ASSERT_EQ(back.getFrameNumber(), n) << tc.toString();
        ASSERT_TRUE(tc.isValid(tc.toString())) << tc.toString();
        if (n > 0) {
            // Labels only ever move forward.
            const unsigned long now = ((h * 60ul + m) * 60 + s) * 30 + f;
            const unsigned long before = ((ph * 60ul + pm) * 60 + ps) * 30 + pf;
            ASSERT_GT(now, before) << tc.toString();
        }
        ph = h, pm = m, ps = s, pf = f;
    }
}

TEST(Timecode, IntegerRatesRoundTripOverALongRange)
{
    // Up to 99 fps: the frame field of a label has two digits.
    for (unsigned fps : {1u, 24u, 25u, 30u, 48u, 50u, 60u, 99u}) {
        SCOPED_TRACE(fps);
        Timecode tc(0u, static_cast<float>(fps));
        ASSERT_EQ(tc.getFps(), fps);
        ASSERT_EQ(tc.getIntegerRate(), 1);
        Timecode back = tc;
        // Every frame of the first ten minutes, then a coarse walk up to 99 hours.
        std::vector<unsigned> frames;
        for (unsigned n = 0; n < fps * 600; ++n)
            frames.push_back(n);
        for (unsigned n = fps * 600; n < fps * 3600 * 99; n += 7919)
            frames.push_back(n);
        for (unsigned n : frames) {
            tc.setFrameNumber(n);
            const std::string text = tc.toString();
            ASSERT_TRUE(tc.isValid(text)) << text;
            back.setFrameNumber(12345);
            back.setFromString(text);
            ASSERT_EQ(back.getFrameNumber(), n) << text;
        }
    }
}

TEST(Timecode, NominalRatesAndMissingRate)
{
    EXPECT_EQ(Timecode(90000u, 25.0f).toString(), "01:00:00:00");
    EXPECT_EQ(Timecode(90000u + 25 * 61 + 3, 25.0f).toString(), "01:01:01:03");
    // Hours do not wrap at 24 and take more digits above 99.
    EXPECT_EQ(Timecode(100u * 3600 * 25, 25.0f).toString(), "100:00:00:00");
    // No rate: every field reads 0.
    EXPECT_EQ(Timecode(0xFFFFFFFFu, 0u, 1).toString(), "00:00:00:00");
    EXPECT_EQ(Timecode().toString(), "00:00:00:00");
    // A cleared flag at a rate other than 24/30/60 changes only the separator.
    EXPECT_EQ(Timecode(90000u, 25u, 0).toString(), "01;00;00;00");
}

TEST(Timecode, RealClockAt2398And5994)
{
    EXPECT_EQ(Timecode(24u, 23.98f).toString(), "00;00;01;00");
    EXPECT_EQ(Timecode(86314u, 23.98f).toString(), "01;00;00;00");
    // The rounding lets the frame field reach the nominal rate.
    EXPECT_EQ(Timecode(527u, 23.98f).toString(), "00;00;21;24");
    EXPECT_EQ(Timecode(60u, 59.94f).toString(), "00;00;01;00");
    EXPECT_EQ(Timecode(215784u, 59.94f).toString(), "00;59;59;60");

    // Labels are read back at the nominal rate, not as clock time.
    Timecode tc(0u, 23.98f);
    tc.setHMSF(1, 0, 0, 0);
    EXPECT_EQ(tc.getFrameNumber(), 86400u);
    // Its own text uses ';' while isValid asks for ':' at this rate.
    EXPECT_FALSE(tc.isValid(tc.toString()));
    EXPECT_TRUE(tc.isValid("01:00:00:23"));
    EXPECT_FALSE(tc.isValid("01:00:00:24"));
}

TEST(Timecode, RateFromFloat)
{
    struct Case
    {
        float in;
        unsigned fps;
        int integerRate;
        float out;
    } cases[] = {
        {29.97f, 30, 0, 29.97f}, {29.965f, 30, 0, 29.97f}, {29.96f, 30, 1, 30.0f}, {23.976f, 24, 0, 23.98f},
        {59.94f, 60, 0, 59.94f}, {25.0f, 25, 1, 25.0f},    {24.5f, 25, 1, 25.0f},  {0.4f, 0, 1, 0.0f},
        {-3.0f, 0, 1, 0.0f},
    };
    for (const Case& c : cases) {
        Timecode tc(7u, 25u, 1);
        tc.setFrameRate(c.in);
        EXPECT_EQ(tc.getFps(), c.fps) << c.in;
        EXPECT_EQ(tc.getIntegerRate(), c.integerRate) << c.in;
        EXPECT_FLOAT_EQ(tc.getFrameRate(), c.out) << c.in;
        EXPECT_EQ(tc.getFrameNumber(), 7u);
        EXPECT_EQ(tc.getSeparator(), c.integerRate ? ':' : ';');

        Timecode built(7u, c.in);
        EXPECT_EQ(built.getFps(), c.fps) << c.in;
        EXPECT_EQ(built.getIntegerRate(), c.integerRate) << c.in;
    }
}

TEST(Timecode, ZeroRateIsReportedButConstructionCompletes)
{
    AssertionCapture capture;

    Timecode fromInts(5u, 0u, 1);
    Timecode fromFloat(5u, 0.2f);
    Timecode fromText("00:00:01:00", 0.0f);
    Timecode quiet;
    Timecode fine(5u, 25.0f);

    const std::string report = capture.text();

    EXPECT_EQ(fromInts.getFrameNumber(), 5u);
    EXPECT_EQ(fromFloat.getFps(), 0u);
    EXPECT_EQ(fromText.getFrameNumber(), 0xFFFFFFFFu);
    // Three reports: one per constructor given no rate, none for the others.
    size_t reports = 0;
    for (size_t pos = report.find("Assertion 'fps_ > 0' failed."); pos != std::string::npos;
         pos = report.find("Assertion 'fps_ > 0' failed.", pos + 1))
        ++reports;
    EXPECT_EQ(reports, 3u) << report;
    EXPECT_NE(report.find("Timecode::Timecode"), std::string::npos) << report;
}

TEST(Timecode, TextForms)
{
    struct Case
    {
        const char* text;
        bool validText;
        bool at2997;
        bool at25;
    } cases[] = {
        {"00;10;00;00", true, true, false},  {"00;01;00;02", true, true, false},
        {"00;01;00;00", true, false, false}, {"00;01;00;01", true, false, false},
        {"00;01;01;00", true, true, false},  {"00;00;00;01", true, true, false},
        {"00:10:00:00", true, false, true},  {"01:00:00:24", true, false, true},
        {"01:00:00:25", true, false, false}, {"00;00;00;29", true, true, false},
        {"00;00;00;30", true, false, false}, {"99:59:59:00", true, false, true},
        {"00:60:00:00", false, false, false}, {"00:00:60:00", false, false, false},
        {"00:00;00:00", false, false, false}, {"00.00.00.00", false, false, false},
        {"0:00:00:00", false, false, false},  {"00:00:00:000", false, false, false},
        {"0a:00:00:00", false, false, false}, {"", false, false, false},
        {"-1:00:00:00", false, false, false}, {"00:00:00:0 ", false, false, false},
    };
    const Timecode dropFrame(0u, 29.97f);
    const Timecode pal(0u, 25.0f);
    for (const auto& c : cases) {
        EXPECT_EQ(Timecode::isValidText(c.text), c.validText) << c.text;
        EXPECT_EQ(dropFrame.isValid(c.text), c.at2997) << c.text;
        EXPECT_EQ(pal.isValid(c.text), c.at25) << c.text;
    }
    // No rate: no frame field can be below it.
    EXPECT_FALSE(Timecode().isValid("00:00:00:00"));
}

TEST(Timecode, TextConstructorAndSetFromStringIgnoreInvalidText)
{
    EXPECT_EQ(Timecode("01:00:00:00", 29.97f).getFrameNumber(), 0xFFFFFFFFu);
    EXPECT_EQ(Timecode("01;00;00;00", 29.97f).getFrameNumber(), 107892u);
    EXPECT_EQ(Timecode("01:00:00:00", 25.0f).getFrameNumber(), 90000u);
    EXPECT_EQ(Timecode("junk", 25.0f).getFrameNumber(), 0xFFFFFFFFu);

    Timecode tc(42u, 25.0f);
    tc.setFromString("00;00;01;00");
    EXPECT_EQ(tc.getFrameNumber(), 42u);
    tc.setFromString("00:00:01:00");
    EXPECT_EQ(tc.getFrameNumber(), 25u);
}

TEST(Timecode, ComparisonAndStepping)
{
    const Timecode a(10u, 30u, 1);
    EXPECT_EQ(a, Timecode(10u, 30u, 1));
    EXPECT_NE(a, Timecode(11u, 30u, 1));
    EXPECT_NE(a, Timecode(10u, 25u, 1));
    EXPECT_NE(a, Timecode(10u, 30u, 0));

    Timecode t = a;
    const Timecode old = t++;
    EXPECT_EQ(old.getFrameNumber(), 10u);
    EXPECT_EQ(t.getFrameNumber(), 11u);
    t--;
    t--;
    EXPECT_EQ(t.getFrameNumber(), 9u);

    Timecode none;
    none++;
    EXPECT_EQ(none.getFrameNumber(), 0u);
    none--;
    EXPECT_EQ(none.getFrameNumber(), 0xFFFFFFFFu);
}

TEST(Timecode, RateFromTwoFrameLabels)
{
    struct Case
    {
        unsigned frameA;
        const char* textA;
        unsigned frameB;
        const char* textB;
        Timecode expected;
    } cases[] = {
        {10, "01:00:00:05", 35, "01:00:01:05", Timecode(90005u, 25u, 1)},
        {0, "00:00:10:00", 240, "00:00:20:00", Timecode(240u, 24u, 1)},
        {100, "00:00:01:10", 100 + 48 + 5, "00:00:03:15", Timecode(34u, 24u, 1)},
        // Drop-frame labels: the first frame itself at 29.97.
        {1000, "00;00;10;00", 2000, "00;00;40;00", Timecode(1000u, 30u, 0)},
        // Same second, going back, mixed separators, invalid text.
        {10, "01:00:00:05", 20, "01:00:00:15", Timecode()},
        {10, "01:00:01:05", 35, "01:00:00:05", Timecode()},
        {10, "01:00:00:05", 35, "01;00;01;05", Timecode()},
        {10, "01:00:00:5", 35, "01:00:01:05", Timecode()},
        // Rates outside 1..60.
        {0, "00:00:00:00", 61, "00:00:01:00", Timecode()},
        {0, "00:00:00:00", 0, "00:00:01:00", Timecode()},
        // Frame numbers above 2^31 still give the span between them.
        {3000000000u, "00:00:00:00", 3000000025u, "00:00:01:00", Timecode(0u, 25u, 1)},
    };
    for (const auto& c : cases) {
        const Timecode tc = Timecode::fromFrameTimecodes(c.frameA, c.textA, c.frameB, c.textB);
        EXPECT_EQ(tc, c.expected) << c.textA << " " << c.textB << " -> " << tc.getFrameNumber() << "@" << tc.getFps();
    }
}

TEST(Timecode, RateFromEditSpans)
{
    struct Case
    {
        const char *a, *b, *c, *d;
        Timecode expected;
    } cases[] = {
        // Source 2 s, record 1 s + 25 frames: the same frame count at 25 fps.
        {"00:00:10:00", "00:00:12:00", "00:00:20:00", "00:00:21:25", Timecode(0u, 25u, 1)},
        {"00:00:10:00", "00:00:12:00", "00:00:20:00", "00:00:21:24", Timecode(0u, 24u, 1)},
        {"00:00:10:00", "00:00:12:05", "00:00:20:00", "00:00:21:30", Timecode(0u, 25u, 1)},
        {"00;00;10;00", "00;00;12;00", "00;00;20;00", "00;00;22;00", Timecode(0u, 30u, 0)},
        {"00:00:10:00", "00:00:12:00", "00:00:20:00", "00:00:22:00", Timecode()},
        {"00:00:10:00", "00:00:12:00", "00:00:20:00", "00:00:22;00", Timecode()},
        {"00:00:10:00", "00:00:12:00", "00;00;20;00", "00;00;22;00", Timecode()},
        {"00:00:10:00", "00:00:11:00", "00:00:20:00", "00:00:20:99", Timecode()},
        {"00:00:10:00", "bad", "00:00:20:00", "00:00:22:00", Timecode()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Timecode::fromEditTimecodes(c.a, c.b, c.c, c.d), c.expected) << c.a << " " << c.b << " " << c.c << " " << c.d;
}

TEST(Timecode, XmlForm)
{
    std::unique_ptr<XMLElement> drop(Timecode(100u, 30u, 0).getXML());
    ASSERT_EQ(drop->getName(), "timecode");
    ASSERT_EQ(drop->getNumChildren(), 3);
    EXPECT_EQ(drop->getChild(0)->getName(), "frameNumber");
    EXPECT_EQ(drop->getChild(0)->getValue(), "100");
    EXPECT_EQ(drop->getChild(1)->getName(), "frameRate");
    EXPECT_EQ(drop->getChild(1)->getValue(), "30");
    EXPECT_EQ(drop->getChild(2)->getName(), "dropFrame");
    EXPECT_EQ(drop->getChild(2)->getValue(), "true");

    std::unique_ptr<XMLElement> plain(Timecode(100u, 25u, 1).getXML());
    ASSERT_EQ(plain->getNumChildren(), 2);

    // The frame of "no timecode" is written as an unsigned number and reads back.
    std::unique_ptr<XMLElement> none(Timecode().getXML());
    EXPECT_EQ(none->getChild(0)->getValue(), "4294967295");
    Timecode back(1u, 25.0f);
    back.setXML(*none);
    EXPECT_EQ(back, Timecode());

    for (const Timecode& tc : {Timecode(100u, 30u, 0), Timecode(123456u, 25u, 1), Timecode(7u, 24u, 0)}) {
        std::unique_ptr<XMLElement> element(tc.getXML());
        Timecode read;
        EXPECT_TRUE(read.setXML(*element));
        EXPECT_EQ(read, tc);
    }
}

TEST(Timecode, XmlReading)
{
    struct Case
    {
        const char* xml;
        bool read;
        Timecode expected;
    } cases[] = {
        {"<timecode><frameNumber>100</frameNumber><frameRate>30</frameRate><dropFrame>yes</dropFrame></timecode>",
         true, Timecode(100u, 30u, 0)},
        {"<timecode><frameNumber>100</frameNumber><frameRate>30</frameRate><dropFrame>false</dropFrame></timecode>",
         true, Timecode(100u, 30u, 1)},
        {"<timecode><frameRate>25</frameRate><frameNumber>9</frameNumber></timecode>", true, Timecode(9u, 25u, 1)},
        {"<timecode><frameNumber>abc</frameNumber></timecode>", true, Timecode(0u, 0u, 1)},
        // Only direct children count.
        {"<timecode><x><frameNumber>5</frameNumber></x><frameRate>25</frameRate></timecode>", true,
         Timecode(0u, 25u, 1)},
        {"<other><frameNumber>5</frameNumber><frameRate>25</frameRate></other>", false, Timecode(1u, 24u, 1)},
    };
    for (const auto& c : cases) {
        XMLParser parser;
        std::unique_ptr<XMLElement> element(parser.parseString(c.xml));
        ASSERT_TRUE(element) << c.xml;
        Timecode tc(1u, 24u, 1);
        EXPECT_EQ(tc.setXML(*element), c.read) << c.xml;
        EXPECT_EQ(tc, c.expected) << c.xml;
    }
}

TEST(Timecode, HugeRateFromAFileDoesNotBreakTheTextForm)
{
    // 2^30 x 60 wraps a 32-bit product to zero.
    XMLParser parser;
    std::unique_ptr<XMLElement> element(
        parser.parseString("<timecode><frameNumber>4000000000</frameNumber><frameRate>1073741824</frameRate></timecode>"));
    ASSERT_TRUE(element);
    Timecode tc;
    tc.setXML(*element);
    EXPECT_EQ(tc.getFps(), 1073741824u);
    unsigned short h, m, s, f;
    tc.getHMSF(h, m, s, f);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(s, 3);
}
