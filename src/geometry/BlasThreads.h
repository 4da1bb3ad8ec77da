#pragma once

// Keeps the BLAS under LAPACK to one thread of its own. The decompositions
// run on the multi-threader's workers, and a threaded BLAS inside each of
// them would oversubscribe the processors many times over.
//
// OpenBLAS starts its thread pool when it is loaded, sized from
// OPENBLAS_NUM_THREADS; a count set afterwards leaves the pool's threads
// alive, spinning after every call that wakes them. So LAPACK is not linked:
// it is loaded on first use with that variable at 1 for the moment of
// loading (and restored afterwards, so that programs started later inherit
// the user's environment), and the BLAS's own setters, looked up through
// the loaded library, hold a BLAS that was loaded before us. Which BLAS the
// system's LAPACK resolves to is chosen by the installation (Debian's
// alternatives), not at link time.
//
// The handle of LAPACK's C interface, loaded once per process; null, logged
// once, when it cannot be loaded. Thread-safe.
void* openSingleThreadedLapack();
