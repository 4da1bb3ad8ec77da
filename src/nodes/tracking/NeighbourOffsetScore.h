#pragma once

#include "geometry/types/Point2.h"

// How well a track's measured motion agrees with the motion its neighbours
// predict, in 0..1. centre is where the track was, predicted and measured
// where the neighbours put it and where it was found. Within
// distanceTolerance of the prediction the score is 1; otherwise it falls off
// smoothly with the angle between the two motions (angleTolerance in
// radians, full score below 0.9 of it, none above 1.1 of it) and with the
// difference of their lengths (a Gaussian of weight lengthWeight). A track
// that barely moved, or whose prediction barely moves, scores 0; any other
// score is at least 0.0001.
double neighbourOffsetScore(const Point2& centre, const Point2& predicted, const Point2& measured,
                            double angleTolerance, double lengthWeight, double distanceTolerance);
