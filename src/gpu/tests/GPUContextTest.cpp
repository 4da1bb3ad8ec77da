#include "gpu/GPUContext.h"
#include "gpu/GPURenderer.h"

#include "testsupport/ScopedEnv.h"
#include "testsupport/TestGuiApplication.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

class GPUContextTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display for OpenGL: the GPU layer is not tested";
        qputenv("QT_QPA_PLATFORM", "xcb");
        testGuiApplication();
        setGPUEnabled(true);
        if (!hasGPUSupport())
            GTEST_SKIP() << "no usable off-screen OpenGL context";
    }
};

TEST_F(GPUContextTest, AcquireMakesTheSharedContextCurrentAndReleaseRestoresTheCallers)
{
    // The caller's own context must be current again after a pass.
    QOpenGLContext own;
    ASSERT_TRUE(own.create());
    QOffscreenSurface surface;
    surface.setFormat(own.format());
    surface.create();
    ASSERT_TRUE(own.makeCurrent(&surface));

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        GPURenderer renderer;
        ASSERT_TRUE(acquireGPUContext(renderer));
        EXPECT_TRUE(renderer.acquired());
        EXPECT_EQ(QOpenGLContext::currentContext(), renderer.context());
        EXPECT_NE(renderer.context(), &own);
        EXPECT_GT(renderer.maxTextureSize(), 0);
        // A renderer holds the context once.
        EXPECT_FALSE(acquireGPUContext(renderer));
        releaseGPUContext(renderer);
        EXPECT_FALSE(renderer.acquired());
        EXPECT_EQ(QOpenGLContext::currentContext(), &own);
        // Releasing twice does not unlock a lock it no longer holds.
        releaseGPUContext(renderer);
    }
    own.doneCurrent();
}

TEST_F(GPUContextTest, ARendererDroppedWhileAcquiredReleasesTheLock)
{
    {
        GPURenderer forgotten;
        ASSERT_TRUE(acquireGPUContext(forgotten));
    }
    GPURenderer next;
    ASSERT_TRUE(acquireGPUContext(next));
    releaseGPUContext(next);
}

TEST_F(GPUContextTest, DeclinesWhenSwitchedOffDisabledOrOffTheGuiThread)
{
    setGPUEnabled(false);
    EXPECT_FALSE(isGPUEnabled());
    EXPECT_FALSE(hasGPUSupport());
    GPURenderer off;
    EXPECT_FALSE(acquireGPUContext(off));
    setGPUEnabled(true);

    {
        ScopedEnv disabled("DISABLE_GPU", "1");
        GPURenderer renderer;
        EXPECT_FALSE(hasGPUSupport());
        EXPECT_FALSE(acquireGPUContext(renderer));
    }

    bool workerSupport = true, workerAcquired = true;
    std::thread worker([&] {
        GPURenderer renderer;
        workerSupport = hasGPUSupport();
        workerAcquired = acquireGPUContext(renderer);
    });
    worker.join();
    EXPECT_FALSE(workerSupport);
    EXPECT_FALSE(workerAcquired);

    EXPECT_TRUE(hasGPUSupport());
}
