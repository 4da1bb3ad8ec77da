#include "nodes/solver/CameraSolveNode.h"

#include "InitialSceneFixture.h"
#include "geometry/Camera.h"
#include "geometry/EulerAngles.h"
#include "geometry/LensModel.h"
#include "geometry/MatrixUtils.h"
#include "nodes/camera/CameraRotation.h"
#include "nodes/solver/CameraSolveInitialData.h"
#include "nodes/solver/InitialSolutionData.h"
#include "nodes/solver/StereoDepthData.h"
#include "nodes/solver/TrackerConstraint.h"
#include "testsupport/AssertionCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

double maxAbs(const std::vector<double>& values)
{
    double m = 0.0;
    for (double v : values)
        m = std::max(m, std::abs(v));
    return m;
}

// Evaluates an objective once with the counts given; returns the residuals.
std::vector<double> evaluate(CameraSolveObjective objective, void* data, int m, int n, const std::vector<double>& x)
{
    std::vector<double> residuals(size_t(m), 1e9);
    int mm = m;
    int nn = n;
    int flag = 1;
    objective(data, &mm, &nn, x.data(), residuals.data(), &flag);
    return residuals;
}

CameraSolveInitialData initialData(const InitialScene& s, const std::vector<double>& focals)
{
    CameraSolveInitialData d;
    d.camera_ = s.camera.get();
    d.trackerCount_ = s.trackerCount();
    d.used_ = s.used.data();
    d.weight_ = s.weight.data();
    d.hard_ = s.hard.data();
    d.firstFramePositions_ = s.first.data();
    d.distanceCentre_ = s.centre.data();
    d.distanceHalfWidth_ = s.half.data();
    d.inverseDepths_ = s.inverseDepth.data();
    d.frameCount_ = s.frameCount();
    d.frames_ = s.frames.data();
    d.frame_cam_ = s.frameCams.data();
    d.frameLenses_ = s.lenses.data();
    d.positions_ = s.measured.data();
    d.valid_ = s.valid.data();
    d.framePositions_ = s.positions.data();
    d.frameRotations_ = s.rotations.data();
    d.frameFocals_ = focals.data();
    d.focalStatus_ = s.camera->getFocalStatus();
    return d;
}

} // namespace

// The pose objective at the true pose reproduces the measurements, for every
// choice of unknowns; the unknown count follows the flags.
TEST(InitialObjectives, SolutionObjectiveIsZeroAtTruth)
{
    const InitialScene s = makeInitialScene(2, 7, 1500.0, 3);
    const int n = s.trackerCount();
    std::vector<Vector3> from, to;
    std::vector<int> index;
    for (int i = 0; i < n; ++i)
    {
        from.emplace_back(s.measured[size_t(i) * 2].x, s.measured[size_t(i) * 2].y, 1.0);
        to.emplace_back(s.measured[size_t(i) * 2 + 1].x, s.measured[size_t(i) * 2 + 1].y, 1.0);
        index.push_back(i);
    }
    struct Case
    {
        bool translation, rotation, depths;
        int fixed;
        int unknowns;
    } cases[] = {
        {true, true, false, -1, 6},
        {true, true, true, 0, n + 5},
        {false, true, false, -1, 3},
        {true, false, true, -1, 3 + n},
        {false, false, true, 3, n - 1},
    };
    for (const Case& c : cases)
    {
        InitialSolutionData data;
        data.baseTranslation_ = s.positions[1];
        data.baseRotation_ = s.rotations[1];
        data.camera_ = s.camera.get();
        data.firstFocal_ = focalToVariable(s.focal);
        data.secondFocal_ = s.focal;
        data.numPairs_ = n;
        data.firstPositions_ = from.data();
        data.secondPositions_ = to.data();
        data.trackerIndex_ = index.data();
        data.inverseDepths_ = s.inverseDepth.data();
        data.distanceCentre_ = s.centre.data();
        data.distanceHalfWidth_ = s.half.data();
        data.solveTranslation_ = c.translation;
        data.solveRotation_ = c.rotation;
        data.solveDepths_ = c.depths;
        data.fixedPair_ = c.fixed;

        std::vector<double> x(size_t((c.translation ? 3 : 0) + (c.rotation ? 3 : 0)), 0.0);
        if (c.depths)
            for (int i = 0; i < n; ++i)
                if (i != c.fixed)
                    x.push_back(s.inverseDepth[size_t(i)]);
        ASSERT_EQ(int(x.size()), c.unknowns);

        AssertionCapture capture;
        const std::vector<double> r =
            evaluate(CameraSolveNode::initialSolutionObjectiveLM, &data, 2 * n, c.unknowns, x);
        EXPECT_EQ(capture.reports(), 0) << capture.text();
        EXPECT_LT(maxAbs(r), 1e-6) << "unknowns " << c.unknowns;
    }
}

