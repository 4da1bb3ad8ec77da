#pragma once

#include "geometry/BezierAnimParamType.h"
#include "geometry/BezierCurve1D.h"
#include "geometry/FloatParam.h"
#include "geometry/types/Extents.h"
#include "geometry/types/Matrix3x4.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "nodes/solver/CameraSolveData.h"
#include "nodes/solver/CameraSolveFunctions.h"
#include "nodes/solver/CameraSolvePose.h"
#include "tree/TrackingTreeNode.h"
#include "utils/SequenceFileName.h"
#include "utils/UniqueId.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class Camera;
class CameraSolveData;
class LensModel;
class RasterClip;
class SceneObject;
class TrackerConstraint;
class UserTrack;

// A frame that the solve leaves out: the input index and the frame.
struct SkipFrame
{
    int32_t input = 0;
    int32_t frame = 0;
    bool operator==(const SkipFrame& other) const { return input == other.input && frame == other.frame; }
};

// The objective form every solver step hands to the minimiser: reads *m and
// *n, unpacks x, writes m residuals and returns 1.
using CameraSolveObjective = int (*)(void* data, int* m, int* n, const double* x, double* residuals, int* flag);

// The camera-solve node: one camera and one optional lens model per input,
// the working copies of the upstream trackers with their solved positions,
// tracker constraints, skip frames and the stereo rig settings, and the
// solver that fills them.
//
// The solver is spread over the CameraSolveNode*.cpp files, one stage each;
// their declarations are grouped below by file. Every solver operation runs
// on the calling thread; multi-threaded passes work on their own clones of
// job records and merge under one mutex, ties broken by the lower job index.
class CameraSolveNode : public TrackingTreeNode
{
public:
    // ---- Node (CameraSolveNode.cpp) ----
    // Input and output counts 1, stereo defaults, a fresh data file name;
    // nothing is written to disk.
    explicit CameraSolveNode(const std::string& name);
    // Copies every setting (data file name included; not the solver
    // scratch). Unless settingsOnly, also deep-copies the hint camera,
    // constraints, cameras, lens models, trackers and skip frames.
    CameraSolveNode(const CameraSolveNode& other, bool settingsOnly);
    ~CameraSolveNode() override;

    std::string nodeType() const override; // "CameraSolve"
    virtual std::string displayName() const; // "Camera Solver"
    // light: settings only (CameraSolveNode(other, true)); else a full copy
    // that shares the data file name.
    TrackingTreeNode* clone(bool light) const override;
    // The base's settings, then every setting and a deep copy of all data of
    // another camera-solve node (the old data freed first); then writeFiles.
    void copyFrom(const TrackingTreeNode& other) override;
    void assignNewDataFileName();
    const SequenceFileName& getDataFileName() const { return dataFileName_; }

    // The output of a port: the base's scene object with camera `port` (with
    // look-at distances at the convergence point for a converged stereo
    // rig) and lens model `port` as view 0, the tracker group's transform
    // reset, the solve state of the node's trackers copied onto the output
    // trackers (with their undistorted paths when the port has a lens
    // model), inactive trackers removed.
    SceneObject* modifySceneObject(int port) const override;
    // The extents of camera `port` when it exists, else the base's.
    Extents getROI(int port) const override;
    // The base's region of interest of an input, whatever the cameras.
    Extents getInputROI(int idx) const;
    bool canAddInputs() const override { return true; }
    // True exactly when input `port` has a lens model.
    bool providesNodeRasterClip(int port) const;

    virtual bool isStereoNode() const { return false; }
    // One camera and lens model per input (see the source); then writeFiles.
    virtual void resizeCameras();
    // A clone of the input's first upstream camera, else a default camera
    // for the input's clip; null without either. Named "Camera%02d".
    Camera* createDefaultCamera(unsigned idx) const;

    // Per-input cameras and lens models; out-of-range indices give null and
    // store nothing. The setters take ownership and free the old entry.
    int getNumCameras() const { return int(cameras_.size()); }
    Camera* getCamera(unsigned idx) const;
    LensModel* getLensModel(unsigned idx) const;
    void setCamera(unsigned idx, Camera* camera);
    void setLensModel(unsigned idx, LensModel* lensModel);
    bool hasLensModel() const;
    void deleteCameras();
    Camera* getHintCamera() const { return hintCamera_; }
    // Takes ownership; the old one is freed.
    void setHintCamera(Camera* camera);
    bool getUseHint() const { return useHint_; }
    void setUseHint(bool on) { useHint_ = on; }

    // Trackers: the node's working copies, owned by the node.
    std::vector<UserTrack*>& getTrackers() { return trackers_; }
    const std::vector<UserTrack*>& getTrackers() const { return trackers_; }
    // Frees every tracker and empties the list.
    void deleteTrackers();
    int getNumSolvedTrackers(bool selectedOnly) const;
    int getNumSelectedTrackers(bool solvedOnly) const;
    UserTrack* findTracker(const UniqueId& id) const;
    static int indexOfId(const UniqueId& id, const std::vector<UserTrack*>& list);

