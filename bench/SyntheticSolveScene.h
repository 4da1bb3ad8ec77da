#pragma once

// A synthetic camera-solve shot shared by the whole-solve benchmark and its
// peers (bench/CeresBundleBench.cpp, bench/colmap_bundle_reference.py), so
// that every solver sees the same tracks and, where it takes one, the same
// starting solution. Plain C++ with no project includes: the peer programs
// compile it on their own.
//
// The shot: by default 200 frames of a 1920 x 1080 camera of focal length
// 1500 pixels on a smooth arc (a little height, pan and roll wobble),
// looking at 2,000 points spread 4 to 16 units in front of it. Each point
// is tracked for a limited span (a random lifetime of 20 to 80 frames,
// cut where the point leaves the picture) with 0.5-pixel Gaussian noise on
// each coordinate. Everything follows from the seed.
//
// The start is what a solver's first solution looks like: frame 0 is exact
// (it is the reference every solver holds fixed), every other pose and every
// point carries its own small random error and the focal length is 3 % long.
// Independent errors per pose and point cannot be undone by a similarity
// transform, so no solver gets a free head start.
//
// Conventions: a pose is the camera-to-world rotation R (row-major; its
// columns are the camera's x, y, z axes in the world) and the camera centre
// C; a world point X is at R^T (X - C) in camera coordinates. The camera
// looks along its +z axis, x to the right and y down the picture.
// Projection: (f x / z + cx, f y / z + cy) with square pixels and the
// principal point at the picture centre, (959.5, 539.5) for 1920 x 1080:
// pixel centres sit at whole numbers. A program that puts pixel centres at
// halves (colmap) adds 0.5 to every image coordinate and to the principal
// point. The error of a solution is the RMS over observations of the
// reprojection distance: sqrt(sum(dx^2 + dy^2) / observations).
//
//     SyntheticSolveScene scene = SyntheticSolveScene::make();
//     for (const SyntheticSolveScene::Observation& o : scene.observations) ...
//     double e = scene.rmsError(scene.startPoses, scene.startPoints, scene.startFocal);

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

struct SyntheticSolveScene
{
    struct Options
    {
        uint64_t seed = 20261218;
        int frames = 200;
        int points = 2000;
        int width = 1920;
        int height = 1080;
        double focal = 1500.0;   // pixels
        double noise = 0.5;      // standard deviation per image coordinate, pixels
        int minLifetime = 20;    // frames a track may live, before the picture cuts it
        int maxLifetime = 80;
        // Errors of the start (standard deviations): per-axis rotation in
        // degrees, per-axis camera centre and point position in scene
        // units, and the start's focal length as a factor of the truth.
        double startRotationDegrees = 0.15;
        double startPosition = 0.03;
        double startPoint = 0.05;
        double startFocalFactor = 1.03;
    };

    using Point = std::array<double, 3>;

    struct Pose
    {
        std::array<double, 9> rotation; // camera to world, row-major
        Point centre;
    };

    struct Observation
    {
        int frame;
        int point;
        double x;
        double y;
    };

    int width = 0;
    int height = 0;
    double cx = 0.0;
    double cy = 0.0;

    // The truth.
    double focal = 0.0;
    std::vector<Pose> poses;   // one per frame
    std::vector<Point> points; // one per point

    // The common starting solution of the peers.
    double startFocal = 0.0;
    std::vector<Pose> startPoses;
    std::vector<Point> startPoints;

    // Ordered by frame, then point. Every point is seen in at least three
    // frames, on consecutive frames (one track, no gaps).
    std::vector<Observation> observations;

    static SyntheticSolveScene make(const Options& options);
    static SyntheticSolveScene make();

    // Projects X by the pose; false when it is not in front of the camera.
    bool project(const Pose& pose, double f, const Point& X, double& x, double& y) const
    {
        const Point c = toCamera(pose, X);
        if (c[2] <= 1e-9)
            return false;
        x = f * c[0] / c[2] + cx;
        y = f * c[1] / c[2] + cy;
        return true;
    }

