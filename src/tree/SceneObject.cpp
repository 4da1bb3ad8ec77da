#include "tree/SceneObject.h"

#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "tree/SceneObjectGroup.h"

#include <algorithm>

SceneObject::SceneObject() = default;

SceneObject::SceneObject(const SceneObject& other) : groundSize_(other.groundSize_)
{
    trackers_.reserve(other.trackers_.size());
    for (const UserTrack* tracker : other.trackers_)
        trackers_.push_back(tracker->clone());
    for (const auto& group : other.groups_)
        groups_.push_back(std::make_unique<SceneObjectGroup>(*group));
    for (const View& view : other.views_)
        views_.push_back(View{view.clipId, std::unique_ptr<Camera>(view.camera ? view.camera->clone() : nullptr),
                              std::unique_ptr<LensModel>(view.lens ? view.lens->clone() : nullptr)});
}

SceneObject::~SceneObject()
{
    for (UserTrack* tracker : trackers_)
        delete tracker;
}

void SceneObject::addTracker(UserTrack* tracker)
{
    if (tracker)
        trackers_.push_back(tracker);
}

UserTrack* SceneObject::findTracker(const UniqueId& id) const
{
    for (UserTrack* tracker : trackers_)
        if (tracker->getId() == id)
            return tracker;
    return nullptr;
}

bool SceneObject::removeTracker(const UniqueId& id)
{
    const auto it = std::find_if(trackers_.begin(), trackers_.end(),
                                 [&](const UserTrack* tracker) { return tracker->getId() == id; });
    if (it == trackers_.end())
        return false;
    delete *it;
    trackers_.erase(it);
    return true;
}

SceneObjectGroup* SceneObject::getGroup(int index) const
{
    if (index < 0 || index >= int(groups_.size()))
        return nullptr;
    return groups_[size_t(index)].get();
}

SceneObjectGroup* SceneObject::findGroup(const UniqueId& id) const
{
    for (const auto& group : groups_)
        if (group->getId() == id)
            return group.get();
    return nullptr;
}

SceneObjectGroup* SceneObject::setGroup(const std::string& name, const UniqueId& id)
{
    if (SceneObjectGroup* group = findGroup(id)) {
        group->setName(name);
        return group;
    }
    groups_.push_back(std::make_unique<SceneObjectGroup>(name, id));
    return groups_.back().get();
}

void SceneObject::addView(const UniqueId& clipId, Camera* camera)
{
    views_.push_back(View{clipId, std::unique_ptr<Camera>(camera), nullptr});
}

UniqueId SceneObject::getViewId(int view) const
{
    if (view < 0 || view >= int(views_.size()))
        return UniqueId();
    return views_[size_t(view)].clipId;
}

Camera* SceneObject::getCamera(int view) const
{
    if (view < 0 || view >= int(views_.size()))
        return nullptr;
    return views_[size_t(view)].camera.get();
}

bool SceneObject::setCamera(int view, const Camera* camera)
{
    if (view < 0 || view > int(views_.size()))
        return false;
    std::unique_ptr<Camera> copy(camera ? camera->clone() : nullptr);
    if (view == int(views_.size())) {
        views_.push_back(View{camera ? camera->linkedId_ : UniqueId(), std::move(copy), nullptr});
        return true;
    }
    views_[size_t(view)].camera = std::move(copy);
    return true;
}

LensModel* SceneObject::getLensModel(int view) const
{
    if (view < 0 || view >= int(views_.size()))
        return nullptr;
    return views_[size_t(view)].lens.get();
}

bool SceneObject::setLensModel(int view, const LensModel* lensModel)
{
    if (view < 0 || view >= int(views_.size()))
        return false;
    views_[size_t(view)].lens.reset(lensModel ? lensModel->clone() : nullptr);
    return true;
}
