#pragma once

class FlowFrame;
struct Extents;

// The state the CPU flow keeps between frames of one size (pyramids, work
// buffers). The CPU flow itself is not built yet.
class CPUHandler
{
public:
    virtual ~CPUHandler();
};

// The CPU handler for flow frames of that size and window, owned by the
// caller; null while the engine has no CPU flow, and callers then go
// without flow.
CPUHandler* createCPUHandler(FlowFrame* frame, int width, int height, const Extents& extents, int flags);