// A wrong unknown count is reported, not silently accepted.
TEST(InitialObjectives, SolutionObjectiveReportsPackingMismatch)
{
    const InitialScene s = makeInitialScene(2, 5, 1500.0, 4);
    std::vector<Vector3> from, to;
    std::vector<int> index;
    for (int i = 0; i < 5; ++i)
    {
        from.emplace_back(s.measured[size_t(i) * 2].x, s.measured[size_t(i) * 2].y, 1.0);
        to.emplace_back(s.measured[size_t(i) * 2 + 1].x, s.measured[size_t(i) * 2 + 1].y, 1.0);
        index.push_back(i);
    }
    InitialSolutionData data;
    data.baseTranslation_ = s.positions[1];
    data.baseRotation_ = s.rotations[1];
    data.camera_ = s.camera.get();
    data.firstFocal_ = focalToVariable(s.focal);
    data.secondFocal_ = s.focal;
    data.numPairs_ = 5;
    data.firstPositions_ = from.data();
    data.secondPositions_ = to.data();
    data.trackerIndex_ = index.data();
    data.inverseDepths_ = s.inverseDepth.data();
    data.distanceCentre_ = s.centre.data();
    data.distanceHalfWidth_ = s.half.data();
    AssertionCapture capture;
    evaluate(CameraSolveNode::initialSolutionObjectiveLM, &data, 10, 7, std::vector<double>(7, 0.0));
    EXPECT_NE(capture.text().find("idx == *n"), std::string::npos) << capture.text();
}

// The camera phase at the true poses gives zero residuals whatever unknowns
// are switched on; starts follow the packing of the search.
TEST(InitialObjectives, CameraObjectiveIsZeroAtTruth)
{
    struct Case
    {
        int translation;
        bool rotate, threeAngles, frameFocal;
    } cases[] = {
        {3, true, true, false}, {3, true, false, false}, {3, false, true, true},
        {2, true, true, true},  {4, true, true, false},  {0, true, true, false},
    };
    for (const Case& c : cases)
    {
        // Small motion needs offsets inside its limit.
        const InitialScene s = c.translation == 2
                                   ? makeInitialScene(3, 9, 1300.0, 5, Vector3(0.08, 0.02, 0.01))
                                   : makeInitialScene(3, 9, 1300.0, 5);
        s.camera->translationConstraint_ = c.translation;
        s.camera->lockRoll_ = !c.threeAngles;
        std::vector<double> focals(3, s.focal);
        // Without per-frame focal unknowns later frames use frame 0's focal
        // length whatever they store.
        if (!c.frameFocal)
            focals[2] = 999.0;
        CameraSolveInitialData data = initialData(s, focals);
        const bool translate = c.translation >= 2;
        data.translate_ = translate;
        data.rotate_ = c.rotate;
        data.threeAngles_ = c.threeAngles;
        data.frameFocal_ = c.frameFocal;
        data.minFocal_ = s.focal - 100.0;
        data.maxFocal_ = s.focal + 100.0;

        std::vector<double> x;
        const Matrix3 r0 = mat3FromQuaternion(s.rotations[0]);
        for (int j = 1; j < 3; ++j)
        {
            if (c.rotate)
                for (int e = 0; e < (c.threeAngles ? 3 : 2); ++e)
                    x.push_back(0.0);
            if (translate)
            {
                const Vector3 local = mat3MulVec3(vec3Sub(s.positions[size_t(j)], s.positions[0]), mat3Transpose(r0));
                for (int e = 0; e < 3; ++e)
                    x.push_back(c.translation == 2 ? boundedToVariable(local[e], -0.2, 0.2) : 0.0);
            }
            if (c.frameFocal)
                x.push_back(focalToVariable(s.focal));
        }
        const int m = 2 * s.trackerCount() * 2;
        AssertionCapture capture;
        const std::vector<double> res =
            evaluate(CameraSolveNode::initialCameraObjectiveLM, &data, m, int(x.size()), x);
        EXPECT_EQ(capture.reports(), 0) << capture.text();
        EXPECT_LT(maxAbs(res), 1e-6) << "translation " << c.translation << " rotate " << c.rotate;
    }
}

