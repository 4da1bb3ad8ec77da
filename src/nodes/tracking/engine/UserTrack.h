#pragma once

#include "geometry/BezierAnimParamType.h"
#include "geometry/Point3Param.h"
#include "geometry/types/Matrix3.h"
#include "geometry/types/Matrix3x4.h"
#include "geometry/types/Matrix4.h"
#include "geometry/types/Point2.h"
#include "geometry/types/Vector3.h"
#include "utils/UndoObject.h"
#include "utils/UniqueLabel.h"

#include <QColor>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class BezierParam;
class CurvesGroup;
class FloatRectangle;
class IOReadBuffer;
class IOWriteBuffer;
class Raster;
class TrackClip;
class UserTrackData;
class XMLElement;
struct Extents;

// One image feature followed through the frames of one or more clips: its
// identity and presentation, one data block per clip, its solved and
// surveyed 3-D positions and the solver's settings. This is the shared
// tracker type of the whole program.
class UserTrack : public UndoObject, public UniqueLabel
{
public:
    // The record version written; records of newer versions are refused.
    static constexpr int FILE_VERSION = 27;

    UserTrack();
    // An automatic track is not a hard constraint.
    UserTrack(const std::string& name, bool isAuto);
    // A copy keeps the id of its source and deep-copies every data block
    // and every kept window.
    UserTrack(const UserTrack& other);
    // The record of a data file of the given version, fields it predates at
    // their defaults, blocks without a valid frame range dropped. A broken
    // record (short, corrupt, or of a version newer than FILE_VERSION)
    // fails the buffer, keeps what was read before the damage, is logged
    // and is described in error when given.
    UserTrack(IOReadBuffer& buffer, int version, std::string* error = nullptr);
    UserTrack& operator=(const UserTrack&) = delete;
    ~UserTrack() override;

    UserTrack* clone() const override;

    // The record at FILE_VERSION.
    void write(IOWriteBuffer& buffer) const;
    // Replaces the track by the "userTrack" element of an older project
    // file; true when it held at least one data block.
    bool setXML(const XMLElement& element);

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    const UniqueId& getGroup() const { return group_; }
    void setGroup(const UniqueId& group) { group_ = group; }
    bool isAuto() const { return auto_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }

    // The per-clip data list. Blocks are found by clip id, first match.
    UserTrackData* getTrackData(const UniqueId& clipId) const;
    // The clip's block, appended (windows scaled from the clip's image)
    // when missing.
    UserTrackData* createTrackData(const TrackClip& clip, float patternScale, float searchScale);
    // Appends a copy unless a block of the same clip exists.
    void addTrackData(const UserTrackData& data);
    bool removeTrackData(const UniqueId& clipId);
    // Deletes every block of another clip; true when exactly one is left.
    bool keepTrackData(const UniqueId& clipId);
    // Deletes every data block, then the kept windows.
    void clearTrackData();
    // Deletes every kept reference and gradient window.
    void clearReferenceWindows();
    void getClipIds(std::vector<UniqueId>& out) const;

    // (0, 0) without data for the clip.
    Point2 getTrackPosition(const TrackClip& clip, int frame) const;
    // Keys the position with the given flags (creating the clip's data) and
    // the score, with illumination offsets 0.
    void setTrackPosition(const TrackClip& clip, int frame, int flags, const Point2& position, float score);
    bool isKeyedOrTracked(const TrackClip& clip, int frame) const;
    // -1 without data for the clip (reported on standard output, listing
    // the clips the track has data for).
    int getStartFrame(const TrackClip& clip) const;
    int getEndFrame(const TrackClip& clip) const;
    // The motion-capture curve follows the range even without clip data.
    void setStartFrame(const TrackClip& clip, int frame);
    void setEndFrame(const TrackClip& clip, int frame);
    // True without data for the clip.
    bool isValidFrame(const TrackClip& clip, int frame) const;

    bool hasLayer(const TrackClip& clip, const UniqueId& layerId) const;
    bool hasLayer(const UniqueId& layerId) const;
    void addLayer(const TrackClip& clip, const UniqueId& layerId);
    void removeLayer(const TrackClip& clip, const UniqueId& layerId);
    void remapIds(const std::map<UniqueId, UniqueId>& idMap);

    // Refresh this track's blocks from other's blocks of the same clips.
    void copyPaths(const UserTrack& other);
    void copyTrimmedRanges(const UserTrack& other);
    void resetPatternTransforms();

    // Frames fromFrame..toFrame within the clip's range: those with a
    // measurement that are keyed or tracked, and the estimated ones with
    // their neighbours (the stretches editors draw as estimated).
    void getFrameMarkers(const TrackClip& clip, int fromFrame, int toFrame, std::vector<int>& keyedOrTracked,
                         std::vector<int>& estimated) const;
    // Keyed, valid frames of the clip's data within fromFrame..toFrame.
    void getKeyedFrames(const TrackClip& clip, int fromFrame, int toFrame, std::vector<int>& out) const;
    // Frames with a motion-capture key, for a solved motion-capture track.
    void getMocapKeyFrames(std::vector<int>& out) const;

