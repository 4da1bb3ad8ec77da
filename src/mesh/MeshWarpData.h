#pragma once

#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "utils/UniqueId.h"

#include <vector>

class Camera;
class MeshObject;

// The work record of a mesh warp: what the objective needs to score one set
// of parameters.
class MeshWarpData
{
public:
    std::vector<const Camera*> cameras;
    std::vector<const MeshObject*> objects;
    const MeshObject* mesh = nullptr;
    int frame = 0;
    // Residual count.
    int m = 0;
    int flags = 0;
    // The reference camera's x and y axes at the frame.
    Vector3 xAxis{1.0, 0.0, 0.0};
    Vector3 yAxis{0.0, 1.0, 0.0};

    // The involved vertices, in vertex order.
    std::vector<int> vertices;
    std::vector<int> pinMatches;
    std::vector<int> targetKinds;
    std::vector<unsigned char> locked;
    std::vector<Vector3> targetPositions;
    // R (p - c), the position in the local frame.
    std::vector<Vector3> localPositions;

    Vector3 origin;
    Quaternion orientation;
    double baseScale[3] = {1.0, 1.0, 1.0};
    // Weights of image residuals (one over half the image diagonal) and of
    // 3-D residuals (ten over the bounding-box diagonal).
    double w2 = 1.0;
    double w3 = 1.0;

    // The first object of the list with the id, or null.
    const MeshObject* findObject(const UniqueId& id) const;
};

// Root mean square of the warp residuals at the parameters.
double meshWarpRMS(const MeshWarpData& data, int n, const double* parameters);
// One derivative-free subspace-searching simplex run from x (updated to the
// best point found) with the relative tolerance, evaluation cap and
// per-parameter initial steps; the minimum, or the start value when the run
// could not start.
double runSubplex(const MeshWarpData& data, int n, double* x, double tolerance, int maxEvaluations,
                  const double* steps);
// Three simplex runs in a row from the parameters (updated), steps of 1;
// the final RMS.
double minimiseWarp(const MeshWarpData& data, int m, int n, double* parameters);
