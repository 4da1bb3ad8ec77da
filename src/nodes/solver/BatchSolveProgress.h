#pragma once

#include "nodes/solver/SolveProgress.h"

// The progress of a solve in a batch run: percentages go to the log as
// "INFO: Completed N%" lines (through the batch progress ranges); it is
// never cancelled.
class BatchSolveProgress : public SolveProgress
{
public:
    void setProgress(int step, int total, bool quiet) override;
    bool wasCancelled() const override { return false; }
};