// Off the truth, the camera phase measures the error of the moved frame.
TEST(InitialObjectives, CameraObjectiveSeesAWrongPose)
{
    const InitialScene s = makeInitialScene(2, 6, 1300.0, 6);
    std::vector<double> focals(2, s.focal);
    CameraSolveInitialData data = initialData(s, focals);
    data.translate_ = true;
    data.rotate_ = true;
    const std::vector<double> x = {0.0, 0.01, 0.0, 0.0, 0.0, 0.0};
    const std::vector<double> res = evaluate(CameraSolveNode::initialCameraObjectiveLM, &data, 12, 6, x);
    EXPECT_GT(maxAbs(res), 1.0);
}

// The structure phase without constraints: the focal length and one inverse
// depth per used tracker except the fixed one; zero at the truth.
TEST(InitialObjectives, StructureObjectiveCountsAndTruth)
{
    const InitialScene s = makeInitialScene(3, 8, 1300.0, 7);
    std::vector<double> focals(3, s.focal);
    std::vector<unsigned char> used = s.used;
    used[5] = 0; // a tracker outside the solve adds nothing
    CameraSolveInitialData data = initialData(s, focals);
    data.used_ = used.data();
    data.solveDepths_ = true;
    data.frame0Focal_ = true;
    data.fixedTracker_ = 0;
    data.minFocal_ = 1000.0;
    data.maxFocal_ = 1600.0;
    std::vector<int> noConstraint(8, -1);
    data.constraintIndex_ = noConstraint.data();

    std::vector<double> x = {focalToVariable(s.focal)};
    for (int i = 1; i < 8; ++i)
        if (used[size_t(i)])
            x.push_back(s.inverseDepth[size_t(i)]);
    EXPECT_EQ(int(x.size()), 1 + 6);
    const int m = 2 * 7 * 2;
    AssertionCapture capture;
    const std::vector<double> res = evaluate(CameraSolveNode::initialStructureObjectiveLM, &data, m, int(x.size()), x);
    EXPECT_EQ(capture.reports(), 0) << capture.text();
    EXPECT_LT(maxAbs(res), 1e-6);

    // A wrong depth shows.
    x[3] *= 1.5;
    EXPECT_GT(maxAbs(evaluate(CameraSolveNode::initialStructureObjectiveLM, &data, m, int(x.size()), x)), 0.5);
}

// The stereo pre-solve at the true rig gives zero residuals, and its unknowns
// follow the states and the step.
TEST(InitialObjectives, StereoDepthObjective)
{
    const InitialScene s = makeInitialScene(1, 6, 1400.0, 8);
    const double interocular = 0.065;
    const double convergence = 8.0;
    // The second camera of the rig, from the first at the origin.
    const double theta = std::atan2(interocular * 0.5, convergence) * 57.29577951308232;
    const Quaternion rb = quaternionFromEulerDegrees(Vector3(0.0, -theta, 0.0), 0);
    const Vector3 secondPosition = mat3MulVec3(Vector3(interocular, 0.0, 0.0), mat3FromQuaternion(rb));
    const Quaternion secondRotation = quatMul(rb, rb);
    std::vector<Point2> second;
    std::vector<unsigned char> secondValid;
    for (const Vector3& X : s.points)
    {
        second.push_back(s.project(X, secondPosition, secondRotation, s.focal));
        secondValid.push_back(1);
    }
    secondValid[4] = 0;

    struct Case
    {
        int interocularState, convergenceState, step, fixed;
        int unknowns;
    } cases[] = {
        {1, 3, 0, -1, 1}, {0, 3, 0, -1, 0}, {1, 3, 1, 0, 1 + 1 + 4},
        {1, 1, 1, 0, 1 + 4}, {0, 1, 1, -1, 5}, {2, 2, 1, 0, 1 + 1 + 4},
    };
    for (const Case& c : cases)
    {
        StereoDepthData data;
        data.trackerCount_ = s.trackerCount();
        data.used_ = s.used.data();
        data.weight_ = s.weight.data();
        data.hard_ = s.hard.data();
        data.distanceCentre_ = s.centre.data();
        data.distanceHalfWidth_ = s.half.data();
        data.firstFramePositions_ = s.first.data();
        data.imageWindow_ = s.camera->extents_;
        data.fixedTracker_ = c.fixed;
        data.startInverseDepths_ = s.inverseDepth.data();
        data.frameCount_ = 1;
        data.secondValid_ = secondValid.data();
        data.secondPositions_ = second.data();
        data.focalVariable_ = focalToVariable(s.focal);
        data.frame_ = s.frames[0];
        data.pixelAspect_ = 1.0;
        data.imageCentre_ = s.camera->getImageCentre();
        data.interocularState_ = c.interocularState;
        data.convergenceState_ = c.convergenceState;
        data.interocular_ = interocular;
        data.convergence_ = convergence;
        data.minInterocular_ = 0.02;
        data.maxInterocular_ = 0.1;
        data.minConvergence_ = 3.0;
        data.maxConvergence_ = 15.0;
        data.step_ = c.step;
        std::vector<double> x;
        if (c.interocularState != 0)
            x.push_back(1.0 / interocular);
        if (c.step > 0 && c.convergenceState != 1)
            x.push_back(1.0 / convergence);
        if (c.step > 0)
            for (int i = 0; i < s.trackerCount(); ++i)
                if (secondValid[size_t(i)] && i != c.fixed)
                    x.push_back(s.inverseDepth[size_t(i)]);
        ASSERT_EQ(int(x.size()), c.unknowns);
        AssertionCapture capture;
        const std::vector<double> res = evaluate(CameraSolveNode::initialDepthLM, &data, 2 * 5, c.unknowns, x);
        EXPECT_EQ(capture.reports(), 0) << capture.text();
        EXPECT_LT(maxAbs(res), 1e-6) << "states " << c.interocularState << " " << c.convergenceState << " step "
                                     << c.step;
    }
}

