#pragma once

// A 4x4 matrix of doubles, row-major: element (r, c) at index 4r + c. It
// acts on column vectors on its right. Zero unless set.
struct Matrix4
{
    static constexpr int rows = 4;
    static constexpr int columns = 4;

    double m[16] = {};

    constexpr double& operator()(int r, int c) { return m[r * columns + c]; }
    constexpr double operator()(int r, int c) const { return m[r * columns + c]; }
    constexpr double& operator[](int i) { return m[i]; }
    constexpr double operator[](int i) const { return m[i]; }

    constexpr bool operator==(const Matrix4& o) const
    {
        for (int i = 0; i < 16; ++i)
            if (m[i] != o.m[i])
                return false;
        return true;
    }
    constexpr bool operator!=(const Matrix4& o) const { return !(*this == o); }
};
