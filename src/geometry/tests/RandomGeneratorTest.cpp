#include "geometry/Histogram.h"
#include "geometry/RandomGenerator.h"
#include "geometry/VectorMedian.h"

#include "utils/KvAssert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// Captures the failed checks written while it lives.
class AssertionCapture
{
public:
    AssertionCapture()
        : stream_(std::tmpfile())
    {
        kvSetAssertionStream(&stream_);
    }
    ~AssertionCapture()
    {
        kvSetAssertionStream(nullptr);
        std::fclose(stream_);
    }
    std::string text()
    {
        std::fflush(stream_);
        std::rewind(stream_);
        std::string out;
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), stream_))
            out += buffer;
        return out;
    }

private:
    FILE* stream_;
};

TEST(RandomGeneratorTest, ReproducesTheReferenceSequence)
{
    // Python's random.Random seeded with the four key words as one integer
    // runs the same init_by_array; these are its getrandbits(32) outputs for
    // the key of the default seed, (30861, 40038, 44180, 64335).
    RandomGenerator g;
    const uint32_t first[] = {700123909u, 2203308783u, 1553486514u, 822151461u, 3515007092u};
    for (uint32_t expected : first)
        EXPECT_EQ(g.next(), expected);
    for (int i = 5; i < 623; ++i)
        g.next();
    EXPECT_EQ(g.next(), 2120249088u); // draw 623, the last of the first state
    EXPECT_EQ(g.next(), 4082964887u); // draw 624, after regenerating
    for (int i = 625; i < 999; ++i)
        g.next();
    EXPECT_EQ(g.next(), 1518707564u);
}

TEST(RandomGeneratorTest, SeedsThatShareTheirLow16BitsAgree)
{
    RandomGenerator a, b, c(30861), d(30861 + 65536), e(12345);
    for (int i = 0; i < 2000; ++i) {
        const uint32_t v = a.next();
        EXPECT_EQ(b.next(), v);
        EXPECT_EQ(c.next(), v);
        EXPECT_EQ(d.next(), v);
    }
    // Re-seeding a used generator replays a fresh one.
    a.seed(12345);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(a.next(), e.next());
    // A copy continues from the same position.
    RandomGenerator copy = a;
    EXPECT_EQ(copy.next(), a.next());
}

TEST(RandomGeneratorTest, UniformIndexAndGaussian)
{
    RandomGenerator g(7);
    for (int i = 0; i < 100000; ++i) {
        const double u = g.uniform();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        ASSERT_EQ(g.index(1), 0u);
        ASSERT_LT(g.index(7), 7u);
    }
    // Draws are consumed in pairs: after one gaussian the generator is an
    // even number of draws ahead.
    RandomGenerator a(99), b(99);
    a.gaussian();
    int used = 0;
    bool matched = false;
    while (used < 100 && !matched) {
        b.next();
        b.next();
        used += 2;
        RandomGenerator ca = a, cb = b;
        matched = ca.next() == cb.next() && ca.next() == cb.next();
    }
    EXPECT_TRUE(matched);
    double sum = 0, sumSq = 0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        const double x = g.gaussian();
        sum += x;
        sumSq += x * x;
    }
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_NEAR(sumSq / n, 1.0, 0.02);
}

TEST(HistogramTest, BinsAndCounts)
{
    Histogram h(10, 0.0f, 1.0f);
    h.add(-0.5f);
    h.add(1.0f);
    h.add(7.0f);
    h.add(0.25f);
    EXPECT_EQ(h.count(0), 1u);
    EXPECT_EQ(h.count(9), 2u);
    EXPECT_EQ(h.count(2), 1u);
    EXPECT_EQ(h.total(), 4);
    EXPECT_EQ(h.maxCount(), 2u);
    EXPECT_EQ(h.binIndex(0.999999f), 9);
    EXPECT_EQ(h.binIndex(std::numeric_limits<float>::quiet_NaN()), 0);
    h.clear();
    EXPECT_EQ(h.numBins(), 10);
    EXPECT_EQ(h.total(), 0);
    EXPECT_EQ(h.maxCount(), 0u);
    EXPECT_EQ(h.min(), 0.0f);
    EXPECT_EQ(h.max(), 1.0f);
    // An empty range: below goes to the first bin, the rest to the last.
    h.init(4, 2.0f, 2.0f);
    EXPECT_EQ(h.binIndex(1.0f), 0);
    EXPECT_EQ(h.binIndex(2.0f), 3);
    EXPECT_EQ(h.binIndex(5.0f), 3);
}

TEST(HistogramTest, ZeroBinsAndBadIndicesAreHarmless)
{
    AssertionCapture capture;
    Histogram h(0, 0.0f, 1.0f);
    EXPECT_EQ(h.numBins(), 0);
    h.add(0.5f);
    EXPECT_EQ(h.total(), 0);
    EXPECT_EQ(h.count(0), 0u);
    Histogram negative(-3, 0.0f, 1.0f);
    EXPECT_EQ(negative.numBins(), 0);
    Histogram ok(3, 0.0f, 1.0f);
    EXPECT_EQ(ok.count(3), 0u);
    EXPECT_EQ(ok.count(-1), 0u);
    const std::string text = capture.text();
    EXPECT_NE(text.find("Assertion 'numBins > 0' failed."), std::string::npos);
    EXPECT_NE(text.find("Histogram::count"), std::string::npos);
}

TEST(VectorMedianTest, UpperMiddleOfTheSortedList)
{
    std::vector<double> odd{3, 1, 2};
    EXPECT_EQ(doubleVectorMedian(odd), 2);
    std::vector<double> even{4, 1, 3, 2};
    EXPECT_EQ(doubleVectorMedian(even), 3);
    EXPECT_EQ(even, std::vector<double>({1, 2, 3, 4}));
    std::vector<float> floats{5.5f, -1.0f, 2.0f, 9.0f, 0.0f};
    EXPECT_EQ(floatVectorMedian(floats), 2.0f);
    // NaNs sort last instead of breaking the sort.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> withNan{nan, 5, nan, 1, 3, nan, 2, 4, nan, 0, 7, nan, 6, 9, 8, nan, 10, 11, 12, nan};
    EXPECT_EQ(doubleVectorMedian(withNan), 10);
    AssertionCapture capture;
    std::vector<double> empty;
    EXPECT_TRUE(std::isnan(doubleVectorMedian(empty)));
    std::vector<float> emptyF;
    EXPECT_TRUE(std::isnan(floatVectorMedian(emptyF)));
    EXPECT_NE(capture.text().find("Assertion '!values.empty()' failed."), std::string::npos);
}

} // namespace
