#include "tree/SceneObjectGroup.h"

SceneObjectGroup::SceneObjectGroup(const std::string& name, const UniqueId& id) : name_(name)
{
    setId(id);
}
