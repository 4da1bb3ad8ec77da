#pragma once

// The process-wide GPU layer that the lens, effect and flow engines share:
// one off-screen compatibility-profile OpenGL context with its lock, made
// on first use on the GUI thread, and the program-wide GPU switch (the
// project's "gpu" setting). Engines draw through it and keep their CPU path
// for every case where it declines.

class GPURenderer;

// Whether GPU passes can run: the DISABLE_GPU environment variable unset,
// the GPU switch on, and an off-screen context with shaders and frame-buffer
// objects (tested once and cached). False on any thread but the GUI
// application's, since off-screen surfaces are made there.
bool hasGPUSupport();

// Waits for the shared GPU lock, remembers the thread's current context and
// makes the off-screen context current. False, with nothing held, where
// hasGPUSupport() is false. Every true is paired with releaseGPUContext.
bool acquireGPUContext(GPURenderer& renderer);
// Releases the off-screen context, makes the caller's own context current
// again and releases the lock. Does nothing for a renderer not acquired.
void releaseGPUContext(GPURenderer& renderer);

// The program-wide GPU switch; on until set. Any thread.
void setGPUEnabled(bool enabled);
bool isGPUEnabled();
