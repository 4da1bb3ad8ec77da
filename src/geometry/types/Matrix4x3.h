#pragma once

// A 4x3 matrix of doubles, row-major: element (r, c) at index 3r + c (the
// pseudo-inverse of a Matrix3x4). Zero unless set.
struct Matrix4x3
{
    static constexpr int rows = 4;
    static constexpr int columns = 3;

    double m[12] = {};

    constexpr double& operator()(int r, int c) { return m[r * columns + c]; }
    constexpr double operator()(int r, int c) const { return m[r * columns + c]; }
    constexpr double& operator[](int i) { return m[i]; }
    constexpr double operator[](int i) const { return m[i]; }

    constexpr bool operator==(const Matrix4x3& o) const
    {
        for (int i = 0; i < 12; ++i)
            if (m[i] != o.m[i])
                return false;
        return true;
    }
    constexpr bool operator!=(const Matrix4x3& o) const { return !(*this == o); }
};
