#pragma once

#include "geometry/types/IntRectangle.h"
#include "geometry/types/Point2.h"

class LensModel;

// The closed form of one lens model at one frame and focal length, in the
// pixel frame of one distorted-image rectangle, with every coefficient
// evaluated once. Mapping a whole image through a LensModel evaluates its
// curves for every point; this holds them so that per-pixel work is plain
// arithmetic, and it is a value that any number of threads may read.
//
// M (evaluate) maps distorted to undistorted positions for the polynomial
// models and the Cooke primes, and undistorted to distorted positions for
// the Cooke zoom; undistort and distort pick the closed form or its Newton
// inverse accordingly. A negative model maps every point to itself.
class LensMapping
{
public:
    enum Kind { IDENTITY = 0, POLYNOMIAL = 1, COOKE = 2 };

    // Identity.
    LensMapping() = default;
    LensMapping(const LensModel& lens, double frame, double focal, const IntRectangle& distortedRect);

    Point2 evaluate(const Point2& p) const;
    // X with M(X) = target by the per-axis Newton steps of the lens model,
    // from start; at most ten steps, ending once a step is shorter than
    // sqrt(stopSquared).
    Point2 invert(const Point2& target, const Point2& start, double stopSquared = 1e-4) const;
    Point2 undistort(const Point2& p, const Point2& start) const;
    Point2 distort(const Point2& p, const Point2& start) const;

    Kind kind() const { return kind_; }
    // Whether M is the distorting direction (the Cooke zoom).
    bool closedFormDistorts() const { return closedFormDistorts_; }

    // The evaluated coefficients (also what the GPU programs are given).
    double cx_ = 0.0, cy_ = 0.0;      // distortion centre in pixels
    double scale_ = 1.0;              // normalisation scale s
    double invSqueeze_ = 1.0;
    double low_ = 0.0, high_ = 0.0;   // polynomial: k = r2 (r2 high + low)
    double cookeA_ = 0.0;             // Cooke: P% = A rho2 + B rho4
    double cookeB_ = 0.0;
    double invRc2_ = 0.0;             // 1 / rc2; 0 when the centre sits on the origin

private:
    Kind kind_ = IDENTITY;
    bool closedFormDistorts_ = false;
};
