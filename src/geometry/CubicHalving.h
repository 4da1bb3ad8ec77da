#pragma once

#include <cmath>

// The parameter in [0, 1] at which a cubic Bezier with increasing control
// values q0..q3 comes within tolerance of target, found by splitting the
// curve in halves at its midpoint (de Casteljau) and keeping the half that
// holds the target. After 80 halvings doubles have no resolution left, and
// the search stops there whatever the tolerance.
inline double halveCubicTo(double q0, double q1, double q2, double q3, double target, double tolerance)
{
    constexpr int maxHalvings = 80;
    double lo = 0.0, hi = 1.0;
    double estimate = (q0 + 3.0 * q1 + 3.0 * q2 + q3) / 8.0;
    for (int n = 0; n < maxHalvings && std::fabs(estimate - target) > tolerance; ++n) {
        const double mid = 0.5 * (lo + hi);
        if (target < estimate) {
            const double n1 = (q0 + q1) / 2.0;
            const double n2 = (q0 + 2.0 * q1 + q2) / 4.0;
            q1 = n1;
            q2 = n2;
            q3 = estimate;
            hi = mid;
        } else {
            const double n1 = (q1 + 2.0 * q2 + q3) / 4.0;
            const double n2 = (q2 + q3) / 2.0;
            q0 = estimate;
            q1 = n1;
            q2 = n2;
            lo = mid;
        }
        estimate = (q0 + 3.0 * q1 + 3.0 * q2 + q3) / 8.0;
    }
    return 0.5 * (lo + hi);
}
