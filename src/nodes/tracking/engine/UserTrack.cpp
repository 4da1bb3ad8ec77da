#include "nodes/tracking/engine/UserTrack.h"

#include "nodes/tracking/engine/UserTrackData.h"
#include "raster/Raster.h"

UserTrack::UserTrack() = default;

UserTrack::UserTrack(const std::string& name, bool isAuto) : name_(name), auto_(isAuto), hard_(!isAuto) {}

UserTrack::UserTrack(const UserTrack& other)
    : UndoObject(other), UniqueLabel(other), name_(other.name_), hasColour_(other.hasColour_), group_(other.group_),
      selected_(other.selected_), trackFailed_(other.trackFailed_), auto_(other.auto_), hard_(other.hard_),
      locked_(other.locked_), autoSkip_(other.autoSkip_), scriptCopy_(other.scriptCopy_),
      motionWeight_(other.motionWeight_), markerSize_(other.markerSize_), solverIndex_(other.solverIndex_)
{
    for (int i = 0; i < 3; ++i)
    {
        colour_[i] = other.colour_[i];
        pointColour_[i] = other.pointColour_[i];
    }
    for (const UserTrackData* data : other.data_)
        data_.push_back(new UserTrackData(*data));
    for (const Raster* window : other.referenceWindows_)
        referenceWindows_.push_back(window ? window->clone(true) : nullptr);
    for (const Raster* window : other.gradientWindows_)
        gradientWindows_.push_back(window ? window->clone(true) : nullptr);
}

UserTrack::~UserTrack()
{
    clearTrackData();
}

UserTrack* UserTrack::clone() const
{
    return new UserTrack(*this);
}

void UserTrack::clearTrackData()
{
    for (UserTrackData* data : data_)
        delete data;
    data_.clear();
    clearReferenceWindows();
}

void UserTrack::clearReferenceWindows()
{
    for (Raster* window : referenceWindows_)
        delete window;
    for (Raster* window : gradientWindows_)
        delete window;
    referenceWindows_.clear();
    referenceWindows_.shrink_to_fit();
    gradientWindows_.clear();
    gradientWindows_.shrink_to_fit();
}
