#include "geometry/Line2.h"
#include "geometry/types/Extents.h"

#include <gtest/gtest.h>

namespace
{

void expectSegment(const Line2& got, float x0, float y0, float x1, float y1)
{
    EXPECT_NEAR(got.x0, x0, 1e-5f);
    EXPECT_NEAR(got.y0, y0, 1e-5f);
    EXPECT_NEAR(got.x1, x1, 1e-5f);
    EXPECT_NEAR(got.y1, y1, 1e-5f);
}

} // namespace

TEST(ExtentsLine, ClipLineTable)
{
    const Extents box(0, 10, 0, 10);
    struct Row
    {
        const char* what;
        double a, b, c;
        bool hits;
        float x0, y0, x1, y1;
    };
    const Row rows[] = {
        {"horizontal y = 4", 0, 1, -4, true, 0, 4, 10, 4},
        {"vertical x = 3", 1, 0, -3, true, 3, 0, 3, 10},
        {"diagonal y = x", -1, 1, 0, true, 0, 0, 10, 10},
        {"steep y = 2x - 4 leaves through the top", -2, 1, 4, true, 2, 0, 7, 10},
        {"shallow y = 0.5x + 2", -0.5, 1, -2, true, 0, 2, 10, 7},
        {"above", 0, 1, -20, false, 0, 0, 0, 0},
        {"on the top edge counts as outside", 0, 1, -10, false, 0, 0, 0, 0},
        {"left of the box", 1, 0, 5, false, 0, 0, 0, 0},
        {"no line at all", 0, 0, 1, false, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        Line2 out;
        EXPECT_EQ(box.clipLine(row.a, row.b, row.c, out), row.hits) << row.what;
        if (row.hits) {
            SCOPED_TRACE(row.what);
            expectSegment(out, row.x0, row.y0, row.x1, row.y1);
        } else {
            EXPECT_FALSE(out.isSet()) << row.what;
        }
    }
}

TEST(ExtentsLine, IntersectsLineTable)
{
    const Extents box(0, 10, 0, 10);
    struct Row
    {
        const char* what;
        Line2 segment;
        bool touches;
    };
    const Row rows[] = {
        {"inside", Line2(1, 1, 9, 9), true},
        {"crossing", Line2(-5, 5, 15, 5), true},
        {"one end inside", Line2(5, 5, 50, 60), true},
        {"wholly left", Line2(-5, -5, -1, 20), false},
        {"wholly above", Line2(-5, 11, 20, 12), false},
        {"passing the corner", Line2(-1, 8, 3, 12), true},
        {"missing the corner", Line2(-3, 9, 1, 13), false},
        {"along an edge", Line2(0, -5, 0, 15), true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(box.intersectsLine(row.segment), row.touches) << row.what;
}
