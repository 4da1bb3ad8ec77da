#pragma once

#include "geometry/MinimiseLM.h"

#include <vector>

// minimiseLM for problems whose variables split into shared ones and small
// blocks: the first sharedCount variables may touch every residual, then
// come consecutive blocks of blockSizes[b] variables, and residual i
// depends on the variables of block rowBlock[i] only (-1: of no block).
// Bundle adjustment has that shape (frames and globals shared, one block
// per point).
//
// It runs MINPACK's lmdif step for step (the same forward-difference
// entries, column scaling, trust region, Levenberg-Marquardt parameter
// search, stopping rules, tolerances and evaluation budget counted as
// lmdif counts it), but builds the Jacobian by grouped differences (one
// evaluation per shared variable, one per block position for all blocks at
// once) and solves the damped normal equations by a Schur complement on the
// blocks instead of a dense QR. The answer is lmdif's to rounding; where the
// Jacobian is rank deficient at zero damping the Gauss-Newton step is not
// tried (lmdif would take its least-squares one).
//
// The objective must honour the layout: a residual that changes with a
// variable of another block makes the Jacobian wrong, not the call unsafe.
// Memory: the Jacobian is held as m x (sharedCount + largest block)
// doubles, so the shared part should stay small (a few frames' poses and
// the globals), and the factorisation costs sharedCount^3 / 3 per trial.
class SparseLM
{
public:
    // False from minimise when the layout does not add up to (m, n).
    SparseLM(int sharedCount, std::vector<int> blockSizes, std::vector<int> rowBlock);

    // As minimiseLM (ftol 1e-6, xtol 1e-6, gtol 0, 200 (n + 1) evaluations
    // as lmdif counts them, factor 100): x holds the start and receives the
    // last accepted point; false without evaluating when m < n or the
    // layout does not fit; true for every other ending.
    bool minimise(MinimiseLMFunction function, void* data, int m, int n, double* x, double epsfcn);

    // Of the last minimise: objective calls actually made, accepted steps,
    // and lmdif's info code (1 to 8, or the negative flag of a stop).
    int evaluations() const { return evaluations_; }
    int iterations() const { return iterations_; }
    int info() const { return info_; }

private:
    struct Work;

    int sharedCount_;
    std::vector<int> blockSizes_;
    std::vector<int> rowBlock_;
    int evaluations_ = 0;
    int iterations_ = 0;
    int info_ = 0;
};
