#include "nodes/tracking/engine/UserTrack.h"

#include "geometry/MatrixUtils.h"
#include "nodes/tracking/engine/TrackClip.h"
#include "nodes/tracking/engine/TrackerColour.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "raster/Raster.h"
#include "utils/KvAssert.h"

#include <cmath>
#include <cstdio>

UserTrack::UserTrack() = default;

UserTrack::UserTrack(const std::string& name, bool isAuto) : name_(name), auto_(isAuto), hard_(!isAuto) {}

UserTrack::UserTrack(const UserTrack& other)
    : UndoObject(other), UniqueLabel(other), name_(other.name_), hasColour_(other.hasColour_), group_(other.group_),
      selected_(other.selected_), trackFailed_(other.trackFailed_), auto_(other.auto_), hard_(other.hard_),
      locked_(other.locked_), solved_(other.solved_), solvedPos_(other.solvedPos_),
      solvedUncertainty_(other.solvedUncertainty_), survey_(other.survey_), surveyPos_(other.surveyPos_),
      surveyUncertainty_(other.surveyUncertainty_), mocap_(other.mocap_), rigid_(other.rigid_),
      mocapPos_(other.mocapPos_), active_(other.active_), weight_(other.weight_), distance_(other.distance_),
      distanceUncertainty_(other.distanceUncertainty_), baseFrame_(other.baseFrame_), export_(other.export_),
      autoSkip_(other.autoSkip_), scriptCopy_(other.scriptCopy_), motionWeight_(other.motionWeight_),
      markerSize_(other.markerSize_), solverIndex_(other.solverIndex_)
{
    for (int i = 0; i < 3; ++i) {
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

UserTrackData* UserTrack::getTrackData(const UniqueId& clipId) const
{
    for (UserTrackData* data : data_)
        if (data->clipId_ == clipId)
            return data;
    return nullptr;
}

UserTrackData* UserTrack::createTrackData(const TrackClip& clip, float patternScale, float searchScale)
{
    if (UserTrackData* data = getTrackData(clip.trackClipId()))
        return data;
    data_.push_back(new UserTrackData(clip, patternScale, searchScale));
    return data_.back();
}

void UserTrack::addTrackData(const UserTrackData& data)
{
    if (!getTrackData(data.clipId_))
        data_.push_back(new UserTrackData(data));
}

bool UserTrack::removeTrackData(const UniqueId& clipId)
{
    for (auto it = data_.begin(); it != data_.end(); ++it)
        if ((*it)->clipId_ == clipId) {
            delete *it;
            data_.erase(it);
            return true;
        }
    return false;
}

bool UserTrack::keepTrackData(const UniqueId& clipId)
{
    for (size_t i = data_.size(); i-- > 0;)
        if (data_[i]->clipId_ != clipId) {
            delete data_[i];
            data_.erase(data_.begin() + std::ptrdiff_t(i));
        }
    return data_.size() == 1;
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

void UserTrack::getClipIds(std::vector<UniqueId>& out) const
{
    out.resize(data_.size());
    for (size_t i = 0; i < data_.size(); ++i)
        out[i] = data_[i]->clipId_;
}

Point2 UserTrack::getTrackPosition(const TrackClip& clip, int frame) const
{
    const UserTrackData* data = getTrackData(clip.trackClipId());
    return data ? data->getPosition(frame) : Point2();
}

void UserTrack::setTrackPosition(const TrackClip& clip, int frame, int flags, const Point2& position, float score)
{
    UserTrackData* data = createTrackData(clip, 1.0f, 1.0f);
    KV_ASSERT(data);
    if (data)
        data->setKey(frame, flags, position, score, Vector3());
}

bool UserTrack::isKeyedOrTracked(const TrackClip& clip, int frame) const
{
    const UserTrackData* data = getTrackData(clip.trackClipId());
    return data && (data->isTracked(frame) || data->isKeyed(frame));
}

int UserTrack::getStartFrame(const TrackClip& clip) const
{
    const UniqueId clipId = clip.trackClipId();
    if (const UserTrackData* data = getTrackData(clipId))
        return data->inPoint_;
    std::printf("FAILED TO FIND DATA FOR CLIP [%s] (%d data:", clipId.toString().c_str(), int(data_.size()));
    for (const UserTrackData* data : data_)
        std::printf(" [%s]", data->clipId_.toString().c_str());
    std::printf(")\n");
    return -1;
}

int UserTrack::getEndFrame(const TrackClip& clip) const
{
    const UserTrackData* data = getTrackData(clip.trackClipId());
    return data ? data->outPoint_ : -1;
}

void UserTrack::setStartFrame(const TrackClip& clip, int frame)
{
    if (UserTrackData* data = getTrackData(clip.trackClipId()))
        data->setStartFrame(frame);
    mocapPos_.setInPoint(frame);
}

void UserTrack::setEndFrame(const TrackClip& clip, int frame)
{
    if (UserTrackData* data = getTrackData(clip.trackClipId()))
        data->setEndFrame(frame);
    mocapPos_.setOutPoint(frame);
}

bool UserTrack::isValidFrame(const TrackClip& clip, int frame) const
{
    const UserTrackData* data = getTrackData(clip.trackClipId());
    return !data || data->isValidFrame(frame);
}

bool UserTrack::hasLayer(const TrackClip& clip, const UniqueId& layerId) const
{
    const UserTrackData* data = getTrackData(clip.trackClipId());
    return data && data->hasLayer(layerId);
}

bool UserTrack::hasLayer(const UniqueId& layerId) const
{
    for (const UserTrackData* data : data_)
        if (data->hasLayer(layerId))
            return true;
    return false;
}

void UserTrack::addLayer(const TrackClip& clip, const UniqueId& layerId)
{
    if (UserTrackData* data = getTrackData(clip.trackClipId()))
        data->addLayer(layerId);
}

void UserTrack::removeLayer(const TrackClip& clip, const UniqueId& layerId)
{
    if (UserTrackData* data = getTrackData(clip.trackClipId()))
        data->removeLayer(layerId);
}

void UserTrack::remapIds(const std::map<UniqueId, UniqueId>& idMap)
{
    for (UserTrackData* data : data_)
        data->remapIds(idMap);
}

void UserTrack::copyPaths(const UserTrack& other)
{
    for (UserTrackData* data : data_)
        if (const UserTrackData* source = other.getTrackData(data->clipId_))
            data->copyPath(*source);
}

void UserTrack::copyTrimmedRanges(const UserTrack& other)
{
    for (UserTrackData* data : data_)
        if (const UserTrackData* source = other.getTrackData(data->clipId_))
            data->copyTrimmedRanges(*source);
}

void UserTrack::resetPatternTransforms()
{
    for (UserTrackData* data : data_)
        data->patternTransform_ = mat3Identity();
}

void UserTrack::setColour(const QColor& colour)
{
    const float scale = 0.003921569f;
    colour_[0] = float(colour.red()) * scale;
    colour_[1] = float(colour.green()) * scale;
    colour_[2] = float(colour.blue()) * scale;
    hasColour_ = true;
}

QColor UserTrack::getColour() const
{
    if (!hasColour_)
        return trackerColour();
    return QColor(int(std::floor(colour_[0] * 255.0f)), int(std::floor(colour_[1] * 255.0f)),
                  int(std::floor(colour_[2] * 255.0f)), 255);
}
