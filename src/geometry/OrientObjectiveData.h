#pragma once

#include "geometry/types/Matrix3.h"
#include "geometry/types/Vector3.h"

class Camera;
class OrientTool;

// The work record of OrientTool::orientObjectiveLM for one estimate: where
// the solve starts (size, translation t0, rotation R0), the camera rotation
// C at the reference frame whose columns the translation and rotation
// parameters follow, and which corners carry pins.
struct OrientObjectiveData
{
    const OrientTool* tool = nullptr;
    const Camera* camera = nullptr;
    int parameters = 0;
    Vector3 baseSize;
    Vector3 t0;
    Matrix3 R0;
    Matrix3 C;
    bool pinned[8] = {};
};
