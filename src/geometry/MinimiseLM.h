#pragma once

// The objective of a least-squares fit: fills the m residuals for the n
// parameters x. m and n point at the counts (not to be changed); flag is 1
// for an ordinary evaluation and 2 while the Jacobian is built by forward
// differences; set it negative to stop the minimisation. The return value
// is ignored. Residuals must be finite: they go to the minimiser unchanged.
using MinimiseLMFunction = int (*)(void* data, int* m, int* n, const double* x, double* residuals, int* flag);

// Levenberg-Marquardt over MINPACK's lmdif (ftol 1e-6, xtol 1e-6, gtol 0,
// at most 200 (n + 1) evaluations, internal scaling, step factor 100). x
// holds the start point and receives the last accepted point; epsfcn is the
// relative step of the forward differences. False, without evaluating
// anything, when m < n or the problem is too large for one dense Jacobian;
// false when lmdif rejects its input. Any other ending, including a stop
// requested through the flag, is true. The objective runs on the calling
// thread, one call at a time.
bool minimiseLM(MinimiseLMFunction function, void* data, int m, int n, double* x, double epsfcn);
