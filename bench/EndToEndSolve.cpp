// End to end: a clip rendered by Blender (bench/blender/render_scene.py),
// auto-tracked by an auto-track node at its defaults (fitted to the clip as
// the editor fits them) and solved by a camera-solve node with the lens
// known (constant focal length, given in pixels; no distortion).
//
//   EndToEndSolve <frames dir> <focal px> <out file>
//
// Reads <frames dir>/frame_0001.tif and on while the files exist. Prints
// the wall time of tracking and solve (frames read included) and the RMS
// reprojection distance in pixels over every observation of the solved
// trackers at the solved frames, and writes to <out file> one line per
// frame: frame, solved (0/1), camera centre x y z, rotation quaternion
// x y z w, that frame's RMS reprojection distance and its observation count.
// Positions are in the solver's own frame (scale and orientation are free);
// bench/blender/compare.py aligns them to the truth.
//
// bench/blender/run_comparison.sh runs this, Blender's own tracker and
// solver on the same frames (its defaults, and cleaned of short and bad
// tracks and solved again) and the comparison; bench/blender/README.md has
// the details. Peer: Blender 3.4.1 (Debian). On the development machine (16
// cores shared with other builds, load average 12 to 28, RelWithDebInfo),
// 80 frames of 1280 x 720, the fastest of five runs each (only the times
// vary between runs):
//                       wall      RMS reprojection   camera path error
//   ours                2.46 s    0.274 px           0.027 % of the path
//   Blender defaults    0.72 s    2.624 px           1.222 %
//   Blender cleaned     0.84 s    0.270 px           0.076 %
// Ours as ratios: to Blender's defaults 3.42 (wall), 0.10 (RMS), 0.02
// (path); to Blender cleaned 2.93, 1.01, 0.35. Ours tracks more (74 tracks,
// 4,072 positions against 33 and 1,329), forwards and back, with new
// features on every frame: per tracked position the times are alike.
#include "clips/FileRasterClip.h"
#include "geometry/Camera.h"
#include "geometry/types/IntRectangle.h"
#include "geometry/types/Matrix3x4.h"
#include "nodes/solver/CameraSolveFunctions.h"
#include "nodes/solver/CameraSolveNode.h"
#include "nodes/tracking/Auto2DNode.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "raster/Raster.h"
#include "utils/SequenceFileName.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Locale-independent text of a number.
std::string number(double value, int decimals)
{
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(text, end) : std::string("nan");
}

bool parseNumber(const char* text, double& value)
{
    const std::string s(text);
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    return error == std::errc() && end == s.data() + s.size() && std::isfinite(value);
}

struct FrameError
{
    double sum = 0.0;
    long count = 0;
};

// Per-frame squared reprojection distances of the solved trackers' valid
// observations at the solved frames, [first, last].
std::vector<FrameError> reprojectionErrors(const CameraSolveNode& node, const UniqueId& clipId, int first, int last)
{
    const Camera& camera = *node.getCamera(0);
    std::vector<FrameError> errors(size_t(last - first + 1));
    for (int f = first; f <= last; ++f) {
        if (!camera.isKeyFrame(double(f), Camera::TRANSLATION | Camera::ROTATION))
            continue;
        Matrix3x4 p;
        cameraProjectionMatrix(p, camera.getTranslation(double(f)), camera.getRotationQuaternion(double(f)),
                               focalToVariable(camera.getFocalLength(double(f), Camera::FOCAL_PIXELS)),
                               camera.pixelAspect_, camera.getImageCentre());
        FrameError& e = errors[size_t(f - first)];
        for (const UserTrack* t : node.getTrackers()) {
            const UserTrackData* d = t->getTrackData(clipId);
            if (!t->solved_ || !d || !d->isValidFrame(f))
                continue;
            const Vector3& x = t->solvedPos_;
            const Point2 o = d->getPosition(f);
            const double w = 1.0 / (p(2, 0) * x.x + p(2, 1) * x.y + p(2, 2) * x.z + p(2, 3));
            const double dx = (p(0, 0) * x.x + p(0, 1) * x.y + p(0, 2) * x.z + p(0, 3)) * w - o.x;
            const double dy = (p(1, 0) * x.x + p(1, 1) * x.y + p(1, 2) * x.z + p(1, 3)) * w - o.y;
            e.sum += dx * dx + dy * dy;
            ++e.count;
        }
    }
    return errors;
}

