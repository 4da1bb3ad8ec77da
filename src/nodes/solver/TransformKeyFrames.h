#pragma once

#include <vector>

class Camera;

// The frames at which a camera's motion is keyed, as the structure and
// constraint fits walk them: every translation and rotation key time
// rounded to the nearest frame (floor(t + 0.5)), ascending, keys that round
// onto the same frame counted once. Keys beyond any frame a tracker can
// hold (damage) are left out.
std::vector<int> transformKeyFrames(const Camera& camera);

// The camera's transform key count (the larger of its translation and
// rotation key counts): the bound to which observation arrays are sized.
int transformKeyCount(const Camera& camera);
