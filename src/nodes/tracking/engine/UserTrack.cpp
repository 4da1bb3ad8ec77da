#include "nodes/tracking/engine/UserTrack.h"

#include "geometry/MatrixUtils.h"
#include "geometry/TextNumbers.h"
#include "nodes/tracking/engine/TrackClip.h"
#include "nodes/tracking/engine/TrackerColour.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "raster/Raster.h"
#include "utils/ApplicationLog.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace
{

// The least a data block's record can take: clip id length, range, a
// curve count, layer count, the oldest settings, windows and offset.
constexpr uint64_t kMinBlockBytes = 4 + 4 + 4 + 4 + 4 + 22 + 32 + 8;

// Reads one value and stores it only while the record is intact, so a
// damaged record leaves the fields after the damage at their defaults.
template <class T, class Read>
void take(IOReadBuffer& buffer, T& field, Read read)
{
    T value = read();
    if (!buffer.failed())
        field = std::move(value);
}

Vector3 readVector(IOReadBuffer& buffer)
{
    Vector3 v;
    buffer.getPoint3(v);
    return v;
}

void readColour(IOReadBuffer& buffer, float (&colour)[3])
{
    const auto c = buffer.getPoint3f();
    if (buffer.failed())
        return;
    for (int i = 0; i < 3; ++i)
        colour[i] = c[size_t(i)];
}

// A numeric XML child is taken only when every value parses.
void scanVector(const std::string& text, Vector3& v)
{
    double x = 0, y = 0, z = 0;
    if (cScan(text, "%lg%lg%lg", &x, &y, &z) == 3)
        v = Vector3(x, y, z);
}

void scanDouble(const std::string& text, double& value)
{
    double v = 0;
    if (cScan(text, "%lg", &v) == 1)
        value = v;
}

void scanColour(const std::string& text, float (&colour)[3])
{
    float r = 0, g = 0, b = 0;
    if (cScan(text, "%g%g%g", &r, &g, &b) == 3) {
        colour[0] = r;
        colour[1] = g;
        colour[2] = b;
    }
}

} // namespace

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

UserTrack::UserTrack(IOReadBuffer& buffer, int version, std::string* error) : name_()
{
    std::string message;
    if (!read(buffer, version, message)) {
        ApplicationLog::log(message);
        if (error)
            *error = message;
    }
}

bool UserTrack::read(IOReadBuffer& buffer, int version, std::string& error)
{
    if (version > FILE_VERSION || version < 0) {
        error = "User track record of version " + std::to_string(version) +
                " not read: this program reads versions up to " + std::to_string(FILE_VERSION);
        buffer.markFailed();
        return false;
    }
    const int64_t start = buffer.position();
    take(buffer, name_, [&] { return buffer.getString(); });
    take(buffer, selected_, [&] { return buffer.getBool(); });
    take(buffer, auto_, [&] { return buffer.getBool(); });
    if (version >= 9)
        take(buffer, hard_, [&] { return buffer.getBool(); });
    if (version >= 4)
        take(buffer, locked_, [&] { return buffer.getBool(); });
    if (version >= 18)
        take(buffer, group_, [&] { return buffer.getUniqueId(); });
    if (version >= 6) {
        take(buffer, solved_, [&] { return buffer.getBool(); });
        take(buffer, solvedPos_, [&] { return readVector(buffer); });
    }
    if (version >= 21)
        take(buffer, solvedUncertainty_, [&] { return readVector(buffer); });
    if (version >= 7) {
        take(buffer, active_, [&] { return buffer.getBool(); });
        take(buffer, weight_, [&] { return buffer.getDouble(); });
        take(buffer, distance_, [&] { return buffer.getDouble(); });
        take(buffer, distanceUncertainty_, [&] { return buffer.getDouble(); });
    }
    if (version >= 22)
        take(buffer, baseFrame_, [&] { return buffer.getInt(); });
    if (version >= 19)
        take(buffer, export_, [&] { return buffer.getBool(); });
    if (version >= 8) {
        take(buffer, survey_, [&] { return buffer.getBool(); });
        take(buffer, surveyPos_, [&] { return readVector(buffer); });
        take(buffer, surveyUncertainty_, [&] { return buffer.getDouble(); });
    }
    if (version >= 24) {
        take(buffer, mocap_, [&] { return buffer.getBool(); });
        if (!buffer.failed()) {
            BezierAnimParamType<Point3Param> mocap;
            if (mocap.read(buffer))
                mocapPos_ = mocap;
            else
                buffer.markFailed();
        }
    }
    if (version >= 25)
        take(buffer, rigid_, [&] { return buffer.getBool(); });
    readColour(buffer, colour_);
    if (version >= 27)
        take(buffer, hasColour_, [&] { return buffer.getBool(); });
    if (version >= 26)
        readColour(buffer, pointColour_);
    const UniqueId id = buffer.getUniqueId();
    if (!buffer.failed())
        setId(id);

    const int32_t count = buffer.getCount(kMinBlockBytes);
    std::string refused;
    for (int32_t i = 0; i < count && !buffer.failed(); ++i) {
        std::string blockError;
        auto* data = new UserTrackData(buffer, version, &blockError);
        if (!blockError.empty() && !buffer.failed())
            refused = blockError;
        // A block cut short keeps what was read of it when its range holds.
        if (data->inPoint_ < 0 || data->outPoint_ < 0 || data->outPoint_ < data->inPoint_)
            delete data;
        else
            data_.push_back(data);
    }
    if (buffer.failed()) {
        error = "User track record [" + name_ + "] is damaged (record from byte " + std::to_string(start) +
                ", version " + std::to_string(version) + "); " + std::to_string(data_.size()) +
                " data blocks read before the damage are kept";
        return false;
    }
    if (!refused.empty()) {
        error = "User track record [" + name_ + "]: " + refused;
        return false;
    }
    return true;
}

