#include "gpu/GPUContext.h"

#include "gpu/GPURenderer.h"
#include "utils/ApplicationLog.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

std::atomic<bool> gpuEnabled{true};

struct SharedGPU
{
    std::mutex lock; // the shared GPU lock
    bool tried = false;
    bool usable = false;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;
    int maxTextureSize = 0;
};

// Released with the application (its destructor runs the post routines),
// while the platform can still take the context and surface down; the state
// itself lives on for passes that come later and then decline.
void releaseShared();

SharedGPU& shared()
{
    static SharedGPU* s = [] {
        auto* made = new SharedGPU;
        qAddPostRoutine(releaseShared);
        return made;
    }();
    return *s;
}

void releaseShared()
{
    SharedGPU& s = shared();
    std::lock_guard lock(s.lock);
    s.context.reset();
    s.surface.reset();
    s.usable = false;
    s.tried = true;
}

bool onGuiThread()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

// Makes the context and checks what every GPU pass needs. Called once, on
// the GUI thread, with the lock held.
bool setUp(SharedGPU& s)
{
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    QSurface* previousSurface = previous ? previous->surface() : nullptr;
    // Without a version a compatibility profile is granted; asking for 3.0 or
    // later would silently give a core profile.
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    s.context = std::make_unique<QOpenGLContext>();
    s.context->setFormat(format);
    bool ok = s.context->create();
    if (ok) {
        s.surface = std::make_unique<QOffscreenSurface>();
        s.surface->setFormat(s.context->format());
        s.surface->create();
        ok = s.surface->isValid() && s.context->makeCurrent(s.surface.get());
    }
    if (ok) {
        QOpenGLFunctions* f = s.context->functions();
        ok = f->hasOpenGLFeature(QOpenGLFunctions::Shaders) && f->hasOpenGLFeature(QOpenGLFunctions::Framebuffers);
        f->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &s.maxTextureSize);
        s.context->doneCurrent();
    }
    if (previous && previousSurface)
        previous->makeCurrent(previousSurface);
    if (!ok) {
        s.context.reset();
        s.surface.reset();
        ApplicationLog::log("GPU processing is off: no usable off-screen OpenGL context");
    }
    return ok;
}

} // namespace

bool hasGPUSupport()
{
    if (!gpuEnabled.load() || std::getenv("DISABLE_GPU") || !onGuiThread())
        return false;
    SharedGPU& s = shared();
    std::lock_guard lock(s.lock);
    if (!s.tried) {
        s.tried = true;
        s.usable = setUp(s);
    }
    return s.usable;
}

bool acquireGPUContext(GPURenderer& renderer)
{
    if (renderer.context_ || !hasGPUSupport())
        return false;
    SharedGPU& s = shared();
    s.lock.lock();
    if (!s.usable) {
        s.lock.unlock();
        return false;
    }
    renderer.previousContext_ = QOpenGLContext::currentContext();
    renderer.previousSurface_ = renderer.previousContext_ ? renderer.previousContext_->surface() : nullptr;
    if (!s.context->makeCurrent(s.surface.get())) {
        if (renderer.previousContext_ && renderer.previousSurface_)
            renderer.previousContext_->makeCurrent(renderer.previousSurface_);
        renderer.previousContext_ = nullptr;
        renderer.previousSurface_ = nullptr;
        s.lock.unlock();
        return false;
    }
    renderer.context_ = s.context.get();
    renderer.maxTextureSize_ = s.maxTextureSize;
    return true;
}

void releaseGPUContext(GPURenderer& renderer)
{
    if (!renderer.context_)
        return;
    renderer.context_->doneCurrent();
    if (renderer.previousContext_ && renderer.previousSurface_)
        renderer.previousContext_->makeCurrent(renderer.previousSurface_);
    renderer.context_ = nullptr;
    renderer.maxTextureSize_ = 0;
    renderer.previousContext_ = nullptr;
    renderer.previousSurface_ = nullptr;
    shared().lock.unlock();
}

void setGPUEnabled(bool enabled)
{
    gpuEnabled.store(enabled);
}

bool isGPUEnabled()
{
    return gpuEnabled.load();
}
