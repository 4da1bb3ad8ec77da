#include "nodes/solver/BatchSolveProgress.h"

#include "tree/BatchProgressRange.h"

void BatchSolveProgress::setProgress(int step, int total, bool)
{
    if (total <= 0)
        return;
    reportBatchProgress(100.0f * float(step) / float(total));
}
