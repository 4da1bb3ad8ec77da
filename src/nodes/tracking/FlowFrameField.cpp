#include "nodes/tracking/FlowFrameField.h"

#include "flow/FlowFrame.h"

bool FlowFrameField::sampleForwardVector(float x, float y, float vector[2]) const
{
    Point2 v;
    if (!frame_.sampleForwardVector(x, y, v))
        return false;
    vector[0] = float(v.x);
    vector[1] = float(v.y);
    return true;
}
