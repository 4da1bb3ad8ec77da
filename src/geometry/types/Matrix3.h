#pragma once

// A 3x3 matrix of doubles, row-major: element (r, c) at index 3r + c. It
// acts on column vectors on its right. Zero unless set.
struct Matrix3
{
    static constexpr int rows = 3;
    static constexpr int columns = 3;

    double m[9] = {};

    constexpr double& operator()(int r, int c) { return m[r * columns + c]; }
    constexpr double operator()(int r, int c) const { return m[r * columns + c]; }
    constexpr double& operator[](int i) { return m[i]; }
    constexpr double operator[](int i) const { return m[i]; }

    constexpr bool operator==(const Matrix3& o) const
    {
        for (int i = 0; i < 9; ++i)
            if (m[i] != o.m[i])
                return false;
        return true;
    }
    constexpr bool operator!=(const Matrix3& o) const { return !(*this == o); }
};
