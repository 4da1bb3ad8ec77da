#pragma once

class CameraSolveNode;
class SolveProgress;

// Whether the solve should stop: the progress (when there is one) was
// cancelled, or this is a background run and the node's abort flag is set.
// The solver polls it after each solved frame and keeps what it solved.
bool isSolveAborted(const CameraSolveNode* node, const SolveProgress* progress, bool background);
