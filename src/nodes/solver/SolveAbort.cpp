#include "nodes/solver/SolveAbort.h"

#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/SolveProgress.h"

bool isSolveAborted(const CameraSolveNode* node, const SolveProgress* progress, bool background)
{
    if (progress && progress->wasCancelled())
        return true;
    return background && node && node->isAbortRequested();
}
