#pragma once

// Base of every work record handed to a solver objective.
class CameraSolveData
{
public:
    virtual ~CameraSolveData() = default;
    bool robust_ = false;
};