void UserTrack::write(IOWriteBuffer& buffer) const
{
    buffer.putString(name_);
    buffer.putBool(selected_);
    buffer.putBool(auto_);
    buffer.putBool(hard_);
    buffer.putBool(locked_);
    buffer.putUniqueId(group_);
    buffer.putBool(solved_);
    buffer.putPoint3(solvedPos_);
    buffer.putPoint3(solvedUncertainty_);
    buffer.putBool(active_);
    buffer.putDouble(weight_);
    buffer.putDouble(distance_);
    buffer.putDouble(distanceUncertainty_);
    buffer.putInt(baseFrame_);
    buffer.putBool(export_);
    buffer.putBool(survey_);
    buffer.putPoint3(surveyPos_);
    buffer.putDouble(surveyUncertainty_);
    buffer.putBool(mocap_);
    mocapPos_.write(buffer);
    buffer.putBool(rigid_);
    buffer.putPoint3f(colour_[0], colour_[1], colour_[2]);
    buffer.putBool(hasColour_);
    buffer.putPoint3f(pointColour_[0], pointColour_[1], pointColour_[2]);
    buffer.putUniqueId(getId());
    buffer.putInt(int32_t(data_.size()));
    for (const UserTrackData* data : data_)
        data->write(buffer);
}

bool UserTrack::setXML(const XMLElement& element)
{
    name_ = "Unknown";
    selected_ = auto_ = locked_ = solved_ = survey_ = mocap_ = rigid_ = hasColour_ = autoSkip_ = active_ = false;
    hard_ = export_ = true;
    group_ = UniqueId();
    solvedPos_ = solvedUncertainty_ = surveyPos_ = Vector3();
    surveyUncertainty_ = 0.0;
    mocapPos_.removeAllKeys();
    weight_ = 1.0;
    distance_ = distanceUncertainty_ = -1.0;
    baseFrame_ = -1;
    colour_[0] = colour_[1] = 1.0f;
    colour_[2] = 0.0f;
    pointColour_[0] = pointColour_[1] = pointColour_[2] = 1.0f;
    clearTrackData();

    if (!element.hasAttribute("type") || element.getAttribute("type") != "userTrack")
        return false;
    for (int i = 0; i < element.getNumChildren(); ++i) {
        const XMLElement& child = *element.getChild(i);
        const std::string& name = child.getName();
        const std::string& text = child.getValue();
        const bool on = text == "1";
        if (name == "id")
            setIdFromString(text);
        else if (name == "name")
            name_ = text;
        else if (name == "selected")
            selected_ = on;
        else if (name == "auto")
            auto_ = on;
        else if (name == "hard")
            hard_ = on;
        else if (name == "locked")
            locked_ = on;
        else if (name == "solved")
            solved_ = on;
        else if (name == "survey")
            survey_ = on;
        else if (name == "mocap")
            mocap_ = on;
        else if (name == "rigid")
            rigid_ = on;
        else if (name == "active")
            active_ = on;
        else if (name == "export")
            export_ = on;
        else if (name == "hasRGB")
            hasColour_ = on;
        else if (name == "group")
            group_.setFromString(text);
        else if (name == "pos")
            scanVector(text, solvedPos_);
        else if (name == "elip")
            scanVector(text, solvedUncertainty_);
        else if (name == "surveyPos")
            scanVector(text, surveyPos_);
        else if (name == "weight")
            scanDouble(text, weight_);
        else if (name == "surveyUnc")
            scanDouble(text, surveyUncertainty_);
        else if (name == "dist")
            scanDouble(text, distance_);
        else if (name == "unc")
            scanDouble(text, distanceUncertainty_);
        else if (name == "baseFrame") {
            int frame = 0;
            if (cScan(text, "%d", &frame) == 1)
                baseFrame_ = frame;
        } else if (name == "rgb")
            scanColour(text, colour_);
        else if (name == "pCol")
            scanColour(text, pointColour_);
        else if (name == "utd") {
            auto* data = new UserTrackData;
            if (data->setXML(child))
                data_.push_back(data);
            else
                delete data;
        } else if (name == "bezierAnimParam" && child.hasAttribute("name") && child.getAttribute("name") == "mocap")
            mocapPos_.setXML(child);
    }
    return !data_.empty();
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
