#pragma once

#include "geometry/types/IntRectangle.h"
#include "tree/TrackingTreeNode.h"
#include "utils/SequenceFileName.h"
#include "utils/UniqueId.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class AutoCornerMap;
class BackgroundProgressReceiver;
class FlowFrame;
class MultiThreader;
class MultiThreaderParam;
class Raster;
class SceneObject;
class TrackClip;
class TrackingPyramid;
class UserTrack;
class UserTrackData;
class XMLElement;
struct Extents;
struct TrackingParams;

// The node of automatic feature tracking: the tracker's parameters, the
// tracks the run makes (handed downstream, above all to the camera solver),
// the frames to skip, a region of interest and the group the tracks leave
// in. Parameters live in the project XML, tracks in a data file of the
// node's own below "project:/metadata".
class Auto2DNode : public TrackingTreeNode
{
public:
    static const char* const TYPE_STRING_;
    // Newest data-file version this reader knows.
    static constexpr int32_t FILE_VERSION_ = 27;

    explicit Auto2DNode(const std::string& name);
    Auto2DNode(const Auto2DNode& other, bool withoutData);
    ~Auto2DNode() override;

    Auto2DNode& operator=(const Auto2DNode&) = delete;

    std::string nodeType() const override;
    virtual std::string displayName() const;
    // A full copy keeps the data-file name; a light one (light true) has
    // neither tracks nor skipped frames.
    Auto2DNode* clone(bool light) const override;
    virtual Auto2DNode* copyWithoutData() const;
    // A full copy under a new data-file name, written at once.
    virtual Auto2DNode* duplicate() const;
    // Takes over another auto-track node's settings and tracks, then writes
    // the data file (undo and redo restore a node this way).
    void copyFrom(const TrackingTreeNode& other) override;
    XMLElement* getXML() const override;
    bool setXML(const XMLElement& element) override;
    // The node carries the base's mask-tracking and image-enhance state.
    bool hasMaskTracking() const { return true; }
    bool hasEnhanceState() const { return true; }
    // The scene object arriving at the input of the same number with the
    // node's tracks added, each cut down to its data on that scene's first
    // view, all in the current group.
    SceneObject* modifySceneObject(int port) const override;
    // False, logged, when the data could not be stored; the previous file is
    // then left as it was.
    bool writeFiles() override;
    // False when the file is missing or could not be read whole; a damaged
    // file is logged and moved aside, keeping the tracks read before the
    // damage.
    bool readFiles() override;
    bool unlinkFiles() override;
    void runInBackground(BackgroundProgressReceiver* receiver) override;
    void cancelInBackground() override;
    // Linking changes the images, so the region of interest is unset.
    void outputInvalidated() override;
    int numAvailableInputLabels() const override { return isStereo() ? 2 : 1; }
    virtual bool isStereo() const { return false; }

    // The seam of the automatic tracking run (autoTrack without an editor
    // or preview): the run's code installs it, runInBackground calls it
    // after the base. Until one is installed a background run logs that
    // there is nothing to run and leaves the tracks alone.
    using BackgroundRun = std::function<void(Auto2DNode& node)>;
    static void setBackgroundRun(BackgroundRun run);

    // The twenty-one tracking parameters to their defaults; nothing else.
    void resetParameters();
    // Fits window, search and stereo to the clip's width when one of them is
    // unset, and holds minLength to the clip's length.
    void setClipDefaults(const TrackClip& clip);
    void newFileName();
    void applyTrackingParameters(UserTrackData* data) const;
    // "Auto" and the number in six digits; the node is not changed.
    UserTrack* createTracker(int number, float red, float green, float blue) const;
    UserTrackData* initTrackerData(UserTrack* track, const TrackClip* clip, int first, int last, double x,
                                   double y) const;
    int getMaxAutoNumber() const;
    UserTrack* findTracker(const std::string& name) const;
    void addTracker(UserTrack* track);
    void addTrackers(const std::vector<UserTrack*>& tracks);
    bool deleteTracker(const UniqueId& id);
    bool deleteTracker(int index);
    void deleteAllTrackers();
    const std::vector<UserTrack*>& getTrackers() const { return trackers_; }

    bool isSkippedFrame(int frame) const;
    void addSkipFrame(int frame);
    void removeSkipFrame(int frame);
    const std::vector<int>& getSkipFrames() const { return skipFrame_; }