    // Constraints, owned by the node.
    const std::vector<TrackerConstraint*>& getConstraints() const { return constraints_; }
    TrackerConstraint* findConstraint(const UniqueId& id) const;
    // Names it "Constraint%04d" with the lowest free number and appends it
    // (ownership passes to the node).
    void addConstraint(TrackerConstraint* constraint);
    void deleteConstraint(const UniqueId& id);
    void deleteConstraints();

    // Frames left out of the solve.
    const std::vector<SkipFrame>& getSkipFrames() const { return skipFrames_; }
    bool isSkipFrame(int input, int frame) const;
    void addSkipFrame(int input, int frame);
    void removeSkipFrame(int input, int frame);

    // Stereo settings. Unit codes: 0 mm, 1 cm, 2 inches, 3 metres; stored in
    // metres. Setters of the plain values return the stored value.
    static double convertDistanceUnits(double x, int from, int to);
    double getInterocular(double frame, int units) const;
    double getConvergence(double frame, int units) const;
    void setInterocular(double frame, double value, int units);
    void setConvergence(double frame, double value, int units);
    double getVerticalOffset(int units) const;
    double setVerticalOffset(double value, int units);
    double getDepthOffset(int units) const;
    double setDepthOffset(double value, int units);
    double getMinInterocular(int units) const;
    double setMinInterocular(double value, int units);
    double getMaxInterocular(int units) const;
    double setMaxInterocular(double value, int units);
    double getMinConvergence(int units) const;
    double setMinConvergence(double value, int units);
    double getMaxConvergence(int units) const;
    double setMaxConvergence(double value, int units);
    double getRollOffset() const { return rollOffset_; }
    void setRollOffset(double degrees) { rollOffset_ = degrees; }
    double getPitchOffset() const { return pitchOffset_; }
    void setPitchOffset(double degrees) { pitchOffset_ = degrees; }
    std::string getInterocularUnitsName() const;
    int getInterocularState() const { return interocularState_; }
    void setInterocularState(int state) { interocularState_ = state; }
    int getConvergenceState() const { return convergenceState_; }
    void setConvergenceState(int state) { convergenceState_ = state; }
    bool getInterocularVariable() const { return interocularVariable_; }
    void setInterocularVariable(bool on) { interocularVariable_ = on; }
    bool getConvergenceVariable() const { return convergenceVariable_; }
    void setConvergenceVariable(bool on) { convergenceVariable_ = on; }
    int getStereoSolve() const { return stereoSolve_; }
    // Mode 0 turns the stereo-derived cameras from index 1 on back into
    // plain cameras named "Camera%02d".
    void setStereoSolve(int mode);
    // A stereo node with exactly two cameras, both present.
    bool isStereo() const;
    void rebuildStereoCamera();
    void resetStereoSettings();

    // Solve settings.
    const UniqueId& getTrackerGroup() const { return trackerGroup_; }
    void setTrackerGroup(const UniqueId& group) { trackerGroup_ = group; }
    bool getAutoInitialFrames() const { return autoInitialFrames_; }
    void setAutoInitialFrames(bool on) { autoInitialFrames_ = on; }
    int getInitialFrameA() const { return initialFrameA_; }
    int getInitialFrameB() const { return initialFrameB_; }
    void setInitialFrames(int a, int b)
    {
        initialFrameA_ = a;
        initialFrameB_ = b;
    }
    int getStartFrame() const { return startFrame_; }
    int getEndFrame() const { return endFrame_; }
    void setSolveRange(int start, int end)
    {
        startFrame_ = start;
        endFrame_ = end;
    }
    int getFrameStep() const { return frameStep_; }
    void setFrameStep(int choice) { frameStep_ = choice; }
    // The step in frames of the frame-step choice: 1, 2, 5, 10 (else 1).
    int getFrameStepFrames() const;
    bool getConstInitialFocal() const { return constInitialFocal_; }
    void setConstInitialFocal(bool on) { constInitialFocal_ = on; }
    double getMinTrackerDistance() const { return minTrackerDistance_; }
    double getMaxTrackerDistance() const { return maxTrackerDistance_; }
    void setTrackerDistance(double minimum, double maximum)
    {
        minTrackerDistance_ = minimum;
        maxTrackerDistance_ = maximum;
    }
    bool getInitialOnly() const { return initialOnly_; }
    void setInitialOnly(bool on) { initialOnly_ = on; }
    bool getExhaustive() const { return exhaustive_; }
    void setExhaustive(bool on) { exhaustive_ = on; }
    bool isAbortRequested() const { return abortRequested_.load(std::memory_order_acquire); }
    void setAbortRequested(bool on) { abortRequested_.store(on, std::memory_order_release); }
    // end of CameraSolveNode.cpp

