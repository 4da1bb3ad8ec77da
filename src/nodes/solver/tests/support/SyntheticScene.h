#pragma once

#include "clips/RasterClip.h"
#include "geometry/Camera.h"
#include "geometry/types/Point2.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "nodes/solver/CameraSolveNode.h"

#include <memory>
#include <string>
#include <vector>

// A synthetic shot for solver tests: random 3-D points seen by a camera of
// known focal length moving along a chosen path, tracked as UserTracks of
// a CameraSolveNode with one input, with optional noise, outliers and
// limited tracker lifetimes, optionally as a stereo pair (two inputs on a
// rig). The truth (poses, focal length, points) is kept for comparison.
// Everything follows from the seed.
//
//     SyntheticScene::Options o;
//     o.path = SyntheticScene::SMOOTH;
//     o.noise = 0.3;
//     SyntheticScene scene(o);
//     CameraSolveNode& node = scene.node();   // trackers_ filled
//     Camera* cam = node.getCamera(0);       // window, film back, focal set; no motion keys
//     ... solve ...
//     double rms = SyntheticScene::alignedRmsError(solved, scene.points());
//
// Conventions: the camera looks along its own +z axis; image positions are
// pixels of the camera's window (principal point at its centre, (959.5,
// 539.5) for 1920x1080); the tracker at index i of node().getTrackers()
// is the point points()[i], named "Tracker%04d" with i.
class RandomGenerator;
class UserTrack;

class SyntheticScene
{
public:
    enum Path {
        ROTATION_ONLY, // fixed position, the camera pans and tilts a little
        SMOOTH,        // an arc around the points, looking at them
        OFF_CENTRE,    // turning about a pivot half a unit behind the lens (a tripod head)
        LINEAR,        // a straight dolly across the points
        PLANAR,        // a curve in the horizontal plane (constant height)
    };

    struct Options {
        unsigned seed = 1;
        int firstFrame = 0;
        int frames = 30;
        int points = 150;
        int width = 1920;
        int height = 1080;
        double focalPixels = 1500.0;
        // The focal status set on the node's camera (Camera::KNOWN, ...).
        int focalStatus = Camera::KNOWN;
        Path path = SMOOTH;
        // Standard deviation of the image noise, pixels.
        double noise = 0.0;
        // Fraction of observations replaced by random image positions.
        double outliers = 0.0;
        // 0: each tracker lives as long as its point stays in view; else
        // each lives a random span of lifetime to 2 x lifetime frames.
        int lifetime = 0;
        // A stereo pair: a second input whose camera sits on the rig below
        // (Camera::setStereoPose of the first), the node a stereo node in
        // linked mode (stereo solve 1) with these rig values set in metres
        // (scene units). Trackers get data for both clips.
        bool stereo = false;
        double interocular = 0.5;
        double convergence = -1.0; // negative: parallel
    };

    explicit SyntheticScene(const Options& options);
    SyntheticScene();
    ~SyntheticScene();
    SyntheticScene(const SyntheticScene&) = delete;
    SyntheticScene& operator=(const SyntheticScene&) = delete;

    const Options& options() const { return options_; }
    // The node: one input (the clip below), camera 0 with the image window,
    // an 18.672 mm film back, the true focal length keyed at the first
    // frame and the focal status of the options; no motion keys. Its
    // trackers are in point order; points never seen for two frames have
    // trackers without data.
    CameraSolveNode& node() { return *node_; }
    // Hands the node over; the scene keeps the truth. The node keeps
    // pointing at the scene's clips: keep the scene alive while it is used.
    std::unique_ptr<CameraSolveNode> takeNode() { return std::move(node_); }
    // The input clip (its id is the camera's and the trackers' clip id).
    RasterClip& clip() { return clip_; }
    // The second input's clip of a stereo scene.
    RasterClip& secondClip() { return secondClip_; }

    int firstFrame() const { return options_.firstFrame; }
    int lastFrame() const { return options_.firstFrame + options_.frames - 1; }
    double focalPixels() const { return options_.focalPixels; }
    // The true points, one per tracker.
    const std::vector<Vector3>& points() const { return points_; }
    Vector3 truePosition(int frame) const;
    Quaternion trueRotation(int frame) const;
    // A camera keyed at every frame with the true pose and focal length.
    const Camera& trueCamera() const { return *trueCamera_; }
    // The second camera of a stereo scene, keyed the same way.
    const Camera& trueSecondCamera() const { return *trueSecondCamera_; }
    // The noise-free projection of a point at a frame (by the second camera
    // with second set).
    Point2 project(const Vector3& point, int frame, bool second = false) const;
    // Whether the observation of tracker i at the frame is an outlier.
    bool isOutlier(int tracker, int frame, bool second = false) const;

    // Starting points for tests of later stages: keys the node's camera
    // with the true pose at every frame of first..last (key kind keyFlags),
    // and marks every tracker that has data solved at its true point.
    void keyTrueMotion(int first, int last, int keyFlags = 4);
    void solveTrackersAtTruth();
    // The solved positions of the node's solved trackers and, in the same
    // order, their true points: the two lists alignedRmsError compares.
    void solvedPointPairs(std::vector<Vector3>& solved, std::vector<Vector3>& truth) const;

    // The rotation whose +z looks from `from` at `to`, upright as the
    // scene's cameras are (image y down the world's y axis).
    static Quaternion lookRotation(const Vector3& from, const Vector3& to);
    // The RMS distance between the solved points and the truth after the
    // best similarity transform (scale, rotation, translation; Umeyama)
    // from solved onto truth; the lists pair by index. -1 for fewer than
    // three pairs or different lengths.
    static double alignedRmsError(const std::vector<Vector3>& solved, const std::vector<Vector3>& truth);
    // The same, also giving the transform: truth ~ scale * R * solved + t.
    static double alignedRmsError(const std::vector<Vector3>& solved, const std::vector<Vector3>& truth,
                                  double& scale, Quaternion& rotation, Vector3& translation);

private:
    void buildPath();
    void buildTrackers();
    // The rig as stereoPose takes it: (interocular, 0, 0), (0, convergence, 0).
    Vector3 rigOffsets() const;
    Vector3 rigAngles() const;

    Options options_;
    RasterClip clip_;
    std::unique_ptr<CameraSolveNode> node_;
    void addTrackData(UserTrack& tracker, int index, int from, int to, bool second, RandomGenerator& random);

    RasterClip secondClip_;
    std::unique_ptr<Camera> trueCamera_;
    std::unique_ptr<Camera> trueSecondCamera_;
    std::vector<Vector3> points_;
    std::vector<Vector3> positions_;
    std::vector<Quaternion> rotations_;
    std::vector<std::vector<bool>> outliers_;
    std::vector<std::vector<bool>> secondOutliers_;
};
