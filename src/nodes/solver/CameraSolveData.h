#pragma once

// The base of every work record handed to a solver objective. Records add
// only plain data (numbers and pointers to what the solving function keeps
// alive during the minimisation); solveLM is the only writer of robust_.
class CameraSolveData
{
public:
    virtual ~CameraSolveData() = default;

    // The objectives apply the pseudo-Huber residual to soft trackers.
    bool robust_ = false;
};
