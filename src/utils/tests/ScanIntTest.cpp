#include "utils/ScanInt.h"

#include <gtest/gtest.h>

#include <clocale>
#include <climits>

TEST(ScanInt, ReadsLikeScanfPercentD)
{
    struct Case
    {
        const char* text;
        bool ok;
        int value;
    };
    const Case cases[] = {
        {"12", true, 12},          {"  7", true, 7},         {"\t-3", true, -3},
        {"+5", true, 5},           {"8 threads", true, 8},   {"4.9", true, 4},
        {"0", true, 0},            {"-0", true, 0},          {"", false, -99},
        {"abc", false, -99},       {"-", false, -99},        {" + 1", false, -99},
        {"99999999999", true, INT_MAX}, {"-99999999999", true, INT_MIN},
    };
    for (const Case& c : cases) {
        int value = -99;
        EXPECT_EQ(scanInt(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
    int untouched = 5;
    EXPECT_FALSE(scanInt(nullptr, untouched));
    EXPECT_EQ(untouched, 5);
}

TEST(ScanInt, IgnoresTheLocale)
{
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "German locale not installed";
    int value = 0;
    EXPECT_TRUE(scanInt("1234", value));
    EXPECT_EQ(value, 1234);
    std::setlocale(LC_ALL, "C");
}
