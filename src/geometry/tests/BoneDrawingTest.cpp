#include "geometry/BoneDrawing.h"
#include "geometry/types/LinearStep.h"

#include "GLFeedbackTest.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Bone drawings in a 2 x 2 pixel window with identity matrices.
class GLFixture : public GLFeedbackTest
{
protected:
    void SetUp() override
    {
        GLFeedbackTest::SetUp();
        if (ready())
            useViewport(2, false);
    }
};

TEST_F(GLFixture, JointRingIsSeventyTwoNarrowingQuads)
{
    const double width = 0.5 * std::sin(5.0 * 3.141592653589793 / 180);
    // Outlines: one closed loop of four edges per quadrilateral, in order
    // (-w1, a), (-w2, b), (w2, b), (w1, a). Window x = object x + 1 for a
    // 2-pixel viewport, y likewise, and z maps [-1, 1] to [0, 1].
    const std::vector<GLfloat> lines = feedback(GL_3D, [] { drawJointRing(0.5, false); });
    ASSERT_EQ(lines.size(), size_t(72 * 4 * 7));
    for (int quad = 0; quad < 72; ++quad) {
        const int step = quad % 18;
        const double a = quad * 5 * 3.141592653589793 / 180;
        const double b = (quad + 1) * 5 * 3.141592653589793 / 180;
        const double w1 = step == 0 ? 0 : width, w2 = step == 17 ? 0 : width;
        const double expected[4][3] = {{-w1, std::sin(a), std::cos(a)},
                                       {-w2, std::sin(b), std::cos(b)},
                                       {w2, std::sin(b), std::cos(b)},
                                       {w1, std::sin(a), std::cos(a)}};
        for (int edge = 0; edge < 4; ++edge) {
            const GLfloat* e = &lines[size_t((quad * 4 + edge) * 7)];
            // Drivers may or may not mark the start of each loop.
            if (edge == 0)
                EXPECT_TRUE(e[0] == GLfloat(GL_LINE_RESET_TOKEN) || e[0] == GLfloat(GL_LINE_TOKEN));
            else
                EXPECT_EQ(e[0], GLfloat(GL_LINE_TOKEN));
            EXPECT_NEAR(e[1] - 1, expected[edge][0], 1e-5) << quad << " " << edge;
            EXPECT_NEAR(e[2] - 1, 0.5 * expected[edge][1], 1e-5) << quad << " " << edge;
            EXPECT_NEAR(2 * e[3] - 1, 0.5 * expected[edge][2], 1e-5) << quad << " " << edge;
            const GLfloat* next = e + 4;
            const int n = (edge + 1) % 4;
            EXPECT_NEAR(next[0] - 1, expected[n][0], 1e-5) << quad << " " << edge;
        }
    }

    // Filled: the same corners as polygons (which the driver may hand back
    // as triangles), every vertex on the ring within the band.
    const std::vector<GLfloat> filled = feedback(GL_3D, [] { drawJointRing(0.5, true); });
    size_t at = 0;
    int vertices = 0;
    while (at < filled.size()) {
        ASSERT_EQ(filled[at], GLfloat(GL_POLYGON_TOKEN));
        const int count = int(filled[at + 1]);
        for (int i = 0; i < count; ++i) {
            const GLfloat* v = &filled[at + 2 + size_t(3 * i)];
            const double y = v[1] - 1, z = 2 * v[2] - 1;
            EXPECT_NEAR(std::sqrt(y * y + z * z), 0.5, 1e-5);
            EXPECT_LE(std::fabs(v[0] - 1), width + 1e-6);
        }
        vertices += count;
        at += 2 + size_t(3 * count);
    }
    EXPECT_GE(vertices, 72 * 4);
}

TEST_F(GLFixture, AxisColours)
{
    struct Case
    {
        int axis;
        float r, g, b;
    };
    const Case cases[] = {{0, 1, 0, 0}, {1, 0, 1, 0}, {2, 0, 0, 1}, {3, 1, 1, 1}, {-1, 1, 1, 1}};
    for (const Case& c : cases) {
        setAxisColour(c.axis, 51);
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_FLOAT_EQ(colour[0], c.r);
        EXPECT_FLOAT_EQ(colour[1], c.g);
        EXPECT_FLOAT_EQ(colour[2], c.b);
        EXPECT_FLOAT_EQ(colour[3], 0.2f);
    }
}

TEST(LinearStepTest, EndsAndMiddle)
{
    EXPECT_EQ(linearStep(2.0f, 2.0f, 6.0f), 0.0f);
    EXPECT_EQ(linearStep(6.0f, 2.0f, 6.0f), 1.0f);
    EXPECT_EQ(linearStep(3.0f, 2.0f, 6.0f), 0.25f);
}

} // namespace
