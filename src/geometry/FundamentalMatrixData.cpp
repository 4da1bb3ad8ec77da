#include "geometry/FundamentalMatrixData.h"

#include "geometry/FundamentalMatrix.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>

namespace {

// A trial F during the fit can make a line lose its direction; the penalty
// stays finite so that the forward differences never turn into NaNs.
constexpr double kResidualCap = 1e12;

double cappedDistance(const Vector3& line, double u, double v, double weight)
{
    const double d = (line.x * u + line.y * v + line.z) / std::sqrt(line.x * line.x + line.y * line.y) * weight;
    return std::isfinite(d) ? std::clamp(d, -kResidualCap, kResidualCap) : kResidualCap;
}

} // namespace

int FundamentalMatrixObjective(void* data, int* m, int* /*n*/, const double* x, double* residuals, int* flag)
{
    const FundamentalMatrixData& d = *static_cast<const FundamentalMatrixData*>(data);
    const Matrix3 f = FundamentalMatrix::composeF(x, d.rowShift, d.colShift, d.kind);
    int index = 0;
    for (int i = 0; i < d.n; ++i) {
        if (d.mask && !d.mask[i])
            continue;
        // A record that does not match the residual count must not write
        // past the minimiser's array; it is counted, and reported below.
        if (index + 2 <= *m) {
            const Vector3& a = d.from[i];
            const Vector3& b = d.to[i];
            const Vector3 lineTo(f(0, 0) * a.x + f(0, 1) * a.y + f(0, 2), f(1, 0) * a.x + f(1, 1) * a.y + f(1, 2),
                                 f(2, 0) * a.x + f(2, 1) * a.y + f(2, 2));
            const Vector3 lineFrom(f(0, 0) * b.x + f(1, 0) * b.y + f(2, 0), f(0, 1) * b.x + f(1, 1) * b.y + f(2, 1),
                                   f(0, 2) * b.x + f(1, 2) * b.y + f(2, 2));
            residuals[index] = cappedDistance(lineTo, b.x, b.y, b.z);
            residuals[index + 1] = cappedDistance(lineFrom, a.x, a.y, a.z);
        }
        index += 2;
    }
    KV_ASSERT(index == *m);
    if (index < *m)
        std::fill(residuals + index, residuals + *m, 0.0);
    *flag = 0;
    return 0;
}
