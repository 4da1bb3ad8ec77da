#include "geometry/types/Extents.h"
#include "geometry/types/Point2.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{

struct IntPoint
{
    int32_t x, y;
};

} // namespace

TEST(Extents, Construction)
{
    EXPECT_FALSE(Extents().isDefined());
    EXPECT_EQ(Extents(), Extents(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN));
    EXPECT_EQ(Extents(4, 3), Extents(0, 3, 0, 2));
    EXPECT_EQ(Extents(IntPoint{-2, 5}, IntPoint{7, 9}), Extents(-2, 7, 5, 9));
    EXPECT_EQ(Extents(Point2(-1.5, 2.25), Point2(3.1, 4.0)), Extents(-2, 4, 2, 4));
}

TEST(Extents, IntersectTable)
{
    struct Row
    {
        Extents a, b;
        bool overlaps;
        Extents result;
    };
    const Row rows[] = {
        {{0, 9, 0, 9}, {10, 20, 0, 9}, false, {0, 9, 0, 9}},
        {{0, 9, 0, 9}, {9, 20, 0, 9}, true, {9, 9, 0, 9}},
        {{0, 9, 0, 9}, {-5, 4, 3, 30}, true, {0, 4, 3, 9}},
        {{0, 9, 0, 9}, {4, -5, 30, 3}, true, {0, 4, 3, 9}}, // the argument is normalised
        {{0, 9, 0, 9}, {2, 3, 2, 3}, true, {2, 3, 2, 3}},
        {{0, 9, 0, 9}, {0, 9, -10, -1}, false, {0, 9, 0, 9}},
        {{5, 5, 5, 5}, {5, 5, 5, 5}, true, {5, 5, 5, 5}},
    };
    for (const Row& row : rows) {
        Extents e = row.a;
        EXPECT_EQ(e.intersect(row.b), row.overlaps);
        EXPECT_EQ(e, row.result);
        Extents f = row.a;
        EXPECT_EQ(f.intersect(row.b.x0, row.b.x1, row.b.y0, row.b.y1), row.overlaps);
        EXPECT_EQ(f, row.result);
    }
}

TEST(Extents, GrowNormaliseMove)
{
    struct Row
    {
        const char* what;
        Extents got, expected;
    };
    auto apply = [](Extents e, auto op) {
        op(e);
        return e;
    };
    const Row rows[] = {
        {"extend right and down", apply(Extents(0, 3, 0, 3), [](Extents& e) { e.extend(7, -2); }), {0, 7, -2, 3}},
        {"extend inside", apply(Extents(0, 3, 0, 3), [](Extents& e) { e.extend(1, 1); }), {0, 3, 0, 3}},
        {"normalise", apply(Extents(9, 1, 8, 2), [](Extents& e) { e.normalise(); }), {1, 9, 2, 8}},
        {"normalise ordered", apply(Extents(1, 9, 2, 8), [](Extents& e) { e.normalise(); }), {1, 9, 2, 8}},
        {"translate", apply(Extents(1, 9, 2, 8), [](Extents& e) { e.translate(-3, 4); }), {-2, 6, 6, 12}},
        {"centre on, odd", apply(Extents(0, 10, 0, 4), [](Extents& e) { e.centreOn(100, 50); }), {95, 105, 48, 52}},
        // (0 + 9) * 0.5 truncates to 4.
        {"centre on, even", apply(Extents(0, 9, 0, 9), [](Extents& e) { e.centreOn(0, 0); }), {-4, 5, -4, 5}},
        // (-9 + 0) * 0.5 truncates towards zero, to -4.
        {"centre on, negative", apply(Extents(-9, 0, -9, 0), [](Extents& e) { e.centreOn(0, 0); }),
         {-5, 4, -5, 4}},
        {"centre on, wide",
         apply(Extents(INT32_MAX - 10, INT32_MAX, 0, 0), [](Extents& e) { e.centreOn(INT32_MAX - 5, 0); }),
         {INT32_MAX - 10, INT32_MAX, 0, 0}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.got, row.expected) << row.what;
}

TEST(Extents, FitInside)
{
    struct Row
    {
        Extents self, other, expected;
    };
    const Row rows[] = {
        // 16:9 into a 100 x 100 box: width limits.
        {{0, 1599, 0, 899}, {0, 99, 0, 99}, {750, 849, 422, 477}},
        // Tall into wide: height limits.
        {{10, 19, 0, 39}, {0, 199, 0, 99}, {2, 26, -30, 69}},
        // Same aspect, same size: unchanged.
        {{5, 14, 5, 24}, {0, 9, 0, 19}, {5, 14, 5, 24}},
    };
    for (const Row& row : rows) {
        const Extents got = row.self.fitInside(row.other);
        EXPECT_EQ(got, row.expected);
        EXPECT_LE(got.width(), row.other.width());
        EXPECT_LE(got.height(), row.other.height());
    }
}
