#include "prefs/PrefsXML.h"
#include "testsupport/GermanLocale.h"

#include <clocale>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(PrefsXMLTest, NumbersAreWrittenInTheCForms)
{
    GermanLocale german;
    EXPECT_EQ(PrefsXML::formatFixed(2.5), "2.500000");
    EXPECT_EQ(PrefsXML::formatFixed(-0.0000004), "-0.000000");
    EXPECT_EQ(PrefsXML::formatGeneral(0.5), "0.5");
    EXPECT_EQ(PrefsXML::formatGeneral(100.0), "100");
    EXPECT_EQ(PrefsXML::formatGeneral(1234567.0), "1.23457e+06");
    EXPECT_EQ(PrefsXML::formatGeneral(0.0001), "0.0001");
    EXPECT_EQ(PrefsXML::formatGeneral(0.00001), "1e-05");
    EXPECT_EQ(PrefsXML::formatInt(-42), "-42");
}

TEST(PrefsXMLTest, IntegersReadLikeScanfButRefuseWhatDoesNotFit)
{
    struct Case { const char* text; bool ok; int value; };
    const Case cases[] = {
        {"12", true, 12},         {"  -5", true, -5},  {"+7", true, 7},
        {"12abc", true, 12},      {"abc", false, 0},   {"", false, 0},
        {"-", false, 0},          {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},        {"2147483648", false, 0},
        {"99999999999999999999", false, 0},            {"+-3", false, 0},
    };
    for (const Case& c : cases) {
        int value = 99;
        EXPECT_EQ(PrefsXML::readInt(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 99) << c.text;
    }
}

TEST(PrefsXMLTest, UnsignedValuesRefuseASign)
{
    struct Case { const char* text; bool ok; unsigned value; };
    const Case cases[] = {
        {"4294967295", true, 4294967295u}, {"-1", false, 0}, {"4294967296", false, 0}, {" +3", true, 3}, {"x", false, 0},
    };
    for (const Case& c : cases) {
        unsigned value = 77;
        EXPECT_EQ(PrefsXML::readUInt(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 77u) << c.text;
    }
}

TEST(PrefsXMLTest, FloatsReadTheCFormUnderAGermanLocale)
{
    GermanLocale german;
    struct Case { const char* text; bool ok; double value; };
    const Case cases[] = {
        {"2.5", true, 2.5},  {" -0.25", true, -0.25}, {"+1e3", true, 1000.0}, {".5", true, 0.5},
        {"2,5", true, 2.0},  {"abc", false, 0.0},     {"nan", false, 0.0},    {"inf", false, 0.0},
        {"1e400", false, 0.0}, {"", false, 0.0},
    };
    for (const Case& c : cases) {
        double value = 9.0;
        EXPECT_EQ(PrefsXML::readDouble(c.text, value), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(value, c.ok ? c.value : 9.0) << c.text;
    }
    float f = 3.0f;
    EXPECT_FALSE(PrefsXML::readFloat("1e39", f)) << "beyond the float range";
    EXPECT_EQ(f, 3.0f);
}

TEST(PrefsXMLTest, ScansMoveOnlyPastWhatTheyRead)
{
    const std::string text = "0.5 4 x";
    const char* p = text.c_str();
    double d = 0.0;
    int i = 0;
    ASSERT_TRUE(PrefsXML::scanDouble(p, d));
    ASSERT_TRUE(PrefsXML::scanInt(p, i));
    EXPECT_EQ(d, 0.5);
    EXPECT_EQ(i, 4);
    const char* before = p;
    EXPECT_FALSE(PrefsXML::scanInt(p, i));
    EXPECT_EQ(p, before);
}

} // namespace
