#include "nodes/tracking/engine/UserTrack.h"

#include "geometry/CoordinateSystem.h"
#include "geometry/CurvesGroup.h"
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

#include <algorithm>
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
      markerSize_(other.markerSize_), solverIndex_(other.solverIndex_),
      constraintIndex_(other.constraintIndex_)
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

void UserTrack::getFrameMarkers(const TrackClip& clip, int fromFrame, int toFrame, std::vector<int>& keyedOrTracked,
                                std::vector<int>& estimated) const
{
    keyedOrTracked.clear();
    estimated.clear();
    const UserTrackData* data = getTrackData(clip.trackClipId());
    if (!data)
        return;
    const int a = std::max(fromFrame, data->inPoint_);
    const int b = std::min(toFrame, data->outPoint_);
    if (b < a)
        return;
    std::vector<uint8_t> measured(size_t(b - a) + 1);
    data->fillMeasurementArray(a, b, measured.data());
    std::vector<uint8_t> isEstimated(measured.size(), 0);
    for (int f = a; f <= b; ++f) {
        if (!measured[size_t(f - a)])
            continue;
        if (data->isTracked(f) || data->isKeyed(f))
            keyedOrTracked.push_back(f);
        else
            isEstimated[size_t(f - a)] = 1;
    }
    for (int f = a; f <= b; ++f) {
        const size_t i = size_t(f - a);
        if (isEstimated[i] || (f > a && isEstimated[i - 1]) || (f < b && isEstimated[i + 1]))
            estimated.push_back(f);
    }
}

void UserTrack::getKeyedFrames(const TrackClip& clip, int fromFrame, int toFrame, std::vector<int>& out) const
{
    out.clear();
    const UserTrackData* data = getTrackData(clip.trackClipId());
    if (!data)
        return;
    for (int f = std::max(fromFrame, data->inPoint_); f <= std::min(toFrame, data->outPoint_); ++f)
        if (data->isKeyed(f) && data->isValidFrame(f))
            out.push_back(f);
}

namespace
{

// The start and end of an animated parameter: the smallest in point and the
// largest out point of its curves.
double curvesStart(const BezierAnimParam& param)
{
    double start = param.numCurves() ? param.curve(0).inPoint() : 0.0;
    for (unsigned c = 0; c < param.numCurves(); ++c)
        start = std::min(start, param.curve(c).inPoint());
    return start;
}

double curvesEnd(const BezierAnimParam& param)
{
    double end = param.numCurves() ? param.curve(0).outPoint() : 0.0;
    for (unsigned c = 0; c < param.numCurves(); ++c)
        end = std::max(end, param.curve(c).outPoint());
    return end;
}

Point2 divided(const Vector3& h)
{
    return Point2(h.x / h.z, h.y / h.z);
}

} // namespace

void UserTrack::getMocapKeyFrames(std::vector<int>& out) const
{
    out.clear();
    if (!solved_ || !mocap_)
        return;
    const int first = int(std::floor(curvesStart(mocapPos_) + 0.5));
    const int last = int(std::floor(curvesEnd(mocapPos_) + 0.5));
    for (int f = first; f <= last; ++f)
        if (mocapPos_.isKey(f, 0))
            out.push_back(f);
}

Vector3 UserTrack::getMocapPos(double time) const
{
    Vector3 v;
    mocapPos_.evaluate(time).get(v.x, v.y, v.z);
    return v;
}

Vector3 UserTrack::getPosition(int frame) const
{
    return mocap_ && frame >= 0 ? getMocapPos(frame) : solvedPos_;
}

void UserTrack::setMocapPos(int frame, const Vector3& point)
{
    KV_ASSERT(mocap_);
    mocapPos_.setKey(frame, Point3Param(point), UserTrackData::TRACKED, 0);
}

int UserTrack::getMocapStartFrame() const
{
    return mocap_ ? int(std::floor(curvesStart(mocapPos_) + 0.5)) : 0;
}

int UserTrack::getMocapEndFrame() const
{
    return mocap_ ? int(std::floor(curvesEnd(mocapPos_) + 0.5)) : 0;
}

Point2 UserTrack::getProjection(double frame, const Matrix3x4& projection) const
{
    KV_ASSERT(solved_);
    const Vector3 p = mocap_ ? getMocapPos(frame) : solvedPos_;
    return divided(mat34MulPoint(p, projection));
}

Point2 UserTrack::getProjection(double frame, const Matrix4& group, const Matrix3x4& projection) const
{
    KV_ASSERT(solved_);
    const Vector3 p = mocap_ ? getMocapPos(frame) : solvedPos_;
    return divided(mat34MulPoint(mat4TransformPoint(p, group), projection));
}