// With a constraint, its basis trackers' depths define the target and the
// other constrained trackers sit where their rays meet it: zero residuals at
// the truth, and no unknown for the constrained trackers beyond the basis.
TEST(InitialObjectives, StructureObjectiveWithConstraints)
{
    struct Case
    {
        int type;
        int constrained; // trackers 0 .. constrained - 1 lie on the target
    } cases[] = {{TrackerConstraint::POINT, 3}, {TrackerConstraint::LINE, 4}, {TrackerConstraint::PLANE, 5}};
    for (const Case& c : cases)
    {
        InitialScene s = makeInitialScene(3, 10, 1300.0, 9);
        for (int i = 0; i < c.constrained; ++i)
        {
            const double u = -1.0 + 0.5 * i;
            const double v = 0.3 * i * i - 0.8;
            Vector3 X(0.4, -0.2, 9.0);
            if (c.type == TrackerConstraint::LINE)
                X = vec3Add(X, vec3Scale(Vector3(1.0, 0.3, 2.0), u));
            else if (c.type == TrackerConstraint::PLANE)
                X = Vector3(u, v, 9.0 + 0.3 * u - 0.2 * v);
            s.setPoint(i, X);
        }
        TrackerConstraint constraint;
        constraint.type_ = c.type;
        TrackerConstraint* constraints[] = {&constraint};
        std::vector<int> constraintIndex(size_t(s.trackerCount()), -1);
        for (int i = 0; i < c.constrained; ++i)
            constraintIndex[size_t(i)] = 0;

        std::vector<double> focals(3, s.focal);
        CameraSolveInitialData data = initialData(s, focals);
        data.solveDepths_ = true;
        data.frame0Focal_ = true;
        data.minFocal_ = 1000.0;
        data.maxFocal_ = 1600.0;
        data.fixedTracker_ = 0;
        data.numActiveConstraints_ = 1;
        data.constraints_ = constraints;
        data.constraintIndex_ = constraintIndex.data();

        // Focal, the basis trackers but the fixed one, then the free ones.
        const int numBasis = constraint.getNumRequiredTrackers();
        std::vector<double> x = {focalToVariable(s.focal)};
        for (int i = 1; i < numBasis; ++i)
            x.push_back(s.inverseDepth[size_t(i)]);
        for (int i = c.constrained; i < s.trackerCount(); ++i)
            x.push_back(s.inverseDepth[size_t(i)]);
        EXPECT_EQ(int(x.size()), 1 + (numBasis - 1) + (s.trackerCount() - c.constrained));

        const int m = 2 * s.trackerCount() * 2;
        AssertionCapture capture;
        const std::vector<double> res =
            evaluate(CameraSolveNode::initialStructureObjectiveLM, &data, m, int(x.size()), x);
        EXPECT_EQ(capture.reports(), 0) << capture.text();
        // The plane is kept in floats: its residuals are those of single
        // precision.
        EXPECT_LT(maxAbs(res), c.type == TrackerConstraint::PLANE ? 1e-3 : 1e-4)
            << TrackerConstraint::typeName(c.type);

        // Too few trackers for the basis is reported and builds nothing.
        std::vector<int> sparse(size_t(s.trackerCount()), -1);
        sparse[0] = 0;
        if (numBasis > 1)
        {
            data.constraintIndex_ = sparse.data();
            AssertionCapture shortBasis;
            std::vector<double> y = {focalToVariable(s.focal)};
            for (int i = 1; i < s.trackerCount(); ++i)
                y.push_back(s.inverseDepth[size_t(i)]);
            evaluate(CameraSolveNode::initialStructureObjectiveLM, &data, m, int(y.size()), y);
            EXPECT_NE(shortBasis.text().find("bidx == numBasis"), std::string::npos) << shortBasis.text();
        }
    }
}