    // ---- Solver conventions (CameraSolveNodeSolver.cpp) ----
    // The variable maps, imageResidual, the projection builders and the ray
    // points are free functions in CameraSolveFunctions.h; the pose helpers
    // in CameraSolvePose.h; isSolveAborted in SolveAbort.h; progress and
    // message boxes go through SolveProgress and SolveMessageHandler.
    // The one call into minimiseLM: sets data->robust_, then minimises; false
    // when m < n or the minimiser refuses the problem.
    static bool solveLM(bool robust, CameraSolveObjective objective, CameraSolveData* data, int m, int n, double* x,
                        double epsfcn);
    // Packs the camera-motion variables: translation components (constraint
    // 2..5) then rotation angles (rotate), each in x, y, z order, locked bits
    // left out. Returns the count.
    static int fetchMotionVariables(int translationConstraint, bool rotate, int translationLock, int rotationLock,
                                    int& translationMask, int& rotationMask);
    // The mean distance from the first pose to where the other poses'
    // viewing rays pass nearest its own, on the side (front or back) with
    // more crossings; 0 when no pair crosses skew.
    static double calcOffRadius(const std::vector<Vector3>& positions, const std::vector<Quaternion>& rotations);
    // calcOffRadius of the pose at frame and the poses at the camera's other
    // transform keys.
    static double getOffRadius(const Camera& camera, int frame);
    // A new camera derived from the primary through the rig at every key
    // that is a skip frame of neither input; null unless a linked stereo
    // solve. Owned by the caller.
    Camera* buildStereoCamera(const Camera& primary) const;
    // Re-keys a stereo-derived camera 1 at the frame from camera 0.
    void updateStereoCamera(int frame);
    // A solver message: to the log, then by run mode to logInfo (command
    // line), the question interface or standard output (interactive).
    void report(const std::string& text, bool popup) const;
    // Half the mean number of solve-list trackers measured per frame of
    // [first, last] on the camera's clip, held to [6, 20].
    int getInitialTrackerCount(const Camera& camera, int first, int last) const;
    // The node's tracker-distance window as centre and half-width; false
    // (both -1) when unset.
    bool getTrackerDistanceRange(double& centre, double& half) const;
    // The base's slot, then a solve of input 0's clip (runBackgroundSolve).
    void runInBackground(BackgroundProgressReceiver* receiver) override;
    // The base's slot, then raises the abort flag that the solve polls.
    void cancelInBackground() override;
    // The background solve of a clip (solveAll: no preview, no log); true
    // when it ran. Defined by the solve driver.
    virtual bool runBackgroundSolve(RasterClip* clip);
    // end of CameraSolveNodeSolver.cpp

    // ---- Tracker working copies and lens undistortion (CameraSolveNodeTrackers.cpp) ----
    // Rebuilds the working copies from the trackers arriving at the inputs
    // (those of the node's tracker group), carrying over the solve state of
    // the copies they replace and undistorting every input with a lens
    // model; the hint camera becomes a copy of input 0's first camera.
    virtual void pullFromUpstream();
    // The solve state (flags, solved position, weight, distance prior and
    // per-clip trims) of from onto to.
    virtual void copyTrackerSolveState(const UserTrack& from, UserTrack& to);
    // The first tracker of list with that id, searched from hint on and
    // then from the start; hint moves past a hit, so lists of one order are
    // walked in step. Null (hint kept) when there is none.
    static UserTrack* findByIdFrom(const std::vector<UserTrack*>& list, const UniqueId& id, int& hint);
    UserTrack* findTrackerFrom(const UniqueId& id, int& hint) const;
    // The trackers' data for the clips of one input (-1: every input)
    // become copies of the upstream data again: distorted paths, trims.
    void restoreTrackerPaths(const std::vector<UserTrack*>& list, int input);
    // Restores the input's paths, then maps them through its lens model (if
    // any) into the undistorted image, whose window the camera takes.
    void undistort(int input);
    // A default lens model that the solver estimates.
    void createAutoLensModel(int input);
    // The lens model of an XML preset file; false (no lens model, paths
    // restored) when the file cannot be read or holds no lens.
    bool createPresetLensModel(int input, const std::string& path);
    void removeLensModel(int input);
    // Working-copy trims of an input's clip become the upstream trims plus
    // the frames listed for each tracker.
    void trimTrackers(int port, const std::vector<struct TrackerTrim>& trimResult);
    // Selection flags of the other node's trackers of the same ids.
    void copyTrackerSelection(const CameraSolveNode& other);
    // end of CameraSolveNodeTrackers.cpp

    // ---- Solve driver (CameraSolveNodeDriver.cpp) ----
    // The whole camera solve of the node from the trackers of clip (input
    // 0's): chooses the trackers and the frame range, settles the initial
    // frames, solves the initial motion, grows the solution frame by frame
    // with structure solves and refinements, and stores the camera (and
    // lens, stereo rig and further cameras). regions holds one region of
    // interest per camera. preview keeps only the end keys and drops the
    // unsolved trackers (for a copy of the node); preview and background
    // suppress the messages of a solve that cannot start. Solver-log lines
    // go to log when given. An abort keeps what was solved and stores it.
    void solve(RasterClip* clip, const std::vector<Extents>& regions, bool preview, bool background,
               class QObject* log);
    // solve with every input's region of interest.
    void solveAll(RasterClip* clip, bool preview, bool background, class QObject* log);
    // Solves the 3-D positions of the active trackers (the selected ones
    // with selectedOnly) that have none yet, against the node's cameras.
    void solveStructure(bool selectedOnly, class QObject* log);
    // end of CameraSolveNodeDriver.cpp

