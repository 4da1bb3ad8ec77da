#pragma once

#include "geometry/BezierAnimParamType.h"
#include "geometry/FloatParam.h"
#include "geometry/Point2Param.h"
#include "geometry/Point3Param.h"
#include "geometry/types/FloatRectangle.h"
#include "geometry/types/Matrix3.h"
#include "geometry/types/Point2.h"
#include "nodes/tracking/engine/FramePair.h"
#include "nodes/tracking/engine/TrackingParams.h"
#include "utils/UniqueId.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Camera;
class IOReadBuffer;
class IOWriteBuffer;
class LensModel;
class Raster;
class TrackClip;
class XMLElement;
struct Extents;

// The data of one track on one clip: its 2-D path with per-key flags, the
// match scores and illumination offsets per frame, its frame range, the
// hidden and trimmed stretches, the pattern and search windows, the
// tracking settings, the pattern offset and the last pattern shape.
class UserTrackData
{
public:
    // Values of a position key's flags word; a key is one or the other, and
    // a frame with neither (or no key) is estimated.
    static constexpr int KEYED = 2;
    static constexpr int TRACKED = 4;
    // Frames beyond this are taken as damage when read: no footage is that
    // long, and ranges size per-frame flag lists.
    static constexpr int32_t MAX_FRAME = 10000000;

    UserTrackData();
    // Frame range of the clip, windows sized from its image.
    UserTrackData(const TrackClip& clip, float patternScale, float searchScale);
    // The record of a data file of the given version, fields it predates
    // at their defaults. Damage (a short or corrupt record, a version newer
    // than UserTrack::FILE_VERSION) fails the buffer and leaves the fields
    // not yet read at their defaults; a frame range beyond MAX_FRAME is
    // refused, leaving the range -1, -1 with the record consumed. Both are
    // described in error when given (the caller reports them), else logged.
    UserTrackData(IOReadBuffer& buffer, int version, std::string* error = nullptr);
    UserTrackData(const UserTrackData& other) = default;
    UserTrackData& operator=(const UserTrackData& other) = default;
    ~UserTrackData();

    // Windows are usable when the origin lies strictly inside and each side
    // is at least 3 pixels.
    static bool isValidWindow(const FloatRectangle& window);

    // Per-frame data.
    void setKey(int frame, int flags, const Point2& position, float score, const Vector3& adjust);
    Point2 getPosition(int frame) const;
    // Linear between the values at the two frames around t.
    Point2 getPosition(double t) const;
    float getScore(int frame) const;
    float getScore(double t) const;
    // x, y and the score.
    Vector3 getPositionAndScore(int frame) const;
    void setScore(int frame, float score);
    Vector3 getAdjust(int frame) const;
    // Direction 0 removes the keys at frame, -1 those from the in point to
    // frame - 1, +1 those from frame + 1 to the out point.
    void removeKeys(int frame, int direction);
    void setPositionCurve(unsigned component, const BezierParam& curve);
    void setScoreCurve(unsigned component, const BezierParam& curve);
    void setStartFrame(int frame);
    void setEndFrame(int frame);
    // Moves the range, the keys and the stretches by delta frames; nothing
    // moves below frame 0 (keys that would are dropped).
    void offsetFrames(int delta);
    void copyPath(const UserTrackData& other);
    void copyTrimmedRanges(const UserTrackData& other);

    // Key flags, read from the x curve and written on both.
    bool isKeyed(int frame) const;
    bool isTracked(int frame) const;
    void setKeyed(int frame);
    void setTracked(int frame);

    // False, changing nothing, for an unusable window or (unless forced) one
    // that does not strictly enclose the pattern window.
    bool setSearchWindow(const FloatRectangle& window, bool force);
    // False, changing nothing, for an unusable window or (unless forced) one
    // not strictly inside the search window.
    bool setPatternWindow(const FloatRectangle& window, bool force);
    // Square windows proportional to the larger side of the clip's image.
    void initWindows(const TrackClip& clip, float patternScale, float searchScale);

    // Hidden and trimmed stretches; frames outside a valid range count as
    // hidden but not trimmed.
    bool isHidden(int frame) const;
    bool isTrimmed(int frame) const;
    bool isValidFrame(int frame) const;
    // Direction 0: frame is shown; -1 / +1: some frame of the range before /
    // after it is shown.
    bool hasVisibleFrame(int frame, int direction) const;
    // Hides or shows frame (direction 0), or the frames from it back to the
    // frame after the previous keyed frame (-1) or on to the frame before
    // the next one (+1).
    void setHideShow(int frame, bool hide, int direction);
    void hideFrames(int frame, int direction) { setHideShow(frame, true, direction); }
    void showFrames(int frame, int direction) { setHideShow(frame, false, direction); }
    // One flag per frame from the in point on; set flags become stretches.
    void setHiddenRanges(const std::vector<uint8_t>& flags);
    void setTrimmedRanges(const std::vector<uint8_t>& flags);