// Writes through NAME.new and a rename, so a failed run leaves an older
// result whole.
bool writeResult(const std::string& path, const CameraSolveNode& node, const std::vector<FrameError>& errors,
                 int first, const std::string& summary)
{
    const std::string temporary = path + ".new";
    FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out)
        return false;
    const Camera& camera = *node.getCamera(0);
    std::string text = summary + "# frame solved cx cy cz qx qy qz qw rms_px observations\n";
    for (size_t i = 0; i < errors.size(); ++i) {
        const int f = first + int(i);
        const bool solved = camera.isKeyFrame(double(f), Camera::TRANSLATION | Camera::ROTATION);
        const Vector3 c = camera.getTranslation(double(f));
        const Quaternion q = camera.getRotationQuaternion(double(f));
        const FrameError& e = errors[i];
        text += std::to_string(f) + (solved ? " 1 " : " 0 ") + number(c.x, 9) + " " + number(c.y, 9) + " " +
                number(c.z, 9) + " " + number(q.x, 9) + " " + number(q.y, 9) + " " + number(q.z, 9) + " " +
                number(q.w, 9) + " " + number(e.count ? std::sqrt(e.sum / double(e.count)) : -1.0, 4) + " " +
                std::to_string(e.count) + "\n";
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0 &&
                         ::fsync(fileno(out)) == 0;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        std::remove(temporary.c_str());
        return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    double focal = 0.0;
    if (argc != 4 || !parseNumber(argv[2], focal) || focal <= 0.0) {
        std::fprintf(stderr, "usage: EndToEndSolve <frames dir> <focal px> <out file>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int first = 1;
    int last = first - 1;
    while (last < 100000 &&
           std::filesystem::exists(SequenceFileName(dir, "frame_", "tif", last + 1, 4).getPath()))
        ++last;
    if (last - first + 1 < 3) {
        std::fprintf(stderr, "EndToEndSolve: fewer than 3 frames named frame_NNNN.tif in %s\n", dir.c_str());
        return 1;
    }
    FileRasterClip clip(SequenceFileName(dir, "frame_", "tif", first, 4), first, last);
    if (!clip.readFormat() || !clip.getRasterTemplate()) {
        std::fprintf(stderr, "EndToEndSolve: cannot read the frames' format in %s\n", dir.c_str());
        return 1;
    }
    const Extents extents = clip.getRasterTemplate()->extents();

    const auto start = Clock::now();
    Auto2DNode tracker("EndToEnd track");
    tracker.setClipDefaults(clip);
    tracker.setNodeRasterClip(0, &clip);
    tracker.runInBackground(nullptr, nullptr);
    const double trackSeconds = secondsSince(start);

    const auto solveStart = Clock::now();
    CameraSolveNode solver("EndToEnd solve");
    solver.setNodeRasterClip(0, &clip);
    solver.setInputFrameRange(0, first, last);
    solver.resizeCameras();
    auto* camera = new Camera();
    camera->initFromFootage(IntRectangle(extents.x0, extents.x1, extents.y0, extents.y1), 24.0, 1.0, first, last);
    camera->linkedId_ = clip.trackClipId();
    camera->setFocalType(Camera::CONSTANT);
    camera->setFocalStatus(Camera::KNOWN);
    camera->setFocalLength(double(first), float(focal), Camera::FOCAL_PIXELS, 2);
    solver.setCamera(0, camera);
    for (const UserTrack* t : tracker.getTrackers())
        solver.getTrackers().push_back(t->clone());
    solver.solveAll(&clip, false, false, nullptr);
    const double solveSeconds = secondsSince(solveStart);
    const double wall = secondsSince(start);

    // Every tracked position the run handed over, to show how many of them
    // the reprojection figure covers.
    long tracked = 0;
    for (const UserTrack* t : tracker.getTrackers())
        if (const UserTrackData* d = t->getTrackData(clip.trackClipId()))
            for (int f = std::max(first, d->inPoint_); f <= std::min(last, d->outPoint_); ++f)
                tracked += d->isHidden(f) ? 0 : 1;

    const std::vector<FrameError> errors = reprojectionErrors(solver, clip.trackClipId(), first, last);
    double sum = 0.0;
    long count = 0;
    int solvedFrames = 0;
    for (const FrameError& e : errors) {
        sum += e.sum;
        count += e.count;
    }
    for (int f = first; f <= last; ++f)
        solvedFrames += solver.getCamera(0)->isKeyFrame(double(f), Camera::TRANSLATION | Camera::ROTATION) ? 1 : 0;
    const double rms = count ? std::sqrt(sum / double(count)) : -1.0;
    const std::string summary = "# variant ours\n# wall_s " + number(wall, 3) + "\n# track_s " +
                                number(trackSeconds, 3) + "\n# solve_s " + number(solveSeconds, 3) +
                                "\n# rms_px " + number(rms, 4) + "\n# observations " + std::to_string(count) +
                                " of " + std::to_string(tracked) + " tracked" +
                                "\n# tracks " + std::to_string(tracker.getTrackers().size()) + " solved_points " +
                                std::to_string(solver.getNumSolvedTrackers(false)) + " solved_frames " +
                                std::to_string(solvedFrames) + "\n";
    if (!writeResult(argv[3], solver, errors, first, summary)) {
        std::fprintf(stderr, "EndToEndSolve: cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("frames %d  tracks %zu  solved points %d  solved frames %d  observations %ld of %ld tracked\n",
                last - first + 1, tracker.getTrackers().size(), solver.getNumSolvedTrackers(false), solvedFrames,
                count, tracked);
    std::printf("focal %s px (given %s)\n",
                number(solver.getCamera(0)->getFocalLength(double(first), Camera::FOCAL_PIXELS), 3).c_str(),
                number(focal, 3).c_str());
    std::printf("wall %s s (tracking %s s, solve %s s)  rms %s px\n", number(wall, 2).c_str(),
                number(trackSeconds, 2).c_str(), number(solveSeconds, 2).c_str(), number(rms, 4).c_str());
    return solvedFrames > 0 ? 0 : 1;
}