    // ---- Frame solve (CameraSolveNodeFrame.cpp) ----
    // Solves the camera of one frame by resection against the solved
    // trackers (and the second clip of a linked stereo pair): position and
    // rotation offsets from the base pose, the focal length and the
    // convergence when allowed, with priors towards a hint camera; keys the
    // result into the camera (key flag 4). Returns the mean weighted
    // reprojection error in pixels, or -1 (camera untouched) when there are
    // too few observations or the minimiser refuses. A staged call first
    // solves the pose alone, then once more with the focal length and the
    // convergence. The base pose is replaced by the hint's when a
    // translation or rotation prior applies. stereoSettings may be null.
    double solveFrame(bool robust, Camera* hint, Camera* camera, int frame, Vector3* basePosition,
                      Quaternion* baseRotation, Vector3* referencePosition, Quaternion* referenceRotation,
                      bool staged, double focalLength, double focalHalfWidth, const std::vector<UserTrack*>& trackers,
                      int translationConstraint, bool rotate, int translationLock, int rotationLock, bool focalLocked,
                      bool constantInitialFocal, int firstInitialFrame, int secondInitialFrame,
                      double translationSmoothing, double rotationSmoothing, double focalSmoothing,
                      const class StereoSolveSettings* stereoSettings);
    // The objective of solveFrame over a CameraSolveFrameData.
    static int frameObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag);
    // Solves the next unsolved frame beyond the solved ones from a frame
    // (direction -1 backward, +1 forward; 0 both ways until neither side
    // grows), then places the trackers that frame newly sees. Returns the
    // frame solved, or -1. Solver-log lines go to log when given.
    int extend(int frame, int direction, int input, class QObject* log);
    // end of CameraSolveNodeFrame.cpp

    // ---- Tracker constraints (CameraSolveNodeConstraint.cpp) ----
    // Gathers the active constraints that hold more trackers than they need
    // into out and marks each taken tracker with the constraint's index in
    // out (constraintIndex_, -1 for none). A tracker joins only the first
    // constraint that takes it; mode 1 takes solved trackers, mode 0 those
    // whose entry of flags (one per tracker) is set, any other mode none.
    void fetchActiveConstraints(const std::vector<UserTrack*>& trackers, std::vector<TrackerConstraint*>& out,
                                int mode, const uint8_t* flags) const;
    // The objective of refineConstraint; data is a CameraSolveConstraintData.
    static int constraintObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag);
    // Fits the constraint's target to the observations of its active,
    // solved trackers (indices into trackers) in the cameras (null entries
    // skipped), then moves each of them onto the target along the ray of its
    // first observation. True also when there was nothing to fit; false,
    // with the trackers unchanged, when the constraint is not usable, the
    // observations cannot determine the fit, no view holds enough basis
    // trackers, or the fit fails. Writes only the constraint's target and
    // its own trackers, so constraints can be refined in parallel.
    static bool refineConstraint(bool robust, TrackerConstraint* constraint, const std::vector<Camera*>& cameras,
                                 const std::vector<UserTrack*>& trackers, bool offsets);
    // end of CameraSolveNodeConstraint.cpp

    // ---- Refinement (CameraSolveNodeRefine.cpp) ----
    // The whole camera path: N + 1 structure (and constraint) passes with a
    // camera pass between each two, over the camera, the node's further
    // cameras and, for a linked stereo pair, a temporary second camera.
    void refineEntireSolve(bool robust, Camera* camera, const std::vector<UserTrack*>& trackers, int iterations,
                           bool refineOffsets);
    void refineEntireSolve(bool robust, std::vector<Camera*>& inCameras, const std::vector<UserTrack*>& trackers,
                           int iterations, bool refineOffsets);
    // Around newly solved frames: the trackers seen there and the frames
    // where those are seen, growing ring by ring for N iterations.
    void refineSolve(bool robust, Camera* camera, const std::vector<UserTrack*>& trackers,
                     const std::vector<int>& frames, int iterations, bool refineOffsets);
    void refineSolve(bool robust, std::vector<Camera*>& inCameras, const std::vector<UserTrack*>& trackers,
                     const std::vector<int>& frames, int iterations, bool refineOffsets);
    // Linear and Planar cameras: every key position onto the fitted line or
    // plane.
    static void fitCameraPath(Camera* camera);

    // The passes, for every refinement entry point. A pass record is made
    // by makeRefineParams from the node's settings; a camera pass relaxes
    // the focal length and motion in the middle third of the iterations and
    // undoes the relax before it returns.
    class RefineMTParams makeRefineParams(const std::vector<Camera*>& cameras, const std::vector<UserTrack*>& trackers,
                                          bool robust, bool refineOffsets);
    static void refineStructurePass(class MultiThreader& threader, class RefineMTParams& params);
    static void refineConstraintPass(class MultiThreader& threader, class RefineMTParams& params);
    void refineCameraPass(class MultiThreader& threader, class RefineMTParams& params, Camera* camera, int k,
                          int iterations, const std::vector<int>* frames, bool secondary);
    // One camera pass without the relax: each listed frame (null: every key
    // frame) solved against the camera as the pass found it, the keys
    // written afterwards in frame order; locked keys keep their values.
    static void refineCameraFrames(class MultiThreader& threader, class RefineMTParams& params, Camera* camera,
                                   const std::vector<int>* frames);
    // end of CameraSolveNodeRefine.cpp

    // ---- Structure solve (CameraSolveNodeStructure.cpp) ----
    // The objectives of the structure fits: data is a
    // CameraSolveStructureData (the point on the reference ray) or a
    // CameraSolveStructureSurveyData (the point in the survey box).
    static int structureObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag);
    static int structureSurveyObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals,
                                          int* flag);
    // Solves the tracker's point from its observations in the cameras and
    // marks it solved: the mean reprojection error in pixels, or -1 with
    // the tracker untouched when there are fewer than max(minObservations,
    // 2) observations, nothing can be solved or the fit fails.
    double solveStructure(bool robust, const std::vector<Camera*>& cameras, UserTrack* tracker,
                          double initialDistance, bool solveOffsets, int minObservations) const;
    // The point of trackData seen by camera at those of frames[0..count)
    // whose frameCameras entry is camera; the tracker (may be null) gives
    // only its distance prior. False, with point zero, when fewer than two
    // such frames are valid or the fit fails.
    bool solveStructureFromCamera(const Camera* camera, const UserTrack* tracker,
                                  const class UserTrackData* trackData, int count, const int* frames,
                                  const Camera* const* frameCameras, double initialDistance, bool solveOffsets,
                                  bool hard, Vector3& point) const;
    // Moves a solved tracker to fit its observations better: along its
    // reference ray (the first camera's observation at referenceFrame) by
    // offsets and, unless held, distance; a surveyed tracker within its
    // survey uncertainty. False, with the position kept, when a fit failed,
    // there were fewer than two observations or the tracker is not solved
    // (a failed check). Reads no node state and writes only the tracker,
    // for one tracker per worker job.
    static bool refineStructure(bool robust, UserTrack* tracker, const std::vector<Camera*>& cameras,
                                double hintDistance, double hintHalfWidth, int referenceFrame, double windowCentre,
                                double windowHalf, bool depthAllowed, bool refineOffsets, bool holdDepth);

