#include "gpu/GPURenderer.h"

#include "gpu/GPUContext.h"

GPURenderer::~GPURenderer()
{
    if (context_)
        releaseGPUContext(*this);
}
