#pragma once

#include <array>

// Four corner points in the order that the unit square's corners (0,0),
// (1,0), (1,1), (0,1) map to, in window coordinates of their raster.
struct Quad
{
    struct Corner
    {
        double x = 0.0;
        double y = 0.0;
    };

    Corner corner[4];

    Quad() = default;
    Quad(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3)
        : corner{{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}}
    {
    }
};

// A 3 x 3 matrix of doubles, row-major m00 m01 m02 m10 ... m22, acting on
// column vectors (x, y, 1).
using QuadMatrix = std::array<double, 9>;

// The projective map taking the unit square's corners to q's corners 0..3.
// Parallelograms give the affine matrix; otherwise a degenerate quadrilateral
// (|del| <= 1e-6) is reported as a failed assertion and the matrix returned
// as computed.
QuadMatrix MatrixUnitSquareToQuad(const Quad& q);

// The map taking quadrilateral from onto quadrilateral to, by way of the
// unit square: MatrixUnitSquareToQuad(to) times the adjugate of
// MatrixUnitSquareToQuad(from), normalised so that m22 = 1.
QuadMatrix quadToQuadMatrix(const Quad& from, const Quad& to);