    const UniqueId& getCurrentGroupId() const { return currentId_; }
    const UniqueId& getNewGroupId() const { return newId_; }

    // The stored (unexpanded) data-file name.
    const SequenceFileName& getFileName() const { return fileName_; }

    bool cancelRequested() const { return cancelRequest_.load(); }
    void setCancelRequest(bool cancel) { cancelRequest_.store(cancel); }

    // The steps of an automatic tracking run, in files of their own:
    // Auto2DNodeSolver.cpp, Auto2DNodeConsistency.cpp, Auto2DNodeStereo.cpp.
    //
    // Per-index job of the multi-threader over an AutoTrackMTParams: moves
    // one track of the step list from the from frame to the to frame, keys
    // it there, or ends it at the from frame when the search fails or the
    // match lies in the region's outer band (1% of its smaller side).
    static void trackFeature(int index, MultiThreaderParam* params);
    // Ends, before frame, every running track whose position or pattern
    // window corner at frame lies on a non-zero byte of the A8 mask (the
    // working frame's mask, scaled from the clip's image size).
    static void checkMaskOverlap(const std::vector<UserTrack*>& trackers, const TrackClip* clip, int frame,
                                 int direction, const Raster& mask);
    // The flow field from one working frame to the next; false, the field
    // left as it was, when no flow engine can compute it.
    bool computeOpticalFlow(const Raster& from, const Raster& to, FlowFrame& flow) const;
    // Ends the tracks of the step list whose motion from a to b disagrees
    // with the other tracks': kind 1 a free camera, 2 a rotating camera, 3
    // and more the local motion of their neighbours (tighter from 4 on).
    // w0 x h0 is the working region's size, region the working region.
    void checkConsistency(int kind, const std::vector<UserTrack*>& steps, const TrackClip* clip, int a, int b, int w0,
                          int h0, float fx, float fy, const IntRectangle& region, int direction);
    // Settings of the searches from one eye into the other.
    TrackingParams stereoSearchParams() const;
    // Searches every selected corner of the map (first eye, detection
    // level) in the second eye's pyramid of the same frame and records where
    // it was found. The pyramids search the stereo extents meanwhile and the
    // normal ones again afterwards.
    void matchStereoCorners(MultiThreader& threader, TrackingPyramid& first, TrackingPyramid& second, int level,
                            const IntRectangle& region, const Extents& search, const Extents& stereo,
                            AutoCornerMap& map) const;
    // Per-index job of matchStereoCorners over a StereoCornerMTParams.
    static void matchStereoCorner(int index, MultiThreaderParam* params);
    // Per-index job over an AutoTrackMTParams whose pyramids are the two
    // eyes' to-frame pyramids: keys the track's to-frame position into its
    // second-eye data, or ends the track in both eyes at the from frame.
    static void transferFeature(int index, MultiThreaderParam* params);

    // Tracking parameters, read and written directly by the editor and the
    // scripting setters.
    int channels_;
    int window_;
    int search_[2];
    int stereo_[2];
    int candidate_;
    int target_;
    float select_;
    int sep_;
    float fail_;
    int minLength_;
    bool illum_;
    bool blur_;
    int consistency_;
    bool predict_;
    bool spread_;
    bool guided_;
    int scale_;
    int proxy_;
    int mode_;
    int deform_;
    bool back_;

    int startFrame_ = -1;
    int endFrame_ = -1;
    IntRectangle roi_;
    UniqueId countId_;
    UniqueId currentId_;
    UniqueId newId_;
    std::string newName_ = "Unnamed";

private:
    void copySettings(const Auto2DNode& other);
    void copyTracks(const Auto2DNode& other);
    // The expanded data-file path when the stored name lies inside the
    // project's metadata folder; empty (logged with `action`) otherwise.
    std::string dataFilePath(const char* action) const;
    // Logs the problem, moves the damaged file aside and, when that fails,
    // takes a new name so that no later write or unlink touches it.
    void keepDamagedFile(const std::string& path, const std::string& problem);

    std::vector<UserTrack*> trackers_;
    std::vector<int> skipFrame_;
    SequenceFileName fileName_;
    std::atomic<bool> cancelRequest_ {false};
};
