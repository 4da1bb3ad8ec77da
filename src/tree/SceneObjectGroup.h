#pragma once

#include "geometry/RigidTransform.h"
#include "utils/UniqueLabel.h"

#include <string>

// A named group of trackers in a scene object (a moving object, or the
// camera group "CameraGroup" under the nil id); trackers name their group by
// its id.
class SceneObjectGroup : public UniqueLabel
{
public:
    SceneObjectGroup(const std::string& name, const UniqueId& id);

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    // The motion of the group's object relative to the scene (the identity
    // for a group that does not move).
    RigidTransform& getTransform() { return transform_; }
    const RigidTransform& getTransform() const { return transform_; }

private:
    std::string name_;
    RigidTransform transform_;
};
