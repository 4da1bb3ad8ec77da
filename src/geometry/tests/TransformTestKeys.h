#pragma once

// Key flags and a vector comparison for the transform tests.

#include "geometry/types/Vector3.h"

#include <gtest/gtest.h>

namespace TransformTestKeys {

inline constexpr unsigned kKeyed = 2;
inline constexpr unsigned kTracked = 4;
inline constexpr unsigned kLocked = 8;

inline void expectVectorNear(const Vector3& a, const Vector3& b, double tolerance = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace TransformTestKeys
