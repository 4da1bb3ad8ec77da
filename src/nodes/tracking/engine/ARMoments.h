#pragma once

#include "nodes/tracking/engine/ARPoint.h"

#include <array>
#include <cstddef>

// The twelve weighted sums of matched points from which a local affine
// motion is fitted: w, w x, w y, w x x, w x y, w y y, then w dx, w dx x,
// w dx y and w dy, w dy x, w dy y, with dx, dy the motion of a point. The
// weighted least-squares fit of dx = a0 + a1 x + a2 y solves
// [[m0 m1 m2] [m1 m3 m4] [m2 m4 m5]] a = (m6 m7 m8), and likewise for dy
// with (m9 m10 m11).
struct ARMoments
{
    std::array<double, 12> m{};

    static ARMoments of(const ARPoint& p)
    {
        const double w = p.weight, x = p.x, y = p.y;
        const double dx = double(p.matchedX) - x, dy = double(p.matchedY) - y;
        ARMoments r;
        r.m = {w, w * x, w * y, w * x * x, w * x * y, w * y * y, w * dx, w * dx * x, w * dx * y, w * dy, w * dy * x,
               w * dy * y};
        return r;
    }

    double operator[](int i) const { return m[std::size_t(i)]; }

    ARMoments& operator+=(const ARMoments& other)
    {
        for (std::size_t i = 0; i < m.size(); ++i)
            m[i] += other.m[i];
        return *this;
    }
    ARMoments operator+(const ARMoments& other) const
    {
        ARMoments r = *this;
        r += other;
        return r;
    }
    ARMoments operator*(double factor) const
    {
        ARMoments r = *this;
        for (double& v : r.m)
            v *= factor;
        return r;
    }
};
