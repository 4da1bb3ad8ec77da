#pragma once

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

private:
    std::string name_;
};