    // The record at UserTrack::FILE_VERSION.
    void write(IOWriteBuffer& buffer) const;
    // The "utd" element of older project files, into a new block; true
    // when it names a clip.
    bool setXML(const XMLElement& element);
    // Joins another block of the same clip: the union of the ranges, keys
    // (other's win on a shared frame) and layers; a frame stays hidden or
    // trimmed only when both blocks hide or trim it.
    void merge(const UserTrackData& other);

    // Measurement arrays: one entry per frame fromFrame..toFrame. 1 where
    // the block measures the frame (in range, neither hidden nor trimmed).
    void fillMeasurementArray(int fromFrame, int toFrame, uint8_t* array) const;
    // 1 where the solver should start out trimming: outside the range or
    // hidden.
    void fillTrimArray(int fromFrame, int toFrame, uint8_t* array) const;
    // value into the entry of every frame a pair covers; others untouched.
    static void renderPairs(const std::vector<FramePair>& pairs, int fromFrame, int toFrame, uint8_t* array,
                            uint8_t value);

    // The path through the lens: from the distorted image (extentsA) into
    // the undistorted one (extentsB), and back, at the camera's focal
    // length of each key. An unset crop maps between the full images.
    void inverseLensTransform(const Camera& camera, const LensModel& lens, const Extents& extentsA,
                              const Extents& extentsB);
    void lensTransform(const Camera& camera, const LensModel& lens, const Extents& extentsA,
                       const Extents& extentsB, const Extents& crop);
    // The path moved from one image window onto another.
    void rescale(const Extents& from, const Extents& to);

    // The form clip tracker layers keep: frames as fractions of first..last
    // (the range fixed-point, x 100000), positions and windows as fractions
    // of extents.
    void toFractions(const Extents& extents, int first, int last);
    // Back, frames clamped to clampFirst..clampLast.
    void fromFractions(const Extents& extents, int first, int last, int clampFirst, int clampLast);

    // Rebuilds every key of every component curve at time t · timeScale +
    // timeOffset (held to lo..hi when clamp is set) with the value of
    // component c mapped as v · valueScale[c] + valueOffset[c] (identity
    // past the arrays' size); flags and handles follow, and a key landing
    // on the previous one replaces it. The range maps the same way.
    static void mapKeys(BezierAnimParam& curve, double timeScale, double timeOffset,
                        const std::vector<double>& valueScale, const std::vector<double>& valueOffset, bool clamp,
                        double lo, double hi);

    // Keys frame (keyed, score 0) on the weighted centre of the feature in
    // the pattern window: pixels unlike the window's border and near its
    // centre weigh most. Without a usable pixel the position is kept.
    void centreWeight(const Raster& raster, int frame);

    // Metadata layers of the clip the data belongs to; the nil id is never
    // listed.
    bool hasLayer(const UniqueId& id) const;
    void addLayer(const UniqueId& id);
    void removeLayer(const UniqueId& id);
    // Replaces the clip id and layer ids by their new ids; ids that map to
    // nil (or are missing) stay.
    void remapIds(const std::map<UniqueId, UniqueId>& idMap);

    UniqueId clipId_;
    int32_t inPoint_ = -1;
    int32_t outPoint_ = -1;
    std::vector<UniqueId> layers_;
    FloatRectangle searchWindow_{-102.4f, 102.4f, -102.4f, 102.4f};
    FloatRectangle patternWindow_{-51.2f, 51.2f, -51.2f, 51.2f};
    TrackingParams trackingParams_;
    Point2 offset_;
    Matrix3 patternTransform_;
    BezierAnimParamType<Point2Param> positionCurve_;
    BezierAnimParamType<FloatParam> scoreCurve_;
    BezierAnimParamType<Point3Param> adjustCurve_;
    std::vector<FramePair> hidden_;
    std::vector<FramePair> trimmed_;

private:
    // False when the record is broken (the buffer is then failed).
    bool read(IOReadBuffer& buffer, int version, std::string& error);
    int keyFlags(int frame) const;
    void setKeyFlags(int frame, int flags);
    // inside for the frames of fromFrame..toFrame within the in and out
    // points, its opposite for the rest; true when the span meets that range.
    bool fillRangeArray(int fromFrame, int toFrame, uint8_t* array, uint8_t inside) const;
    static void rebuildRanges(std::vector<FramePair>& ranges, const std::vector<uint8_t>& flags, int inPoint,
                              int outPoint);
};
