#pragma once

// Singular value decomposition of a 6x6 matrix held 1-based in 7x7 storage:
// element (i, j), 1 <= i, j <= 6, at index 7i + j; row and column 0 and
// w[0] are not touched. On return a holds U, w the singular values (not
// negative, not sorted) and v the matrix V, with A = U diag(w) V^T. A value
// that does not converge in 30 sweeps is reported on stderr and left as it
// is; the result is always true.
bool svd6(double a[49], double w[7], double v[49]);
