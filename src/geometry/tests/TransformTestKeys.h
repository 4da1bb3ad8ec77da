#pragma once

// Key flags, a vector comparison and the naming of reference conversions
// for the transform tests.

#include "RotationConversionReference.h"
#include "geometry/types/Vector3.h"

#include <gtest/gtest.h>

#include <string>

namespace TransformTestKeys {

inline constexpr unsigned kKeyed = 2;
inline constexpr unsigned kTracked = 4;
inline constexpr unsigned kLocked = 8;

// "(from handedness, from up) to (to handedness, to up), angles y" for the
// trace of one reference conversion.
inline std::string describeConversion(const RotationConversionReference::Row& row)
{
    return "(" + std::to_string(row.fromHandedness) + ", " + std::to_string(row.fromUp) + ") to (" +
           std::to_string(row.toHandedness) + ", " + std::to_string(row.toUp) + "), angles " +
           std::to_string(row.angles[1]);
}

inline void expectVectorNear(const Vector3& a, const Vector3& b, double tolerance = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace TransformTestKeys