    // RMS reprojection distance of the observations under a solution;
    // a point behind its camera counts with the distance to the picture
    // centre doubled, so that it is never mistaken for a good fit.
    double rmsError(const std::vector<Pose>& solvedPoses, const std::vector<Point>& solvedPoints, double f) const
    {
        double sum = 0.0;
        for (const Observation& o : observations) {
            double x = 0.0, y = 0.0;
            if (!project(solvedPoses[size_t(o.frame)], f, solvedPoints[size_t(o.point)], x, y)) {
                x = 2.0 * (o.x - cx) + o.x;
                y = 2.0 * (o.y - cy) + o.y;
            }
            sum += (x - o.x) * (x - o.x) + (y - o.y) * (y - o.y);
        }
        return observations.empty() ? 0.0 : std::sqrt(sum / double(observations.size()));
    }

    static Point toCamera(const Pose& pose, const Point& X)
    {
        const std::array<double, 9>& r = pose.rotation;
        const double d[3] = {X[0] - pose.centre[0], X[1] - pose.centre[1], X[2] - pose.centre[2]};
        return {r[0] * d[0] + r[3] * d[1] + r[6] * d[2], r[1] * d[0] + r[4] * d[1] + r[7] * d[2],
                r[2] * d[0] + r[5] * d[1] + r[8] * d[2]};
    }

private:
    // SplitMix64: small, fast and the same everywhere.
    class Random
    {
    public:
        explicit Random(uint64_t seed) : state_(seed) {}
        uint64_t next()
        {
            state_ += 0x9E3779B97F4A7C15ull;
            uint64_t z = state_;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            return z ^ (z >> 31);
        }
        double uniform() { return double(next() >> 11) * 0x1.0p-53; } // [0, 1)
        double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
        double gaussian()
        {
            const double u1 = 1.0 - uniform();
            const double u2 = uniform();
            return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
        }

    private:
        uint64_t state_;
    };

    static Point normalised(const Point& v)
    {
        const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return {v[0] / n, v[1] / n, v[2] / n};
    }
    static Point cross(const Point& a, const Point& b)
    {
        return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    }

    // Looking from eye at target, rolled by roll radians about the view.
    static Pose lookAt(const Point& eye, const Point& target, double roll)
    {
        const Point z = normalised({target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]});
        const Point down = {std::sin(roll), std::cos(roll), 0.0};
        const Point x = normalised(cross(down, z));
        const Point y = cross(z, x);
        Pose p;
        p.rotation = {x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2]};
        p.centre = eye;
        return p;
    }

    // R times the rotation of the small angles (radians) about x, y, z.
    static std::array<double, 9> perturbed(const std::array<double, 9>& r, double ax, double ay, double az)
    {
        const double cx_ = std::cos(ax), sx = std::sin(ax), cy_ = std::cos(ay), sy = std::sin(ay);
        const double cz = std::cos(az), sz = std::sin(az);
        // Rz * Ry * Rx
        const double d[9] = {cz * cy_, cz * sy * sx - sz * cx_, cz * sy * cx_ + sz * sx,
                             sz * cy_, sz * sy * sx + cz * cx_, sz * sy * cx_ - cz * sx,
                             -sy,      cy_ * sx,                cy_ * cx_};
        std::array<double, 9> out{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out[size_t(i * 3 + j)] = r[size_t(i * 3)] * d[j] + r[size_t(i * 3 + 1)] * d[3 + j] +
                                         r[size_t(i * 3 + 2)] * d[6 + j];
        return out;
    }
};

inline SyntheticSolveScene SyntheticSolveScene::make()
{
    return make(Options());
}

