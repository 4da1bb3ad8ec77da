#include "project/Project.h"

#include <algorithm>
#include <cmath>

#include "clips/Clip.h"
#include "clips/RasterClip.h"
#include "utils/KvAssert.h"

Project* Project::currentProject_ = nullptr;

Project::Project(QObject* parent) : QObject(parent)
{
    KV_ASSERT(currentProject_ == nullptr);
    currentProject_ = this;
    Clip::setDefaultFrameRateSource(&Project::currentDefaultFrameRate);
    RasterClip::setDefaultPixelAspectSource(&Project::currentDefaultPixelAspect);
}

Project::~Project()
{
    if (currentProject_ == this) {
        Clip::setDefaultFrameRateSource(nullptr);
        RasterClip::setDefaultPixelAspectSource(nullptr);
        currentProject_ = nullptr;
    }
}

Timecode Project::currentDefaultFrameRate()
{
    // Asked by every new clip; without a project (a clip made outside one)
    // the clip keeps its own default, so no failed check here.
    const Project* project = currentProject_;
    return project ? project->getDefaultFrameRate() : Timecode(0, 24, 1);
}

Timecode Project::getDefaultFrameRate() const
{
    std::lock_guard<std::mutex> lock(defaultsMutex_);
    return defaultFrameRate_;
}

void Project::setDefaultFrameRate(const Timecode& rate)
{
    std::lock_guard<std::mutex> lock(defaultsMutex_);
    defaultFrameRate_ = rate;
}

float Project::currentDefaultPixelAspect()
{
    const Project* project = currentProject_;
    return project ? project->getDefaultPixelAspectRatio() : 1.0f;
}

float Project::getDefaultPixelAspectRatio() const
{
    std::lock_guard<std::mutex> lock(defaultsMutex_);
    return defaultPixelAspect_;
}

void Project::setDefaultPixelAspectRatio(float ratio)
{
    if (!std::isfinite(ratio) || ratio <= 0.0f) {
        KV_ASSERT(std::isfinite(ratio) && ratio > 0.0f);
        return;
    }
    std::lock_guard<std::mutex> lock(defaultsMutex_);
    defaultPixelAspect_ = ratio;
}

Project* Project::currentProject()
{
    KV_ASSERT(currentProject_);
    return currentProject_;
}

bool Project::isClipFree(const UniqueId& clipId)
{
    const Project* project = currentProject();
    return project && !project->isClipInUse(clipId, nullptr, false);
}

bool Project::isClipInUse(const UniqueId& clipId, ClipInUse* record, bool /*eachSequenceClip*/) const
{
    std::lock_guard<std::mutex> lock(clipsInUseMutex_);
    const auto it = std::find_if(clipsInUse_.begin(), clipsInUse_.end(),
                                 [&](const ClipInUse& mark) { return mark.id_ == clipId; });
    if (it == clipsInUse_.end())
        return false;
    if (record)
        *record = *it;
    return true;
}

bool Project::setClipInUse(const UniqueId& clipId, bool inUse, const std::string& by, int value,
                           int eachSequenceClip)
{
    {
        std::lock_guard<std::mutex> lock(clipsInUseMutex_);
        if (inUse) {
            const bool held = std::any_of(clipsInUse_.begin(), clipsInUse_.end(),
                                          [&](const ClipInUse& mark) { return mark.id_ == clipId; });
            if (held)
                return false;
            clipsInUse_.push_back(ClipInUse{clipId, by, value, eachSequenceClip});
        } else {
            const auto it = std::find_if(clipsInUse_.begin(), clipsInUse_.end(), [&](const ClipInUse& mark) {
                return mark.id_ == clipId && mark.by_ == by;
            });
            if (it == clipsInUse_.end())
                return false;
            clipsInUse_.erase(it);
        }
    }
    emit inUseChanged();
    return true;
}
