#include "geometry/BezierCurve1D.h"

#include "GLFeedbackTest.h"
#include "CurveKey.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct Segment
{
    float x0, y0, x1, y1;
};

// Curve units mapped one to one onto a 100 x 100 window.
class BezierCurveDraw : public GLFeedbackTest
{
protected:
    void SetUp() override
    {
        GLFeedbackTest::SetUp();
        if (ready())
            useViewport(100, true);
    }

    // The line segments drawn, in window coordinates, through the feedback
    // buffer (after clipping).
    std::vector<Segment> segments(const std::function<void()>& draw)
    {
        const std::vector<GLfloat> buffer = feedback(GL_2D, draw);
        const GLint n = GLint(buffer.size());
        std::vector<Segment> out;
        for (GLint i = 0; i + 4 < n;) {
            const GLfloat token = buffer[size_t(i)];
            if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                out.push_back({buffer[size_t(i + 1)], buffer[size_t(i + 2)], buffer[size_t(i + 3)], buffer[size_t(i + 4)]});
                i += 5;
            } else {
                ADD_FAILURE() << "unexpected feedback token " << token;
                break;
            }
        }
        return out;
    }
};

} // namespace

TEST_F(BezierCurveDraw, StraightAndCurvedSegments)
{
    // Segment 0 has no handles on either side: one straight line. Segment 1
    // is curved: ceil(100 x 0.1) = 10 steps along the cubic.
    const BezierCurve curve(std::vector<BezierCurve::Point>{
        curveKey(10, 10), curveKey(30, 10, Point2(), Point2(10, 40)), curveKey(70, 20, Point2(-10, -30), Point2())});
    const std::vector<Segment> lines = segments([&] { curve.drawAll(0.1f); });
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_FLOAT_EQ(lines[0].x0, 10.0f);
    EXPECT_FLOAT_EQ(lines[0].x1, 30.0f);
    EXPECT_FLOAT_EQ(lines[0].y1, 10.0f);
    for (size_t j = 1; j < lines.size(); ++j) {
        const double u = 1.0 + double(j) / 10.0;
        const Point2 expected = curve.pointAt(u);
        EXPECT_NEAR(lines[j].x1, expected.x, 1e-3) << j;
        EXPECT_NEAR(lines[j].y1, expected.y, 1e-3) << j;
    }
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE1));
    EXPECT_FALSE(glIsEnabled(GL_MAP1_VERTEX_3));
    EXPECT_TRUE(segments([] { BezierCurve().drawAll(1.0f); }).empty());
}

TEST_F(BezierCurveDraw, ClippedToTheRangeWithExtensionLines)
{
    BezierCurve1D curve(std::vector<BezierCurve::Point>{curveKey(20, 40), curveKey(60, 50)});
    const std::vector<Segment> lines = segments([&] { curve.draw(30.0f, 90.0f, 1.0f); });
    // The key segment clipped at x 30, and the constant extension after the
    // last key; none before the first key, which lies outside the range.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FLOAT_EQ(lines[0].x0, 30.0f);
    EXPECT_FLOAT_EQ(lines[0].x1, 60.0f);
    EXPECT_FLOAT_EQ(lines[1].x0, 60.0f);
    EXPECT_FLOAT_EQ(lines[1].y0, 50.0f);
    EXPECT_FLOAT_EQ(lines[1].x1, 90.0f);
    EXPECT_FLOAT_EQ(lines[1].y1, 50.0f);

    const std::vector<Segment> wide = segments([&] { curve.draw(0.0f, 100.0f, 1.0f); });
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_FLOAT_EQ(wide[1].x0, 0.0f);
    EXPECT_FLOAT_EQ(wide[1].y0, 40.0f);

    curve.setStartExtrapolation(BezierCurve::NoExtrapolation);
    curve.setEndExtrapolation(BezierCurve::NoExtrapolation);
    EXPECT_EQ(segments([&] { curve.draw(0.0f, 100.0f, 1.0f); }).size(), 1u);
}
