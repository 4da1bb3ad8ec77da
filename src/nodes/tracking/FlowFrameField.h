#pragma once

#include "nodes/tracking/engine/ForwardFlowField.h"

class FlowFrame;

// Lets the pattern search read the forward vectors of a flow frame. The
// frame is not owned and must outlive the view.
class FlowFrameField : public ForwardFlowField
{
public:
    explicit FlowFrameField(const FlowFrame& frame)
        : frame_(frame)
    {
    }

    bool sampleForwardVector(float x, float y, float vector[2]) const override;

private:
    const FlowFrame& frame_;
};
