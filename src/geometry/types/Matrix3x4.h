#pragma once

// A 3x4 matrix of doubles, row-major: element (r, c) at index 4r + c. The
// left 3x3 block is the linear part L and the fourth column the translation
// t, so a point p maps to L p + t. Zero unless set.
struct Matrix3x4
{
    static constexpr int rows = 3;
    static constexpr int columns = 4;

    double m[12] = {};

    constexpr double& operator()(int r, int c) { return m[r * columns + c]; }
    constexpr double operator()(int r, int c) const { return m[r * columns + c]; }
    constexpr double& operator[](int i) { return m[i]; }
    constexpr double operator[](int i) const { return m[i]; }

    constexpr bool operator==(const Matrix3x4& o) const
    {
        for (int i = 0; i < 12; ++i)
            if (m[i] != o.m[i])
                return false;
        return true;
    }
    constexpr bool operator!=(const Matrix3x4& o) const { return !(*this == o); }
};