    // The 3-D point: the motion-capture value at a frame >= 0 of a
    // motion-capture track, else the solved position.
    Vector3 getPosition(int frame) const;
    Vector3 getMocapPos(double time) const;
    void setMocapPos(int frame, const Vector3& point);
    int getMocapStartFrame() const;
    int getMocapEndFrame() const;
    // The solved (or motion-capture) point through a camera projection,
    // optionally after a group transform. Reported for an unsolved track.
    Point2 getProjection(double frame, const Matrix3x4& projection) const;
    Point2 getProjection(double frame, const Matrix4& group, const Matrix3x4& projection) const;
    Point2 getSurveyProjection(const Matrix3x4& projection) const;
    Point2 getSurveyProjection(const Matrix4& group, const Matrix3x4& projection) const;
    // False (reported) for a track neither solved nor surveyed.
    bool inFrontOfCamera(double frame, const Matrix3x4& projection) const;
    bool inFrontOfCamera(double frame, const Matrix4& group, const Matrix3x4& projection) const;

    // Changes of the scene's coordinates, applied to whichever of the
    // solved, motion-capture and surveyed positions the track holds.
    void scale(double s);
    void rotate(const Matrix3& m);
    void translate(const Vector3& v);
    void transform(const Matrix4& m);
    // To or from an outside convention (handedness, up axis), all three
    // positions whatever the flags.
    void toCoordinateSystem(int handedness, int upAxis);
    void fromCoordinateSystem(int handedness, int upAxis);

    // Every block (see UserTrackData) and the motion-capture key times.
    void toFractions(const Extents& extents, int first, int last);
    void fromFractions(const Extents& extents, int first, int last, int clampFirst, int clampLast);

    // A new group holding a copy of the clip's position curve, owned by the
    // caller; null without data for the clip.
    CurvesGroup* getPositionCurves(const TrackClip& clip) const;
    // Replaces one component of the clip's position curve when that curve
    // is the parameter parameterId.
    bool setPositionCurve(const TrackClip& clip, const UniqueId& parameterId, unsigned component,
                          const BezierParam& curve);

    void setColour(const QColor& colour);
    // The track's own colour, or the process-wide tracker colour.
    QColor getColour() const;

    // Results of track and stereoTransfer.
    static constexpr int TRACK_DONE = 0;    // the target frame holds a new tracked key
    static constexpr int TRACK_OUTSIDE = 1; // the pattern left the image
    static constexpr int TRACK_NO_DATA = 2; // no data or arguments, or the match was rejected
    // Follows the track from fromFrame to toFrame of the clip, whose images
    // are fromRaster and toRaster (same window), and keys toFrame as
    // tracked. newReference cuts new reference windows from fromFrame
    // (otherwise the settings' reference mode decides, and the windows kept
    // by the last step are matched); ignoreFailure keys whatever the score;
    // checkConsistency allows the settings' prediction test. Sets
    // trackFailed_ and clears it on success; fromFrame == toFrame does
    // nothing and answers TRACK_DONE. Not for two threads on one track.
    int track(const TrackClip* clip, const Raster* fromRaster, const Raster* toRaster, int fromFrame, int toFrame,
              bool newReference, bool ignoreFailure, bool checkConsistency);
    // Finds the track of fromClip at frame in the other eye's image and keys
    // it in toClip's data, which is made from the from data when missing.
    // searchWindow holds the offsets searched across the pair; refinePasses
    // applies without shape refinement, withGradients with it. Always
    // replaces the kept windows; leaves trackFailed_ alone.
    int stereoTransfer(const TrackClip* fromClip, const TrackClip* toClip, const Raster* fromRaster,
                       const Raster* toRaster, int frame, int refinePasses, bool ignoreFailure, bool withGradients,
                       const FloatRectangle& searchWindow);

    std::string name_ = "Unknown";
    float colour_[3] = {1.0f, 1.0f, 0.0f};
    bool hasColour_ = false;
    float pointColour_[3] = {1.0f, 1.0f, 1.0f};
    UniqueId group_;
    bool selected_ = false;
    bool trackFailed_ = false;
    bool auto_ = false;
    bool hard_ = true;
    bool locked_ = false;
    bool solved_ = false;
    Vector3 solvedPos_;
    Vector3 solvedUncertainty_;
    bool survey_ = false;
    Vector3 surveyPos_;
    double surveyUncertainty_ = 0.0;
    bool mocap_ = false;
    bool rigid_ = false;
    BezierAnimParamType<Point3Param> mocapPos_;
    bool active_ = true;
    double weight_ = 1.0;
    double distance_ = -1.0;
    double distanceUncertainty_ = -1.0;
    int32_t baseFrame_ = -1;
    bool export_ = true;
    std::vector<Raster*> referenceWindows_;
    std::vector<Raster*> gradientWindows_;
    std::vector<UserTrackData*> data_;
    bool autoSkip_ = false;
    bool scriptCopy_ = false;
    float motionWeight_ = 1.0f;
    float markerSize_ = -1.0f;
    int32_t solverIndex_ = -1;
    // Index of the active solver constraint the track belongs to in the
    // solve under way, -1 for none; not stored.
    int32_t constraintIndex_ = -1;

private:
    // Applies map to every position the track holds: all of them, or only
    // those its flags mark.
    template <class Map>
    void mapPositions(Map map, bool whateverTheFlags);

    bool read(IOReadBuffer& buffer, int version, std::string& error);
};
