#pragma once

class LensModelParams;

// The GPU path of lens rendering: one quad over the destination in an
// off-screen compatibility-profile OpenGL context, whose fragment program
// maps each pixel centre exactly as the CPU rows do (closed form or Newton
// inversion) and reads the prefiltered source through the linear texture
// filter at the position less the interpolation shift.
//
// It declines (false), leaving the CPU path to run, when GPU processing is
// switched off (setEnabled, or the DISABLE_GPU environment variable), when
// there is no GUI application or the caller is not its thread (off-screen
// surfaces are made there), when the context lacks shaders, frame-buffer
// objects, float or rectangle textures, for images larger than the largest
// texture, for alpha-only pixel types and when the program does not compile.
//
// Threads: renders run in the shared off-screen context of the GPU layer,
// serialised by its lock; the caller's current context is made current
// again afterwards.
class LensGPURenderer
{
public:
    LensGPURenderer() = delete;

    // Renders the destination of the job from its (prefiltered) source.
    static bool render(const LensModelParams& job);

    // The program-wide GPU switch of the GPU layer (the project's "gpu"
    // setting; on until set). Any thread.
    static void setEnabled(bool enabled);
    static bool isEnabled();
};
