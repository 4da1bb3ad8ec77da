#pragma once

// Immediate-mode drawing helpers of mesh bones; the caller has a current
// compatibility-profile OpenGL context.

// The colour of an axis: 0 red, 1 green, 2 blue, anything else white, with
// the given alpha (0..255).
void setAxisColour(int axis, int alpha);
// A ring of the given radius around the x axis in the y-z plane: 72
// quadrilaterals of 5 degrees, each quarter a band 2 r sin 5 degrees wide
// along x that narrows to a point at both ends. Filled polygons, or closed
// line loops when filled is false, with normals pointing away from the axis.
void drawJointRing(double radius, bool filled);