inline SyntheticSolveScene SyntheticSolveScene::make(const Options& options)
{
    SyntheticSolveScene s;
    s.width = options.width;
    s.height = options.height;
    s.cx = (options.width - 1) * 0.5;
    s.cy = (options.height - 1) * 0.5;
    s.focal = options.focal;
    Random random(options.seed);

    // A 60-degree arc of radius 10 about the origin (y is down), with a
    // slow rise and fall, a wandering aim and a little roll.
    const int frames = options.frames;
    s.poses.resize(size_t(frames));
    for (int i = 0; i < frames; ++i) {
        const double t = frames > 1 ? double(i) / double(frames - 1) : 0.0;
        const double angle = (-30.0 + 60.0 * t) * M_PI / 180.0;
        const Point eye = {10.0 * std::sin(angle), -1.5 + 0.8 * std::sin(2.0 * M_PI * t), -10.0 * std::cos(angle)};
        const Point target = {1.5 * std::sin(3.0 * M_PI * t), 0.5 * std::cos(2.0 * M_PI * t), 0.0};
        s.poses[size_t(i)] = lookAt(eye, target, 0.04 * std::sin(4.0 * M_PI * t));
    }

    // Points are born in view: a random pixel of a random frame, at a random
    // depth, then tracked back and forth for a span of their lifetime while
    // they stay in the picture.
    const int points = options.points;
    s.points.reserve(size_t(points));
    std::vector<std::vector<Observation>> tracks;
    while (int(s.points.size()) < points) {
        const int born = int(random.uniform() * frames);
        const double u = random.uniform(20.0, options.width - 21.0);
        const double v = random.uniform(20.0, options.height - 21.0);
        const double depth = random.uniform(4.0, 16.0);
        const int lifetime = options.minLifetime + int(random.uniform() * (options.maxLifetime - options.minLifetime + 1));
        const int first = born - int(random.uniform() * lifetime);
        const int last = first + lifetime - 1;

        const Pose& p = s.poses[size_t(born)];
        const double c[3] = {depth * (u - s.cx) / s.focal, depth * (v - s.cy) / s.focal, depth};
        Point X;
        for (int k = 0; k < 3; ++k)
            X[size_t(k)] = p.centre[size_t(k)] + p.rotation[size_t(k * 3)] * c[0] +
                           p.rotation[size_t(k * 3 + 1)] * c[1] + p.rotation[size_t(k * 3 + 2)] * c[2];

        auto inView = [&](int frame, double& x, double& y) {
            return s.project(s.poses[size_t(frame)], s.focal, X, x, y) && x >= 0.0 && x <= options.width - 1.0 &&
                   y >= 0.0 && y <= options.height - 1.0;
        };
        int from = born, to = born;
        double x = 0.0, y = 0.0;
        while (from - 1 >= std::max(first, 0) && inView(from - 1, x, y))
            --from;
        while (to + 1 <= std::min(last, frames - 1) && inView(to + 1, x, y))
            ++to;
        if (to - from + 1 < 3)
            continue;

        const int index = int(s.points.size());
        s.points.push_back(X);
        std::vector<Observation> track;
        for (int f = from; f <= to; ++f) {
            s.project(s.poses[size_t(f)], s.focal, X, x, y);
            track.push_back({f, index, x + options.noise * random.gaussian(), y + options.noise * random.gaussian()});
        }
        tracks.push_back(std::move(track));
    }
    for (const std::vector<Observation>& track : tracks)
        s.observations.insert(s.observations.end(), track.begin(), track.end());
    std::stable_sort(s.observations.begin(), s.observations.end(),
                     [](const Observation& a, const Observation& b) { return a.frame < b.frame; });

    // The start.
    const double toRadians = M_PI / 180.0;
    s.startFocal = s.focal * options.startFocalFactor;
    s.startPoses = s.poses;
    for (int i = 1; i < frames; ++i) {
        Pose& p = s.startPoses[size_t(i)];
        const double ax = options.startRotationDegrees * toRadians * random.gaussian();
        const double ay = options.startRotationDegrees * toRadians * random.gaussian();
        const double az = options.startRotationDegrees * toRadians * random.gaussian();
        p.rotation = perturbed(p.rotation, ax, ay, az);
        for (int k = 0; k < 3; ++k)
            p.centre[size_t(k)] += options.startPosition * random.gaussian();
    }
    s.startPoints = s.points;
    for (Point& X : s.startPoints)
        for (int k = 0; k < 3; ++k)
            X[size_t(k)] += options.startPoint * random.gaussian();
    return s;
}
