#pragma once

#include "utils/UniqueId.h"

#include <memory>
#include <string>
#include <vector>

class Camera;
class LensModel;
class SceneObjectGroup;
class UserTrack;

// What flows along the tracking tree's connections: the trackers arriving at
// a node with their groups, and one view (a clip id and its camera) per
// input clip with its lens model. A scene object owns all of them; a copy is deep, so a node may
// change its output without touching its input.
class SceneObject
{
public:
    SceneObject();
    SceneObject(const SceneObject& other);
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject();

    // The trackers, owned; nodes append to the list and read it in order.
    std::vector<UserTrack*>& getTrackers() { return trackers_; }
    const std::vector<UserTrack*>& getTrackers() const { return trackers_; }
    // Takes ownership; null is ignored.
    void addTracker(UserTrack* tracker);
    // The tracker with that id, or null.
    UserTrack* findTracker(const UniqueId& id) const;
    // Deletes the tracker with that id; false when there is none.
    bool removeTracker(const UniqueId& id);

    int getNumGroups() const { return int(groups_.size()); }
    // Null outside 0 .. getNumGroups() - 1.
    SceneObjectGroup* getGroup(int index) const;
    SceneObjectGroup* findGroup(const UniqueId& id) const;
    // Renames the group with that id, or appends a new group with that name
    // and id; returns the group.
    SceneObjectGroup* setGroup(const std::string& name, const UniqueId& id);

    int getNumViews() const { return int(views_.size()); }
    // Appends a view of the clip with that id; the camera (may be null) is
    // taken over.
    void addView(const UniqueId& clipId, Camera* camera);
    // The clip id of a view; the nil id when the index is out of range.
    UniqueId getViewId(int view) const;
    // The camera of a view, or null (no camera, or no such view).
    Camera* getCamera(int view) const;
    // Stores a copy of the camera (null clears it) in an existing view, or
    // in a new view of the camera's clip when view is the view count; false
    // for any other index.
    bool setCamera(int view, const Camera* camera);
    // The lens model of a view, or null; setLensModel stores a copy (null
    // clears it) and is false for a view that does not exist.
    LensModel* getLensModel(int view) const;
    bool setLensModel(int view, const LensModel* lensModel);

    float getGroundSize() const { return groundSize_; }
    void setGroundSize(float size) { groundSize_ = size; }

private:
    struct View {
        UniqueId clipId;
        std::unique_ptr<Camera> camera;
        std::unique_ptr<LensModel> lens;
    };

    std::vector<UserTrack*> trackers_;
    std::vector<std::unique_ptr<SceneObjectGroup>> groups_;
    std::vector<View> views_;
    float groundSize_ = 1.0f;
};
