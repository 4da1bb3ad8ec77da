#include "utils/NaturalSortKey.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

namespace {

bool less(const QString& a, const QString& b)
{
    return naturalSortLess(getNaturalSortKey(a), getNaturalSortKey(b));
}

} // namespace

TEST(NaturalSortKey, SplitsIntoNumberAndTextRuns)
{
    const NaturalSortKey& key = getNaturalSortKey(QStringLiteral("shot007_v12.exr"));
    ASSERT_EQ(key.partCount(), 5);
    const QStringList parts{"shot", "007", "_v", "12", ".exr"};
    const bool numbers[] = {false, true, false, true, false};
    const int32_t values[] = {-1, 7, -1, 12, -1};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(key.part(i), parts[i]);
        EXPECT_EQ(key.isNumber(i), numbers[i]);
        EXPECT_EQ(key.value(i), values[i]);
    }
    EXPECT_EQ(key.text(), QStringLiteral("shot007_v12.exr"));
}

TEST(NaturalSortKey, EmptyTextHasOneEmptyTextPart)
{
    const NaturalSortKey key(QString{});
    ASSERT_EQ(key.partCount(), 1);
    EXPECT_TRUE(key.part(0).isEmpty());
    EXPECT_FALSE(key.isNumber(0));
    EXPECT_EQ(key.value(0), -1);
}

TEST(NaturalSortKey, NumberRunsThatDoNotReadAsInt32CountAsZero)
{
    struct Case { QString text; int32_t value; };
    const Case cases[] = {
        {"2147483647", 2147483647},
        {"2147483648", 0},                 // one past the signed 32-bit range
        {"99999999999999999999999", 0},
        {QString::fromUtf8("\u00BD"), 0},  // vulgar fraction one half
        {QString::fromUtf8("\u2163"), 0},  // Roman numeral four (a letter number)
        {QString::fromUtf8("\u0663\u0665"), 35},  // Arabic-Indic decimal digits
        {QString::fromUtf8("\U0001D7D7"), 9},      // mathematical bold nine, outside the basic plane
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const NaturalSortKey key(c.text);
        ASSERT_EQ(key.partCount(), 1);
        EXPECT_TRUE(key.isNumber(0));
        EXPECT_EQ(key.value(0), c.value);
    }
}

TEST(NaturalSortKey, Comparisons)
{
    struct Case { const char* a; const char* b; bool aLess; bool bLess; };
    const Case cases[] = {
        {"shot2", "shot10", true, false},
        {"a10b", "a10c", true, false},
        {"9a", "10", true, false},              // 9 < 10 by value, not by text
        {"01", "1", false, false},              // same value: neither is less
        {"a01", "a1", false, false},
        {"abc", "abc1", true, false},           // fewer parts
        {"Abc", "abc", true, false},            // case-sensitive
        {"x99999999999", "x1", true, false},    // overlong run reads as 0
        {"x\u00BD", "x1", true, false},         // vulgar fraction reads as 0
        {"", "a", true, false},
        {"", "", false, false},
        {"img-5", "img_5", true, false},        // text runs compare by code unit
        {"a1b2c3", "a1b2c10", true, false},
        {"1a", "a", true, false},               // number run against text run: by text
        {"01b", "1a", false, true},             // equal values settle nothing; the next part decides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const QString a = QString::fromUtf8(c.a);
        const QString b = QString::fromUtf8(c.b);
        EXPECT_EQ(less(a, b), c.aLess);
        EXPECT_EQ(less(b, a), c.bLess);
    }
}

// std::sort needs a strict weak ordering; a comparator that breaks it can
// read outside the range. Check every triple of names that mix widths,
// leading zeros and case.
TEST(NaturalSortKey, IsAStrictWeakOrdering)
{
    const QStringList names{"a1b", "a01a", "a01c", "a001b", "a1", "a01", "a10", "a9z", "A1b",
                            "b", "", "1", "01", "001x", "x1y2", "x01y3", "x1y02", "x1y"};
    auto equivalent = [](const QString& x, const QString& y) { return !less(x, y) && !less(y, x); };
    for (const QString& x : names) {
        EXPECT_FALSE(less(x, x)) << x.toStdString();
        for (const QString& y : names) {
            for (const QString& z : names) {
                if (less(x, y) && less(y, z)) {
                    EXPECT_TRUE(less(x, z)) << x.toStdString() << " " << y.toStdString() << " " << z.toStdString();
                }
                if (equivalent(x, y) && equivalent(y, z)) {
                    EXPECT_TRUE(equivalent(x, z)) << x.toStdString() << " " << y.toStdString() << " " << z.toStdString();
                }
            }
        }
    }
}

TEST(NaturalSortKey, SortsAListOfShotNames)
{
    QStringList names{"shot10", "shot2", "shot1", "Shot3", "shot", "shot2b", "shot2a"};
    std::sort(names.begin(), names.end(), less);
    EXPECT_EQ(names, (QStringList{"Shot3", "shot", "shot1", "shot2", "shot2a", "shot2b", "shot10"}));
}

TEST(NaturalSortKey, KeysAreCachedPerTextUntilFreed)
{
    const NaturalSortKey* first = &getNaturalSortKey(QStringLiteral("cached7"));
    EXPECT_EQ(&getNaturalSortKey(QStringLiteral("cached7")), first);
    EXPECT_NE(&getNaturalSortKey(QStringLiteral("cached8")), first);

    freeNaturalSortKeys();
    const NaturalSortKey& rebuilt = getNaturalSortKey(QStringLiteral("cached7"));
    EXPECT_EQ(rebuilt.text(), QStringLiteral("cached7"));
    EXPECT_EQ(rebuilt.value(1), 7);
}