private:
    // The distance window of a structure fit: the tracker's own prior when
    // its reference observation lies at the first initial frame, else the
    // node's tracker-distance window.
    void structureWindow(const UserTrack& tracker, bool atReference, double& centre, double& half) const;

public:
    // end of CameraSolveNodeStructure.cpp

    // ---- Stereo motion solve (CameraSolveNodeStereo.cpp) ----
    // The node's stereo settings as one solve reads them; the default value
    // (no linked pair) for a nil second-clip identity.
    class StereoSolveSettings getStereoSolveSettings(const UniqueId& stereoClip);
    // The rig at a frame in metres and degrees: the stored settings, or with
    // forStart the starting values of a fit (unknown settings 0, an unknown
    // interocular 0.5 % of the convergence distance and the other way
    // round).
    void getStereoRigValues(double frame, double& interocular, double& convergence, double& vertical,
                            double& depth, double& pitch, double& roll, bool forStart) const;
    // Objectives of the rig fit over all used frames (CameraStereoData) and
    // of the per-frame distances (CameraStereoDistanceData).
    static int stereoObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag);
    static int stereoDistanceObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag);
    // Fits the rig settings that are not known to the second clip's
    // observations of the solve list (refineTrackers_), primary camera and
    // trackers held; writes only the node's stereo settings. False, with
    // nothing changed, when there is nothing to fit from or the fit fails.
    bool solveStereoMotion(Camera* camera, const UniqueId& stereoClip);
    // The same from the current settings, robustly; animated distances are
    // refitted frame by frame in up to ten alternating passes. True when a
    // fit of the shared settings succeeded.
    bool refineStereoMotion(Camera* camera, const UniqueId& stereoClip);
    // The node's rig settings and per-frame distances into a fit record
    // whose used frames are filled; and the fitted variables back.
    void fillStereoRig(class CameraStereoData& d) const;
    void storeStereoRig(const class CameraStereoData& d, const std::vector<double>& x);
    // end of CameraSolveNodeStereo.cpp

    // ---- Survey refinement and pose search (CameraSolveNodeSurvey.cpp) ----
    // Resection objective; data is a RefineSurveyData.
    static int refineSurveyObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag);
    // Fits the camera's pose (and, when asked, its focal length and the
    // lens's low-order term) at one frame to the known 3-D positions of the
    // trackers. The error (>= 0) with the camera keyed at the frame and the
    // pose returned, or -1 with camera, lens and pose as they were.
    static double refineSurvey(bool robust, Camera* camera, LensModel* lens, int frame, Vector3& position,
                               Quaternion& rotation, int translationConstraint, bool rotate, double focal,
                               double focalMin, double focalMax, double focalHalfRange, bool solveFocal,
                               bool solveLens, const std::vector<UserTrack*>& trackers, bool surveyedOnly);
    // Finds the pose at one frame without a starting guess (or from the hint
    // camera's): start poses on a sphere around the points times a spread
    // of focal lengths, each refined, the best kept. The error (>= 0) with
    // the camera keyed at the frame, or -1 with nothing changed.
    static double surveySearch(Camera* camera, LensModel* lens, int frame, const Camera* hintCamera, double focal,
                               const std::vector<UserTrack*>& trackers, bool surveyedOnly);
    // end of CameraSolveNodeSurvey.cpp

    // ---- Refine all (CameraSolveNodeRefineAll.cpp) ----
    // The user-facing refinement of the whole solve: structure, constraint
    // and camera passes for 200 (longRefine), 20 or, for one camera, 2
    // iterations, the linked stereo rig refitted after every camera pass,
    // automatic lens distortion re-estimated in the last camera pass, and
    // the solve moved back so that camera 0's first-frame pose is unchanged
    // (unless a tracker is surveyed). cameraIndex -1 refines every camera
    // and the trackers; an index refines that camera's path alone. With
    // restrictToRange the trackers outside the solve range are left out and
    // locked camera keys keep their values. Progress and "Abort" go through
    // progress; ownProgress makes its own (SolveProgressFactory) when none is
    // given, in an interactive run, and reports an empty solve. Cancelling
    // ends the passes; the keys are restored and the solve anchored still.
    void refineAll(class SolveProgress* progress, bool longRefine, bool ownProgress, int cameraIndex,
                   bool restrictToRange);
    // Removes the camera channel's keys where the copy is locked: at every
    // locked key of the copy and at every whole frame between two
    // consecutive locked keys, component by component.
    static void dropLockedSpans(const class BezierAnimParam& copy, class BezierAnimParam& camera);
    // Puts the copy's locked keys (anchor, handles, flags) back into the
    // camera channel; a locked camera key the copy lacks is removed.
    static void restoreLockedKeys(const class BezierAnimParam& copy, class BezierAnimParam& camera);
    // Some key of some component carries the lock flag (8).
    static bool hasLockedKeys(const class BezierAnimParam& param);
    // end of CameraSolveNodeRefineAll.cpp

    // ---- Secondary cameras and feature depths (CameraSolveNodeSecondary.cpp) ----
    // After the main camera is solved: the feature depths from the further
    // cameras (when the main camera has no full translation and this is not
    // a stereo solve), each helper camera's first pose held over its clip,
    // and each further camera found at its best frame by the single-frame
    // search and solved outward from there, trackers that become measurable
    // placed on the way. False when a further camera could not be started
    // (the others are still solved); true otherwise, also with nothing to
    // do. progress may be null; a cancel ends the current camera's solve.
    bool solveSecondaryCameras(class SolveProgress* progress);
    // One fit of the distances of the trackers along the main camera's rays
    // from its first frame (the first tracker's held) together with the
    // pose and, unless known, focal length of every further camera at its
    // frame; written back on success. False, with nothing written, when
    // there is nothing to fit, too few observations or the fit fails.
    bool estimateFeatureDepths(Camera* mainCamera, const std::vector<Camera*>& otherCameras,
                               const std::vector<int>& otherFrames, const std::vector<UserTrack*>& trackers);
    // The objective of estimateFeatureDepths; data is a SecondaryFrameData.
    static int secondaryObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag);
    // The frame of first..last (skip frames of the input passed over) where
    // the most of the track data are valid, the one whose measured positions
    // span the larger box on ties, the earlier on equal boxes; -1 when no
    // frame. count is the number valid there.
    int findSecondaryStartFrame(int input, const Camera& camera, const std::vector<const class UserTrackData*>& data,
                                int first, int last, int& count) const;
    // The order of the outward solve from the best frame: chunks of at most
    // ten frames, backward then forward, until both ends are reached.
    static std::vector<std::vector<int>> secondaryFrameChunks(int best, int first, int last);
    // end of CameraSolveNodeSecondary.cpp

    // ---- Bundle adjustment (CameraSolveNodeBundle.cpp) ----
    // Refines the initial solution of camera (key-frame poses, helper
    // cameras, focal length, low-order lens term of lens, stereo rig,
    // per-tracker image offsets, tracker depths) as one least-squares
    // problem and keys the result; the solve driver runs it three times.
    // Refusals go to standard output and change nothing; a failed fit
    // writes nothing. stereoClip is the second eye's clip of a linked
    // stereo solve, nil otherwise; log, when given, receives the report.
    void bundleAdjustInitialMotion(bool robust, Camera* camera, LensModel* lens, bool solveFocal, bool solveOffsets,
                                   bool solveLens, const UniqueId& stereoClip, bool solveStereo, class QObject* log);
    // Its objective; data is a CameraSolveBundleData.
    static int bundleObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag);
    // The objective's variable count for a filled record.
    static int bundleVariableCount(const class CameraSolveBundleData& data);
    // The record's problem in SparseLM's terms: shared variables, one block
    // per tracker (its offsets and depth), and the tracker of each residual.
    static void bundleSparseLayout(const class CameraSolveBundleData& data, int n, int& shared,
                                   std::vector<int>& blockSizes, std::vector<int>& rowBlock);
    // end of CameraSolveNodeBundle.cpp

    // ---- Lens distortion solve (CameraSolveNodeLens.cpp) ----
    // Refits the distortion coefficients of an estimated lens model against
    // the solved trackers, the camera held fixed. True when there is nothing
    // to do or the lens was refitted; false, with the lens unchanged, when
    // the camera covers no frame, there are too few observations or the fit
    // fails.
    bool refineLens(bool robust, Camera* camera, LensModel* lens, const std::vector<UserTrack*>& trackers);
    // data is a LensRefineData.
    static int lensObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag);
    // end of CameraSolveNodeLens.cpp

    // ---- Initial motion solve (CameraSolveNodeInitial.cpp) ----
    // The first solution of a solve: poses and focal lengths of the camera
    // at up to requestedFrames frames spread over [first, second] (one when
    // stationary) and of each helper camera at its frame, and the points of
    // the solve-list trackers seen in all of them, found by the initial
    // search over focal slices and keyed into the cameras and trackers.
    // False when there is no camera (reported), fewer than two frames, too
    // few shared trackers (reported) or the search measured nothing; the
    // camera then keeps only its start pose at first. A nil stereoClip is a
    // mono solve, else the second eye's clip of a linked pair. progress and
    // log may be null.
    bool solveInitialMotion(bool stationary, class SolveProgress* progress, class QObject* log, Camera* camera,
                            LensModel* lens, int first, int second, int requestedFrames, const UniqueId& stereoClip);
    // end of CameraSolveNodeInitial.cpp

    // ---- Initial-solve search (CameraSolveNodeInitialSearch.cpp) ----
    // One focal-length slice of the initial search (a multi-threader item
    // function over an InitialSolveMTParams worker clone): motion guess, then
    // alternating camera and structure solves; keeps the worker's best.
    static void initialSolveMT(int slice, class MultiThreaderParam* param);
    // Per-worker end function: merges the worker's best into the shared
    // result under the result mutex (equal errors go to the lower slice) and
    // posts the solver-log line; frees the worker's arrays.
    static void initialSolveFinish(class MultiThreaderParam* param);
    // Runs every slice of the record on a launcher thread (threads < 1: one
    // per processor, never more than slices) and waits, keeping the caller's
    // events moving; false when the record has no slice or no slice
    // measured an error.
    static bool runInitialSolveSearch(class InitialSolveMTParams& params, int threads = -1);
    // The slice's focal range [lo, hi], its start focal length and the window
    // that clamps its focal unknowns.
    static void initialSliceFocalWindow(const class InitialSolveMTParams& params, int slice, double& lo,
                                        double& hi, double& startFocal, double& windowMin, double& windowMax);
    // RMS image error of a state of the search over every measurement.
    static double initialPassError(const class InitialSolveMTParams& params, const std::vector<Vector3>& positions,
                                   const std::vector<Quaternion>& rotations, const std::vector<double>& focals,
                                   const std::vector<double>& inverseDepths, double interocular, double convergence);
    // The parts of a camera- or structure-phase record that come from the
    // job record and the current state.
    static void fillInitialData(const class InitialSolveMTParams& params, class CameraSolveInitialData& data,
                                const std::vector<Vector3>& positions, const std::vector<Quaternion>& rotations,
                                const std::vector<double>& focals, const std::vector<double>& inverseDepths);
    // end of CameraSolveNodeInitialSearch.cpp

    // ---- Initial objectives (CameraSolveNodeInitialObjectives.cpp) ----
    // Second initial view against the first (InitialSolutionData).
    static int initialSolutionObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals,
                                          int* flag);
    // Stereo pre-solve of the rig and depths (StereoDepthData).
    static int initialDepthLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag);
    // Camera phase and structure phase of the initial search
    // (CameraSolveInitialData).
    static int initialCameraObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag);
    static int initialStructureObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals,
                                           int* flag);
    // A measured position of a frame without its lens distortion (unchanged
    // without a lens), at the frame's focal length in pixels.
    static Point2 undistortInitialPoint(const LensModel* lens, const Camera* camera, int frame,
                                               double focalPixels, const Point2& p);
    // end of CameraSolveNodeInitialObjectives.cpp

    // ---- Initial frame search (CameraSolveNodeInitialFrames.cpp) ----
    // Chooses the initial frames in first..last (the partner of a fixed
    // one): the pair with the largest mean tracker motion over the image
    // diagonal, weighted by the share of trackers kept, among pairs sharing
    // at least minimumShared trackers of the solve list; that count is
    // lowered by thirds down to lowerBound while nothing is found. True with
    // the frames stored; false leaves them as they were.
    bool findInitialFrames(Camera* camera, int first, int last, int minimumShared, int lowerBound);
    // end of CameraSolveNodeInitialFrames.cpp

    // ---- Initial motion guess (CameraSolveNodeInitialGuess.cpp) ----
    // Pose of the second initial frame in the first's frame (its centre and
    // rotation), from the worker record and per-tracker inverse depths; false
    // without two distinct initial frames, four shared pairs or a two-view
    // pose.
    static bool guestimateCameraMotion(const class InitialSolveMTParams* params, const double* inverseDepths,
                                       Vector3& translation, Quaternion& rotation, bool stereo);
    // end of CameraSolveNodeInitialGuess.cpp

