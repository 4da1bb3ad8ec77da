#pragma once

// A fixture with a current compatibility-profile context on the X server
// the test runs under (the test is skipped without a display), and the
// primitives a drawing call sends through the feedback buffer.

#include "testsupport/TestGuiApplication.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

class GLFeedbackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display for OpenGL";
        qputenv("QT_QPA_PLATFORM", "xcb");
        testGuiApplication();
        QSurfaceFormat format;
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(format);
        ASSERT_TRUE(context_->create());
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(context_->format());
        surface_->create();
        ASSERT_TRUE(context_->makeCurrent(surface_.get()));
    }
    void TearDown() override
    {
        if (context_)
            context_->doneCurrent();
    }

    // False where SetUp skipped the test or failed to make the context.
    bool ready() const { return context_ && !IsSkipped() && !HasFatalFailure(); }

    // A square viewport of side pixels with identity model-view; the
    // projection is the identity, or with ortho maps 0..side one to one onto
    // the window.
    static void useViewport(int side, bool ortho)
    {
        glViewport(0, 0, side, side);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        if (ortho)
            glOrtho(0, side, 0, side, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // The feedback values of what draw sends, of the given feedback type
    // (positions in window coordinates, after clipping).
    static std::vector<GLfloat> feedback(GLenum type, const std::function<void()>& draw)
    {
        std::vector<GLfloat> buffer(200000);
        glFeedbackBuffer(GLsizei(buffer.size()), type, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        const GLint n = glRenderMode(GL_RENDER);
        EXPECT_GE(n, 0);
        buffer.resize(size_t(n < 0 ? 0 : n));
        return buffer;
    }

    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
};
