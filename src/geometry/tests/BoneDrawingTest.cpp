#include "geometry/BoneDrawing.h"
#include "geometry/LinearStep.h"

#include "testsupport/TestApplication.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// A current compatibility-profile context on the X server the test runs
// under; none without a display.
class GLFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display for OpenGL";
        qputenv("QT_QPA_PLATFORM", "xcb");
        testApplication();
        QSurfaceFormat format;
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(format);
        ASSERT_TRUE(context_->create());
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(context_->format());
        surface_->create();
        ASSERT_TRUE(context_->makeCurrent(surface_.get()));
        glViewport(0, 0, 2, 2);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override
    {
        if (context_)
            context_->doneCurrent();
    }

    // The primitives drawn by f, through the feedback buffer (positions in
    // window coordinates, colours as RGBA floats).
    std::vector<GLfloat> feedback(GLenum type, void (*f)())
    {
        std::vector<GLfloat> buffer(200000);
        glFeedbackBuffer(GLsizei(buffer.size()), type, buffer.data());
        glRenderMode(GL_FEEDBACK);
        f();
        const GLint n = glRenderMode(GL_RENDER);
        EXPECT_GE(n, 0);
        buffer.resize(size_t(n < 0 ? 0 : n));
        return buffer;
    }

    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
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
