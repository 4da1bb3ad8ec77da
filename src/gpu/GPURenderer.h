#pragma once

class QOpenGLContext;
class QSurface;

// The drawing object of one GPU pass: made empty before the pass, handed to
// acquireGPUContext and releaseGPUContext, and dropped after. While it holds
// the context it carries what the pass draws with, and what was current on
// the thread before, so that the caller's own context comes back afterwards.
class GPURenderer
{
public:
    GPURenderer() = default;
    GPURenderer(const GPURenderer&) = delete;
    GPURenderer& operator=(const GPURenderer&) = delete;
    // Releases the context when the pass forgot to.
    ~GPURenderer();

    // The shared off-screen context while acquired, else null.
    QOpenGLContext* context() const { return context_; }
    // The largest texture side the context takes; 0 while not acquired.
    int maxTextureSize() const { return maxTextureSize_; }
    bool acquired() const { return context_ != nullptr; }

private:
    friend bool acquireGPUContext(GPURenderer& renderer);
    friend void releaseGPUContext(GPURenderer& renderer);

    QOpenGLContext* context_ = nullptr;
    int maxTextureSize_ = 0;
    QOpenGLContext* previousContext_ = nullptr;
    QSurface* previousSurface_ = nullptr;
};
