#include "utils/ByteSize.h"
#include "testsupport/GermanLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr uint64_t KB = uint64_t(1) << 10;
constexpr uint64_t MB = uint64_t(1) << 20;
constexpr uint64_t GB = uint64_t(1) << 30;
constexpr uint64_t TB = uint64_t(1) << 40;
constexpr uint64_t PB = uint64_t(1) << 50;
constexpr uint64_t EB = uint64_t(1) << 60;

} // namespace

TEST(ByteSize, FormatsWithTheLargestUnitThatFits)
{
    struct Case { uint64_t bytes; const char* text; };
    const Case cases[] = {
        {0, "0 b"},
        {1, "1 b"},
        {1023, "1023 b"},
        {KB, "1 Kb"},
        {1536, "1.50 Kb"},
        {1025, "1.00 Kb"},        // not a multiple, so two decimals even when they round to zero
        {MB - 1, "1024.00 Kb"},
        {MB, "1 Mb"},
        {3 * GB, "3 Gb"},
        {5 * TB + TB / 4, "5.25 Tb"},
        {7 * PB, "7 Pb"},
        {EB, "1 Eb"},
        {15 * EB, "15 Eb"},
        {std::numeric_limits<uint64_t>::max(), "16.00 Eb"},
    };
    GermanLocale german;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(formatByteSize(c.bytes).toStdString(), c.text);
    }
}

TEST(ByteSize, ParsesNumbersWithUnits)
{
    struct Case { const char* text; uint64_t bytes; };
    const Case cases[] = {
        {"1.50 Kb", 1536},
        {"2 Mb", 2 * MB},
        {"2 mb", 2 * MB},
        {"2Mb", 2 * MB},
        {"  3 G", 3 * GB},
        {"1 Tb", TB},
        {"1 Pb", PB},
        {"1 Eb", EB},
        {"700 b", 700},
        {"700 bytes", 700},
        {"700", 700},
        {"+700", 700},
        {"1.9", 1},             // truncated
        {"1e3 Kb", 1000 * KB},
        {"700 B", 0},           // only the lower-case b means bytes
        {"12 x", 0},
        {"", 0},
        {"Kb", 0},
        {"abc", 0},
    };
    GermanLocale german;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseByteSize(QString::fromLatin1(c.text)), c.bytes);
    }
}

TEST(ByteSize, ValuesAreSinglePrecision)
{
    // The nearest float to 1.1, times 2^30, truncated.
    const uint64_t expected = static_cast<uint64_t>(1.1f * static_cast<float>(GB));
    EXPECT_EQ(parseByteSize("1.10 Gb"), expected);
    EXPECT_NE(parseByteSize("1.10 Gb"), static_cast<uint64_t>(1.1 * GB));
    // A byte count above 2^24 loses its low bits.
    EXPECT_EQ(parseByteSize("16777217"), uint64_t(16777216));
}

TEST(ByteSize, NegativeNaNAndHugeValuesStayInRange)
{
    struct Case { const char* text; uint64_t bytes; };
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    const Case cases[] = {
        {"-5 Kb", 0},
        {"-0", 0},
        {"nan Mb", 0},
        {"-nan", 0},
        {"1e-60 Eb", 0},
        {"8 Eb", 8 * EB},       // 2^63 and more still convert as unsigned
        {"15.5 Eb", 15 * EB + EB / 2},
        {"16 Eb", max},
        {"16.00 Eb", max},
        {"99999 Eb", max},
        {"1e300 b", max},
        {"inf", max},
        {"-inf Kb", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseByteSize(QString::fromLatin1(c.text)), c.bytes);
    }
}

// Every text that is written must read back: as the same count when the unit
// divides it, else within the rounding of two decimals.
TEST(ByteSize, FormattedTextsReadBack)
{
    GermanLocale german;
    uint64_t bytes = 1;
    while (true) {
        SCOPED_TRACE(bytes);
        const QString text = formatByteSize(bytes);
        const uint64_t back = parseByteSize(text);
        if (bytes < KB) {
            EXPECT_EQ(back, bytes) << text.toStdString();
        } else {
            const double ratio = static_cast<double>(back) / static_cast<double>(bytes);
            EXPECT_NEAR(ratio, 1.0, 0.005) << text.toStdString();
        }
        if (bytes > std::numeric_limits<uint64_t>::max() / 9)
            break;
        bytes = bytes * 9 / 7 + 3;
    }
    for (uint64_t unit : {KB, MB, GB, TB, PB, EB})
        for (uint64_t k : {1, 2, 7, 15})
            EXPECT_EQ(parseByteSize(formatByteSize(k * unit)), k * unit);
}
