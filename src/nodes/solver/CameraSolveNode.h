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
    // The background solve of a clip; the solve driver provides it. Here:
    // nothing, false.
    virtual bool runBackgroundSolve(RasterClip* clip);
    // end of CameraSolveNodeSolver.cpp

    // ---- Tracker working copies and lens undistortion (CameraSolveNodeTrackers.cpp) ----
    // end of CameraSolveNodeTrackers.cpp

    // ---- Solve driver (CameraSolveNodeDriver.cpp) ----
    // end of CameraSolveNodeDriver.cpp

    // ---- Frame solve (CameraSolveNodeFrame.cpp) ----
    // end of CameraSolveNodeFrame.cpp

    // ---- Tracker constraints (CameraSolveNodeConstraint.cpp) ----
    // end of CameraSolveNodeConstraint.cpp

    // ---- Refinement (CameraSolveNodeRefine.cpp) ----
    // end of CameraSolveNodeRefine.cpp

    // ---- Structure solve (CameraSolveNodeStructure.cpp) ----
    // end of CameraSolveNodeStructure.cpp

    // ---- Stereo motion solve (CameraSolveNodeStereo.cpp) ----
    // end of CameraSolveNodeStereo.cpp

    // ---- Survey refinement and pose search (CameraSolveNodeSurvey.cpp) ----
    // end of CameraSolveNodeSurvey.cpp

    // ---- Refine all (CameraSolveNodeRefineAll.cpp) ----
    // end of CameraSolveNodeRefineAll.cpp

    // ---- Secondary cameras and feature depths (CameraSolveNodeSecondary.cpp) ----
    // end of CameraSolveNodeSecondary.cpp

    // ---- Bundle adjustment (CameraSolveNodeBundle.cpp) ----
    // end of CameraSolveNodeBundle.cpp

    // ---- Lens distortion solve (CameraSolveNodeLens.cpp) ----
    // end of CameraSolveNodeLens.cpp

    // ---- Initial motion solve (CameraSolveNodeInitial.cpp) ----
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
    // The constraint's point, line or plane through its basis points, and
    // the point where a viewing ray meets it.
    static void buildInitialConstraintTarget(TrackerConstraint& constraint, const std::vector<Vector3>& basis);
    static Vector3 evaluateInitialConstraint(const TrackerConstraint& constraint, const Matrix3x4& inverseP,
                                             const Vector3& centre, const Point2& p);
    // end of CameraSolveNodeInitialObjectives.cpp

    // ---- Initial frame search (CameraSolveNodeInitialFrames.cpp) ----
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
    // end of refinement members

    // bundle members
    // end of bundle members

    // initial solve members
    // end of initial solve members
};