protected:
    // ---- Node members (CameraSolveNode.cpp) ----
    std::mutex stereoLock_; // held while a key of interocular_ or convergence_ is set
    int tab_ = 0;
    // View rectangle of the error graph (x0, x1, y0, y1); unset while x0 > x1.
    float graphView_[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    UniqueId selectedConstraint_;
    bool constInitialFocal_ = false;
    double minTrackerDistance_ = -1.0;
    double maxTrackerDistance_ = -1.0;
    int stereoSolve_ = 0; // 0 none, 1 linked, 2 separate
    int interocularUnits_ = 1;
    int interocularState_ = 1; // 0 known, 1 unknown, 2 initialised
    BezierAnimParamType<FloatParam> interocular_; // metres
    int verticalOffsetState_ = 0;
    double verticalOffset_ = 0.0; // metres
    int depthOffsetState_ = 0;
    double depthOffset_ = 0.0; // metres
    int rollOffsetState_ = 0;
    double rollOffset_ = 0.0; // degrees
    int pitchOffsetState_ = 0;
    double pitchOffset_ = 0.0; // degrees
    double minInterocular_ = 0.02;
    double maxInterocular_ = 0.1;
    bool interocularVariable_ = false;
    int convergenceState_ = 3; // 0 parallel, 1 known, 2 initialised, 3 unknown
    int convergenceUnits_ = 3;
    BezierAnimParamType<FloatParam> convergence_; // metres
    double minConvergence_ = 3.0;
    double maxConvergence_ = 15.0;
    bool convergenceVariable_ = false;
    bool showGround_ = true;
    bool showHorizon_ = true;
    bool showNames_ = true;
    bool showProjections_ = true;
    bool showInfo_ = true;
    SequenceFileName dataFileName_;
    UniqueId trackerGroup_; // nil: the trackers outside any group
    BezierCurve1D trimCurve_;
    bool autoInitialFrames_ = true;
    bool initialPreview_ = false;
    int initialFrameA_ = -1;
    int initialFrameB_ = -1;
    int startFrame_ = -1;
    int endFrame_ = -1;
    int frameStep_ = 0; // 0, 1, 2, 3: a step of 1, 2, 5, 10 frames
    // Set by cancelInBackground on another thread, polled by the solve.
    std::atomic<bool> abortRequested_{false};
    bool initialOnly_ = false;
    bool exhaustive_ = false;
    Camera* hintCamera_ = nullptr;
    bool useHint_ = false;
    std::vector<TrackerConstraint*> constraints_;
    std::vector<Camera*> cameras_;        // one per input, entries may be null
    std::vector<LensModel*> lensModels_;  // same length as cameras_
    std::vector<UserTrack*> trackers_;
    std::vector<SkipFrame> skipFrames_;
    // Solver scratch, not owned and not copied.
    std::vector<UserTrack*> refineTrackers_;
    std::vector<TrackerConstraint*> activeConstraints_;
    BezierAnimParamType<FloatParam> initialFocal_;

    // Every setting of another node (not the scratch members); and the
    // owned data, the node's own freed first.
    void copySettingsOf(const CameraSolveNode& other);
    void copyDataOf(const CameraSolveNode& other);
    void freeData();
    // end of node members

    // ---- Stage members: each stage adds its own below its marker ----
    // frame solve members
    // end of frame solve members

    // refinement members
    std::vector<Camera*> refineCameraList(Camera* camera, Camera*& temporary);
    bool isNodeCamera(const Camera* camera) const;
    static UniqueId stereoClipId(const std::vector<Camera*>& cameras);
    // end of refinement members

    // bundle members
    // The adjustment's minimiser when set (tests: a failing fit, the sparse
    // and dense drivers side by side); otherwise solveLM, or SparseLM above
    // 100 variables. Gets the filled record, m, n and the start vector.
    bool (*bundleMinimiser_)(void* context, class CameraSolveBundleData& data, int m, int n, double* x) = nullptr;
    void* bundleMinimiserContext_ = nullptr;
    // end of bundle members

    // initial solve members
    // Threads of the initial search (< 1: one per processor); and, when set,
    // a look at the filled job record just before the search runs (tests).
    int initialSolveThreads_ = -1;
    void (*initialSearchObserver_)(void* context, const class InitialSolveMTParams& params) = nullptr;
    void* initialSearchObserverContext_ = nullptr;
    // end of initial solve members
};
