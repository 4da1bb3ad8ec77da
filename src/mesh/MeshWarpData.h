#pragma once

#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "utils/UniqueId.h"

#include <functional>
#include <span>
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
// What a simplex run minimises: the value at a point of n parameters.
using SubplexObjective = std::function<double(const double* parameters)>;

// One derivative-free subspace-searching simplex run from x with the
// tolerance on the parameters, at most maxEvaluations evaluations and one
// initial step per parameter. x becomes the best point found and the result
// is its value. A run whose input is invalid (no parameters, a start or a
// tolerance that is not finite, fewer steps than parameters, a step that is
// zero or not finite, no evaluation allowed), that fails, or that finds no
// point better than the start leaves x as it was and gives the start value.
double runSubplex(const SubplexObjective& objective, int n, double* x, double tolerance, int maxEvaluations,
                  std::span<const double> steps);
// The same over the warp's RMS.
double runSubplex(const MeshWarpData& data, int n, double* x, double tolerance, int maxEvaluations,
                  std::span<const double> steps);
// Three simplex runs in a row from the parameters (updated), steps of 1;
// the final RMS.
double minimiseWarp(const MeshWarpData& data, int m, int n, double* parameters);
