#include "geometry/Base64.h"
#include "geometry/FourierTransform.h"
#include "geometry/types/IntRectangle.h"
#include "geometry/PolygonFunctions.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(IntRectangleTest, ContainsTheNearestPixel)
{
    const IntRectangle r(0, 9, 0, 9);
    struct Case
    {
        Point2 p;
        bool inside;
    };
    const Case cases[] = {{{9.49, 0}, true}, {{9.5, 0}, false}, {{-0.5, 0}, true}, {{-0.51, 0}, false},
                          {{3, 9.4}, true},  {{3, -0.6}, false}, {{1e300, 0}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(PolygonFunctionsTest, BoundsTransformAndContainment)
{
    float x0, x1, y0, y1;
    polygonBounds({}, x0, x1, y0, y1);
    EXPECT_EQ(x0, FLT_MAX);
    EXPECT_EQ(x1, -FLT_MAX);
    EXPECT_EQ(y0, FLT_MAX);
    EXPECT_EQ(y1, -FLT_MAX);
    polygonBounds({{2, 3}}, x0, x1, y0, y1);
    EXPECT_EQ(x0, 2);
    EXPECT_EQ(x1, 2);
    EXPECT_EQ(y0, 3);
    EXPECT_EQ(y1, 3);
    polygonBounds({{2, 3}, {-1, 7}, {4, 0}}, x0, x1, y0, y1);
    EXPECT_EQ(x0, -1);
    EXPECT_EQ(x1, 4);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(y1, 7);

    std::vector<Point2> poly{{0, 0}, {2, 1}};
    polygonTransform(poly, 1, 1, 2, 3);
    EXPECT_EQ(poly[0], Point2(2, 3));
    EXPECT_EQ(poly[1], Point2(6, 6));

    const std::vector<Point2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_TRUE(pointInPolygon(square, {0.5, 0.5}));
    EXPECT_FALSE(pointInPolygon(square, {1.5, 0.5}));
    EXPECT_FALSE(pointInPolygon({}, {0, 0}));
    // A bow tie: the two lobes are inside, the points beside the crossing
    // outside.
    const std::vector<Point2> bowTie{{0, 0}, {2, 2}, {2, 0}, {0, 2}};
    EXPECT_TRUE(pointInPolygon(bowTie, {0.2, 1}));
    EXPECT_TRUE(pointInPolygon(bowTie, {1.8, 1}));
    EXPECT_FALSE(pointInPolygon(bowTie, {1, 0.2}));
    EXPECT_FALSE(pointInPolygon(bowTie, {1, 1.8}));
}

std::string encode(const std::string& bytes)
{
    std::string text(4 * ((bytes.size() + 2) / 3), '?');
    const unsigned n = base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), text.data(),
                                    unsigned(bytes.size()));
    EXPECT_EQ(n, text.size());
    return text;
}

std::string decode(const std::string& text)
{
    std::string bytes(3 * text.size() / 4 + 1, '\x7f');
    const unsigned n = base64Decode(text.data(), reinterpret_cast<unsigned char*>(bytes.data()), unsigned(text.size()));
    EXPECT_EQ(bytes.back(), '\x7f'); // nothing past 3n/4
    bytes.resize(n);
    return bytes;
}

TEST(Base64Test, KnownVectorsAndRoundTrips)
{
    // RFC 4648 section 10.
    const std::pair<std::string, std::string> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                           {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(encode(plain), coded);
        EXPECT_EQ(decode(coded), plain);
    }
    std::mt19937 rng(11);
    for (int length = 0; length < 40; ++length) {
        std::string bytes(size_t(length), '\0');
        for (char& c : bytes)
            c = char(rng() & 0xff);
        EXPECT_EQ(decode(encode(bytes)), bytes);
    }
    // Foreign characters count as 0; a trailing partial group is ignored.
    EXPECT_EQ(decode("A!!!"), std::string(3, '\0'));
    EXPECT_EQ(decode("Zm9vYg"), "foo");
}

TEST(FourierTransformTest, ImpulseAndInverse)
{
    double data[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    const int dims[] = {4};
    fourierTransform(data, dims, 1, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(data[2 * i], 1, 1e-15);
        EXPECT_NEAR(data[2 * i + 1], 0, 1e-15);
    }
    fourierTransform(data, dims, 1, -1);
    const double expected[8] = {4, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(data[i], expected[i], 1e-15);
}

TEST(FourierTransformTest, MatchesTheDirectSumInTwoDimensions)
{
    const int n0 = 8, n1 = 4; // dimension 0 varies fastest
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<std::complex<double>> x(n0 * n1);
    for (auto& v : x)
        v = {u(rng), u(rng)};
    std::vector<double> data;
    for (const auto& v : x) {
        data.push_back(v.real());
        data.push_back(v.imag());
    }
    const int dims[] = {n0, n1};
    for (int sign : {1, -1}) {
        std::vector<double> work = data;
        fourierTransform(work.data(), dims, 2, sign);
        for (int j1 = 0; j1 < n1; ++j1)
            for (int j0 = 0; j0 < n0; ++j0) {
                std::complex<double> sum = 0;
                for (int k1 = 0; k1 < n1; ++k1)
                    for (int k0 = 0; k0 < n0; ++k0)
                        sum += x[size_t(k0 + n0 * k1)] *
                               std::exp(std::complex<double>(0, sign * 2 * M_PI * (double(j0 * k0) / n0 + double(j1 * k1) / n1)));
                const size_t at = 2 * size_t(j0 + n0 * j1);
                EXPECT_NEAR(work[at], sum.real(), 1e-12);
                EXPECT_NEAR(work[at + 1], sum.imag(), 1e-12);
            }
    }
    // Lengths that are not powers of two leave the data alone.
    std::vector<double> work = data;
    const int bad[] = {6, 4};
    fourierTransform(work.data(), bad, 2, 1);
    EXPECT_EQ(work, data);
    const int zero[] = {0};
    fourierTransform(work.data(), zero, 1, 1);
    EXPECT_EQ(work, data);
}

} // namespace
