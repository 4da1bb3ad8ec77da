#include "geometry/FourierTransform.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

void fourierTransform(double* data, const int* dims, int ndims, int sign)
{
    if (!data || !dims || ndims <= 0)
        return;
    // The bit reversal indexes past the array for other lengths.
    size_t total = 1;
    for (int d = 0; d < ndims; ++d) {
        const int n = dims[d];
        if (n <= 0 || (n & (n - 1)) != 0 || total > SIZE_MAX / 2 / size_t(n))
            return;
        total *= size_t(n);
    }
    // Indices below are 1-based into the interleaved doubles, as in the
    // classic formulation; x(i) is data[i - 1].
    auto x = [data](size_t i) -> double& { return data[i - 1]; };
    size_t nprev = 1;
    for (int d = 0; d < ndims; ++d) {
        const size_t n = size_t(dims[d]);
        const size_t nrem = total / (n * nprev);
        const size_t ip1 = nprev << 1;
        const size_t ip2 = ip1 * n;
        const size_t ip3 = ip2 * nrem;
        size_t i2rev = 1;
        for (size_t i2 = 1; i2 <= ip2; i2 += ip1) {
            if (i2 < i2rev) {
                for (size_t i1 = i2; i1 <= i2 + ip1 - 2; i1 += 2) {
                    for (size_t i3 = i1; i3 <= ip3; i3 += ip2) {
                        const size_t i3rev = i2rev + i3 - i2;
                        std::swap(x(i3), x(i3rev));
                        std::swap(x(i3 + 1), x(i3rev + 1));
                    }
                }
            }
            size_t ibit = ip2 >> 1;
            while (ibit >= ip1 && i2rev > ibit) {
                i2rev -= ibit;
                ibit >>= 1;
            }
            i2rev += ibit;
        }
        size_t ifp1 = ip1;
        while (ifp1 < ip2) {
            const size_t ifp2 = ifp1 << 1;
            const double theta = sign * 2.0 * 3.141592653589793 / double(ifp2 / ip1);
            const double wtemp0 = std::sin(0.5 * theta);
            const double wpr = -2.0 * wtemp0 * wtemp0;
            const double wpi = std::sin(theta);
            double wr = 1.0;
            double wi = 0.0;
            for (size_t i3 = 1; i3 <= ifp1; i3 += ip1) {
                for (size_t i1 = i3; i1 <= i3 + ip1 - 2; i1 += 2) {
                    for (size_t i2 = i1; i2 <= ip3; i2 += ifp2) {
                        const size_t k1 = i2;
                        const size_t k2 = k1 + ifp1;
                        const double tempr = wr * x(k2) - wi * x(k2 + 1);
                        const double tempi = wr * x(k2 + 1) + wi * x(k2);
                        x(k2) = x(k1) - tempr;
                        x(k2 + 1) = x(k1 + 1) - tempi;
                        x(k1) += tempr;
                        x(k1 + 1) += tempi;
                    }
                }
                const double wtemp = wr;
                wr = wtemp * wpr - wi * wpi + wr;
                wi = wi * wpr + wtemp * wpi + wi;
            }
            ifp1 = ifp2;
        }
        nprev *= n;
    }
}
