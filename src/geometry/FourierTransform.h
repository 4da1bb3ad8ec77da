#pragma once

// In-place radix-2 fast Fourier transform of a multidimensional array of
// complex numbers (interleaved real and imaginary doubles), dimension 0
// varying fastest, every length a power of two. Gives
// sum_k x_k exp(sign 2 pi i j k / n) along every dimension, unscaled: a
// transform with sign +1 and one with -1 multiply the data by the element
// count. Arrays whose lengths are not positive powers of two (or whose
// element count overflows) are left unchanged.
void fourierTransform(double* data, const int* dims, int ndims, int sign);
