#pragma once

// Keeps the BLAS under LAPACK to one thread of its own. The decompositions
// run on the multi-threader's workers, and a threaded BLAS inside each of
// them would oversubscribe the processors many times over. Done once per
// process; harmless when the BLAS in use has no thread control.
void useSingleThreadedBlas();