Point2 UserTrack::getSurveyProjection(const Matrix3x4& projection) const
{
    KV_ASSERT(survey_);
    return divided(mat34MulPoint(surveyPos_, projection));
}

Point2 UserTrack::getSurveyProjection(const Matrix4& group, const Matrix3x4& projection) const
{
    KV_ASSERT(survey_);
    return divided(mat34MulPoint(mat4TransformPoint(surveyPos_, group), projection));
}

bool UserTrack::inFrontOfCamera(double frame, const Matrix3x4& projection) const
{
    if (solved_)
        return isPointInFront(mocap_ ? getMocapPos(frame) : solvedPos_, projection, 0.0);
    if (survey_)
        return isPointInFront(surveyPos_, projection, 0.0);
    KV_ASSERT(false);
    return false;
}

bool UserTrack::inFrontOfCamera(double frame, const Matrix4& group, const Matrix3x4& projection) const
{
    if (solved_)
        return isPointInFront(mat4TransformPoint(mocap_ ? getMocapPos(frame) : solvedPos_, group), projection, 0.0);
    if (survey_)
        return isPointInFront(mat4TransformPoint(surveyPos_, group), projection, 0.0);
    KV_ASSERT(false);
    return false;
}

template <class Map>
void UserTrack::mapPositions(Map map, bool whateverTheFlags)
{
    if (whateverTheFlags || solved_)
        solvedPos_ = map(solvedPos_);
    if (whateverTheFlags || mocap_) {
        const BezierParam& first = mocapPos_.curve(0);
        std::vector<double> times;
        for (int k = 0; k < first.size(); ++k)
            times.push_back(first.point(k).anchor_.x);
        for (double t : times)
            mocapPos_.setValue(t, Point3Param(map(getMocapPos(t))));
    }
    if (whateverTheFlags || survey_)
        surveyPos_ = map(surveyPos_);
}

void UserTrack::scale(double s)
{
    mapPositions([s](const Vector3& v) { return v * s; }, false);
}

void UserTrack::rotate(const Matrix3& m)
{
    mapPositions([&m](const Vector3& v) { return mat3MulVec3(v, m); }, false);
}

void UserTrack::translate(const Vector3& offset)
{
    mapPositions([&offset](const Vector3& v) { return v + offset; }, false);
}

void UserTrack::transform(const Matrix4& m)
{
    mapPositions([&m](const Vector3& v) { return mat4TransformPoint(v, m); }, false);
}

void UserTrack::toCoordinateSystem(int handedness, int upAxis)
{
    mapPositions([=](const Vector3& v) { return convertCoordinateSystem(v, 0, 0, handedness, upAxis); }, true);
}

void UserTrack::fromCoordinateSystem(int handedness, int upAxis)
{
    mapPositions([=](const Vector3& v) { return convertCoordinateSystem(v, handedness, upAxis, 0, 0); }, true);
}

void UserTrack::toFractions(const Extents& extents, int first, int last)
{
    for (UserTrackData* data : data_)
        data->toFractions(extents, first, last);
    const bool hasRange = last > first;
    UserTrackData::mapKeys(mocapPos_, hasRange ? 1.0 / double(last - first) : 0.0,
                           hasRange ? -double(first) / double(last - first) : 0.0, {}, {}, false, 0, 0);
}

void UserTrack::fromFractions(const Extents& extents, int first, int last, int clampFirst, int clampLast)
{
    for (UserTrackData* data : data_)
        data->fromFractions(extents, first, last, clampFirst, clampLast);
    UserTrackData::mapKeys(mocapPos_, double(last - first), double(first), {}, {}, true, clampFirst,
                           std::max(clampFirst, clampLast));
}

CurvesGroup* UserTrack::getPositionCurves(const TrackClip& clip) const
{
    const UserTrackData* data = getTrackData(clip.trackClipId());
    if (!data)
        return nullptr;
    auto* group = new CurvesGroup(name_, "userTrack");
    group->addCurve(CurvesGroupCurve("Position", data->positionCurve_, true, true));
    return group;
}

bool UserTrack::setPositionCurve(const TrackClip& clip, const UniqueId& parameterId, unsigned component,
                                 const BezierParam& curve)
{
    UserTrackData* data = getTrackData(clip.trackClipId());
    if (!data || data->positionCurve_.getId() != parameterId)
        return false;
    data->setPositionCurve(component, curve);
    return true;
}
