#pragma once

#include "geometry/types/Matrix3x4.h"
#include "geometry/types/Point2.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "nodes/solver/CameraSolveData.h"

class Camera;
class LensModel;

// The work record of the bundle adjustment of the initial solution: bundle
// frames (the main camera's key frames first, then one frame per helper
// camera), bundle trackers, their measurements and what is solved. Every
// array belongs to CameraSolveNode::bundleAdjustInitialMotion and lives
// for one adjustment; [frames][trackers] arrays are flat, frame major
// (index f * num_trackers_ + t).
//
// frame_lens_ points at the adjustment's own copies of the live lens
// models: the objective keys trial distortion terms into them, and only a
// successful fit writes the result into the live ones.
class CameraSolveBundleData : public CameraSolveData
{
public:
    Camera* camera_ = nullptr;
    int num_frames_ = 0;
    int num_trackers_ = 0;
    int num_main_frames_ = 0;        // bundle frames 0 .. num_main_frames_ - 1 belong to camera_
    const int* frame_num_ = nullptr;
    Camera* const* frame_cam_ = nullptr;
    LensModel* const* frame_lens_ = nullptr;
    const bool* frame_solve_lens_ = nullptr;
    double small_limit_ = 0.2;
    const Vector3* frame_pos_ = nullptr;
    const Quaternion* frame_rot_ = nullptr;
    const double* frame_focal_ = nullptr;
    const bool* frame_active_ = nullptr;
    const Point2* frame_uv_ = nullptr;
    Vector3* frame_centre_ = nullptr;
    float* frame_focal_mm_ = nullptr;
    Matrix3x4* frame_P_ = nullptr;
    Matrix3x4* frame_Pinv_ = nullptr;
    int focal_status_ = 0;
    double focal_init_ = 0.0;
    double focal_min_ = -1.0;
    double focal_max_ = -1.0;
    int fixed_tracker_ = -1;
    const double* tracker_weight_ = nullptr;
    const bool* tracker_hard_ = nullptr;
    const int* tracker_basis_ = nullptr;
    const double* tracker_inv_depth_ = nullptr;
    const double* tracker_dist_ = nullptr;
    const double* tracker_unc_ = nullptr;
    Vector3* tracker_pos_ = nullptr;
    bool offcentre_ = false;
    bool solve_translation_ = false;
    bool small_translation_ = false; // translation constraint "Small": offsets from frame 0, bounded
    bool solve_rotation_ = false;
    bool rotation_xyz_ = false;
    bool solve_depth_ = false;
    bool solve_offsets_ = false;
    bool solve_focal_ = false;
    bool frame_focal_var_ = false;
    bool solve_ref_focal_ = false;
    bool use_stereo_ = false;
    bool solve_io_ = false;
    bool solve_conv_ = false;
    bool solve_vertical_ = false;
    bool solve_depth_offset_ = false;
    bool solve_pitch_ = false;
    bool solve_roll_ = false;
    const bool* frame_active2_ = nullptr;
    const Point2* frame_uv2_ = nullptr;
    Matrix3x4* frame_P2_ = nullptr;
    const double* io_frame_ = nullptr;
    int io_state_ = 0;
    double vertical_ = 0.0;
    int vertical_state_ = 0;
    double depth_offset_ = 0.0;
    int depth_offset_state_ = 0;
    double pitch_ = 0.0;
    int pitch_state_ = 0;
    const double* conv_frame_ = nullptr;
    int conv_state_ = 0;
    double roll_ = 0.0;
    int roll_state_ = 0;
    double io_min_ = -1.0;
    double io_max_ = -1.0;
    bool io_variable_ = false;
    double conv_min_ = -1.0;
    double conv_max_ = -1.0;
    bool conv_variable_ = false;
    // Work: per-frame rig values of the current evaluation (stereo only).
    double* io_work_ = nullptr;
    double* conv_work_ = nullptr;
};
