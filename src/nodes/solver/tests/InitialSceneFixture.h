#pragma once

// A small synthetic scene for the initial-solve tests: one camera seen at a
// few frames, random points in front of it, and the per-tracker and
// per-frame arrays the initial search works on, filled from the truth.

#include "geometry/Camera.h"
#include "geometry/EulerAngles.h"
#include "geometry/MatrixUtils.h"
#include "geometry/types/Point2.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

class LensModel;

struct InitialScene
{
    std::unique_ptr<Camera> camera;
    double focal = 1400.0;

    // Frames of the list, with the true pose of the camera at each.
    std::vector<int> frames;
    std::vector<Vector3> positions;
    std::vector<Quaternion> rotations;
    std::vector<Camera*> frameCams;
    std::vector<const LensModel*> lenses;

    // Trackers: true points and their measurements.
    std::vector<Vector3> points;
    std::vector<unsigned char> used;
    std::vector<unsigned char> hard;
    std::vector<unsigned char> guessed;
    std::vector<double> weight;
    std::vector<double> centre;
    std::vector<double> half;
    std::vector<double> inverseDepth;
    std::vector<Point2> first;
    std::vector<Point2> measured;        // tracker * frames + frame
    std::vector<unsigned char> valid;    // tracker * frames + frame

    int frameCount() const { return int(frames.size()); }
    int trackerCount() const { return int(points.size()); }

    // Moves tracker i to X and measures it again in every frame.
    void setPoint(int i, const Vector3& X)
    {
        const size_t F = frames.size();
        points[size_t(i)] = X;
        inverseDepth[size_t(i)] = 1.0 / vec3Length(vec3Sub(X, positions[0]));
        first[size_t(i)] = project(X, positions[0], rotations[0], focal);
        for (size_t k = 0; k < F; ++k)
            measured[size_t(i) * F + k] = project(X, positions[k], rotations[k], focal);
    }

    // The image of X in the camera at (position, rotation): the camera looks
    // along its own +z axis, K has the focal length on both axes (square
    // pixels) and the image centre as principal point.
    Point2 project(const Vector3& X, const Vector3& position, const Quaternion& rotation, double f) const
    {
        const Matrix3 r = mat3FromQuaternion(rotation);
        const Vector3 local = mat3MulVec3(vec3Sub(X, position), mat3Transpose(r));
        const Point2 c = camera->getImageCentre();
        return Point2(f * local.x / local.z + c.x, f * camera->pixelAspect_ * local.y / local.z + c.y);
    }
};

// Frame k of `count` sits at k * step along x with a small turn about y,
// starting at the origin with the identity rotation; points lie 6 to 14
// units ahead of the first frame within a spread that every frame sees.
inline InitialScene makeInitialScene(int frameCount, int trackerCount, double focal, unsigned seed,
                                     const Vector3& step = Vector3(0.6, 0.1, 0.05),
                                     const Vector3& turn = Vector3(1.0, -3.0, 0.5))
{
    InitialScene s;
    s.camera = std::make_unique<Camera>();
    s.camera->extents_ = IntRectangle(0, 1919, 0, 1079);
    s.camera->pixelAspect_ = 1.0;
    s.camera->translationConstraint_ = 3;
    s.camera->rotationConstraint_ = 1;
    s.camera->lockRoll_ = false;
    s.camera->setFocalType(Camera::CONSTANT);
    s.camera->setFocalStatus(Camera::INITIALIZED);
    s.focal = focal;
    for (int k = 0; k < frameCount; ++k)
    {
        s.frames.push_back(10 + 10 * k);
        s.positions.push_back(vec3Scale(step, double(k)));
        s.rotations.push_back(quaternionFromEulerDegrees(vec3Scale(turn, double(k)), 0));
        s.frameCams.push_back(s.camera.get());
        s.lenses.push_back(nullptr);
    }

    std::mt19937 random(seed);
    std::uniform_real_distribution<double> spread(-0.35, 0.35);
    std::uniform_real_distribution<double> depth(6.0, 14.0);
    for (int i = 0; i < trackerCount; ++i)
    {
        const double z = depth(random);
        const Vector3 X(spread(random) * z, spread(random) * z * 0.6, z);
        s.points.push_back(X);
        s.used.push_back(1);
        s.hard.push_back(1);
        s.guessed.push_back(0);
        s.weight.push_back(1.0);
        s.centre.push_back(-1.0);
        s.half.push_back(-1.0);
        s.inverseDepth.push_back(1.0 / vec3Length(vec3Sub(X, s.positions[0])));
        s.first.push_back(s.project(X, s.positions[0], s.rotations[0], focal));
        for (int k = 0; k < frameCount; ++k)
        {
            s.measured.push_back(s.project(X, s.positions[size_t(k)], s.rotations[size_t(k)], focal));
            s.valid.push_back(1);
        }
    }
    return s;
}