// A helper frame has its own camera, focal length and pose unknowns, packed
// after the main frames; at the truth the residuals vanish.
TEST(InitialObjectives, CameraObjectiveWithHelperFrame)
{
    InitialScene s = makeInitialScene(3, 9, 1300.0, 10);
    Camera helper;
    helper.extents_ = s.camera->extents_;
    helper.pixelAspect_ = 1.0;
    helper.setFocalStatus(Camera::INITIALIZED);
    helper.setMinFocalLength(800.0f, Camera::FOCAL_PIXELS);
    helper.setMaxFocalLength(1200.0f, Camera::FOCAL_PIXELS);
    const double helperFocal = 1000.0;
    // Frame 2 becomes the helper's view.
    s.frameCams[2] = &helper;
    for (int i = 0; i < s.trackerCount(); ++i)
        s.measured[size_t(i) * 3 + 2] = s.project(s.points[size_t(i)], s.positions[2], s.rotations[2], helperFocal);

    for (const bool helperFocalUnknown : {false, true})
    {
        std::vector<double> focals = {s.focal, s.focal, helperFocal};
        CameraSolveInitialData data = initialData(s, focals);
        data.translate_ = true;
        data.rotate_ = true;
        data.helperFocal_ = helperFocalUnknown;
        data.minFocal_ = 1200.0;
        data.maxFocal_ = 1400.0;
        std::vector<double> x(12, 0.0);
        if (helperFocalUnknown)
            x.push_back(focalToVariable(helperFocal));
        AssertionCapture capture;
        const std::vector<double> res =
            evaluate(CameraSolveNode::initialCameraObjectiveLM, &data, 2 * 9 * 2, int(x.size()), x);
        EXPECT_EQ(capture.reports(), 0) << capture.text();
        EXPECT_LT(maxAbs(res), 1e-6) << "helper focal unknown " << helperFocalUnknown;
    }
}

// With a lens on every frame the measurements are distorted; the objectives
// take them back through the lens and meet the truth again.
TEST(InitialObjectives, LensDistortedMeasurementsAreUndistorted)
{
    InitialScene s = makeInitialScene(3, 9, 1300.0, 12);
    s.camera->setFilmBackHeight(18.672, Camera::FILMBACK_MM);
    const double focalMm = s.camera->convertFocalLength(s.focal, Camera::FOCAL_PIXELS, Camera::FOCAL_MM);
    LensModel lens;
    lens.initialiseForCamera(*s.camera);
    lens.setLowOrder(focalMm, 0.2f);
    const IntRectangle r = s.camera->extents_;
    const int F = s.frameCount();
    double moved = 0.0;
    for (int i = 0; i < s.trackerCount(); ++i)
        for (int k = 0; k < F; ++k)
        {
            Point2& p = s.measured[size_t(i) * size_t(F) + size_t(k)];
            const Point2 d = lens.transformPoint(s.frames[size_t(k)], focalMm, r, r, p);
            moved = std::max(moved, std::hypot(d.x - p.x, d.y - p.y));
            p = d;
            if (k == 0)
                s.first[size_t(i)] = d;
        }
    ASSERT_GT(moved, 3.0);
    for (auto& l : s.lenses)
        l = &lens;

    std::vector<double> focals(size_t(F), s.focal);
    CameraSolveInitialData data = initialData(s, focals);
    data.translate_ = true;
    data.rotate_ = true;
    const int m = 2 * s.trackerCount() * (F - 1);
    const std::vector<double> res =
        evaluate(CameraSolveNode::initialCameraObjectiveLM, &data, m, 12, std::vector<double>(12, 0.0));
    EXPECT_LT(maxAbs(res), 1e-3);

    // Without the lens the same data are off by pixels.
    std::vector<const LensModel*> none(size_t(F), nullptr);
    data.frameLenses_ = none.data();
    EXPECT_GT(maxAbs(evaluate(CameraSolveNode::initialCameraObjectiveLM, &data, m, 12, std::vector<double>(12, 0.0))),
              1.0);
}
