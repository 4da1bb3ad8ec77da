#pragma once

#include "nodes/solver/CameraSolveNode.h"

#include <string>

// The camera-solve node of a synthetic stereo scene: two inputs, the stereo
// behaviour switched on, the rig linked.
class SyntheticStereoNode : public CameraSolveNode
{
public:
    explicit SyntheticStereoNode(const std::string& name) : CameraSolveNode(name)
    {
        setNumPorts(2, 2);
        setStereoSolve(1);
    }
    bool isStereoNode() const override { return true; }
};
