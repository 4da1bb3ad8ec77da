#include "nodes/solver/SolveProgress.h"

void updateSolveProgress(SolveProgress* progress, int step, bool quiet)
{
    if (progress)
        progress->setProgress(step, 100, quiet);
}
