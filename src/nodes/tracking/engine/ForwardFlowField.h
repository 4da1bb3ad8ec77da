#pragma once

// The forward optical flow of one frame pair as the pattern search reads it:
// vectors leading from the from frame to the to frame. The tracking engine
// sits below the optical-flow engine, so the flow frames implement this
// rather than the search knowing them.
class ForwardFlowField
{
public:
    virtual ~ForwardFlowField() = default;

    // The vector (u, v) at (x, y), bilinear between the four pixels around
    // it with pixel corners at integer positions; false where those pixels
    // are not all inside the field.
    virtual bool sampleForwardVector(float x, float y, float vector[2]) const = 0;
};
