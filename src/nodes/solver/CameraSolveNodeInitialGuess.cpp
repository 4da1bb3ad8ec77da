// The first guess of how the camera moved between the two initial frames:
// two-view geometry when there are enough pairs, otherwise a small
// Levenberg-Marquardt search restarted from randomly perturbed depths. Both
// seed their own generators, so equal input gives an equal guess.

#include "nodes/solver/CameraSolveNode.h"

#include "geometry/Camera.h"
#include "geometry/EssentialMatrix.h"
#include "geometry/FundamentalMatrix.h"
#include "geometry/MatrixUtils.h"
#include "geometry/RandomGenerator.h"
#include "geometry/VectorMedian.h"
#include "nodes/camera/CameraRotation.h"
#include "nodes/solver/InitialSolutionData.h"
#include "nodes/solver/InitialSolveMTParams.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

bool CameraSolveNode::guestimateCameraMotion(const InitialSolveMTParams* rp, const double* inverseDepths,
                                             Vector3& translation, Quaternion& rotation, bool stereo)
{
    translation = Vector3(1.0, 0.0, 0.0);
    rotation = Quaternion();
    const int a = rp->firstFrameIdx_;
    const int b = rp->secondFrameIdx_;
    if (a < 0 || b < 0 || a == b || a >= rp->frameCount_ || b >= rp->frameCount_)
        return false;
    const Camera* camera = rp->camera_;
    if (!camera)
        return false;

    // The pairs: shared trackers measured at both initial frames.
    const size_t F = size_t(rp->frameCount_);
    std::vector<Vector3> from;
    std::vector<Vector3> to;
    std::vector<double> estimate;
    std::vector<unsigned char> hasPrior;
    std::vector<int> trackerIndex;
    for (int i = 0; i < rp->trackerCount_; ++i)
    {
        if (!rp->used_[i] || !rp->valid_[size_t(i) * F + size_t(a)] || !rp->valid_[size_t(i) * F + size_t(b)])
            continue;
        const Point2& pa = rp->positions_[size_t(i) * F + size_t(a)];
        const Point2& pb = rp->positions_[size_t(i) * F + size_t(b)];
        from.emplace_back(pa.x, pa.y, 1.0);
        to.emplace_back(pb.x, pb.y, 1.0);
        estimate.push_back(depthFromVariable(inverseDepths[i], rp->distanceCentre_[i], rp->distanceHalfWidth_[i]));
        hasPrior.push_back(rp->distanceCentre_[i] > 0.0 && rp->distanceHalfWidth_[i] > 0.0 ? 1 : 0);
        trackerIndex.push_back(i);
    }
    const int n = int(from.size());
    if (n < 4)
        return false;

    auto frameFocal = [&](int k) {
        double f = k < int(rp->frameFocals_.size()) ? rp->frameFocals_[size_t(k)] : -1.0;
        if (f < 0.0)
        {
            if (camera->getFocalStatus() == Camera::UNKNOWN)
                f = double(camera->extents_.xmax) - double(camera->extents_.xmin) + 1.0;
            else
                f = camera->getFocalLength(rp->frames_[k], Camera::FOCAL_PIXELS);
        }
        return f;
    };
    const double fa = frameFocal(a);
    const double fb = frameFocal(b);

    if (!stereo && n > 9)
    {
        const Matrix3 ka = camera->getIntrinsicMatrixForFocalLength(fa);
        const Matrix3 kb = camera->getIntrinsicMatrixForFocalLength(fb);
        Matrix3x4 bestP1;
        Matrix3x4 bestP2;
        int bestCount = 0;
        for (int seed = 971; seed < 1341; seed += 37)
        {
            double gric = 0.0;
            double inlierFraction = 0.0;
            const Matrix3 f =
                FundamentalMatrix::solveRobust(n, from.data(), to.data(), 2.0, gric, inlierFraction, false, seed);
            // A failed estimate is the identity and carries no pose.
            if (f == mat3Identity())
                continue;
            Matrix3x4 p1;
            Matrix3x4 p2;
            int count = 0;
            if (EssentialMatrix::solveFromF(f, ka, kb, n, from.data(), to.data(), p1, p2, count) && count > bestCount)
            {
                bestP1 = p1;
                bestP2 = p2;
                bestCount = count;
            }
            if (bestCount == n)
                break;
        }
        if (bestCount < 1)
            return false;

        const Matrix3x4 rt = mat34PremulMat3(mat3Inverse(kb), bestP2);
        Matrix3 r;
        for (int row = 0; row < 3; ++row)
            for (int c = 0; c < 3; ++c)
                r(row, c) = rt(row, c);
        const Vector3 tPrime(rt(0, 3), rt(1, 3), rt(2, 3));
        Vector3 t = vec3Scale(mat3MulVec3(tPrime, mat3Transpose(r)), -1.0);
        const Quaternion q = quatInverse(quatFromNearRotation(r));

        // Scale: prior distances over triangulated ones, or a median depth
        // of 10 without priors.
        std::vector<double> ratios;
        std::vector<double> distances;
        for (int k = 0; k < n; ++k)
        {
            Vector3 X;
            if (!triangulateTwoView(bestP1, Point2(from[size_t(k)].x, from[size_t(k)].y), 1.0, bestP2,
                                    Point2(to[size_t(k)].x, to[size_t(k)].y), 1.0, X))
                continue;
            if (!std::isfinite(X.x) || !std::isfinite(X.y) || !std::isfinite(X.z))
                continue;
            if (!isPointInFront(X, bestP1, 0.0) || !isPointInFront(X, bestP2, 0.0))
                continue;
            const double D = vec3Length(X);
            if (hasPrior[size_t(k)])
            {
                if (D > 0.0)
                    ratios.push_back(estimate[size_t(k)] / D);
            }
            else
                distances.push_back(D);
        }
        if (ratios.empty() && !distances.empty())
        {
            const double median = doubleVectorMedian(distances);
            if (median > 0.0)
                t = vec3Scale(t, 10.0 / median);
        }
        else if (!ratios.empty())
        {
            const double median = doubleVectorMedian(ratios);
            if (median > 0.0)
                t = vec3Scale(t, median);
        }
        translation = t;
        rotation = q;
        return true;
    }

    // Few pairs, or a stereo pair: restarted Levenberg-Marquardt from
    // perturbed depths.
    std::vector<double> inverse(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        inverse[size_t(k)] = inverseDepths[trackerIndex[size_t(k)]];
    double best = DBL_MAX;
    RandomGenerator random(123);
    const int trials = stereo ? 1 : n * n;
    const int stages = stereo ? 1 : 2;
    const int M = 2 * n;
    std::vector<double> x(static_cast<size_t>(6 + n));
    std::vector<double> residuals(static_cast<size_t>(M));
    for (int L = 0; L < trials; ++L)
    {
        if (!stereo)
        {
            const double w = double(L + 1) / double(trials);
            for (int k = 0; k < n; ++k)
            {
                const double u = random.uniform();
                double depth = estimate[size_t(k)] * ((1.5 * u + 0.5) * w + (1.0 - w));
                const int i = trackerIndex[size_t(k)];
                const double centre = rp->distanceCentre_[i];
                const double half = rp->distanceHalfWidth_[i];
                if (centre > 0.0 && half >= 0.0)
                    depth = std::clamp(depth, centre - half, centre + half);
                inverse[size_t(k)] = inverseDepth(depth);
            }
        }
        Vector3 tL(1.0, 0.0, 0.0);
        Quaternion qL;
        double e = DBL_MAX;
        for (int stage = 0; stage < stages; ++stage)
        {
            const int N = stage == 0 ? 6 : 6 + (n - 1);
            if (N > M)
                continue;
            int idx = 0;
            for (; idx < 6; ++idx)
                x[size_t(idx)] = 0.0;
            if (stage == 1)
                for (int k = 1; k < n; ++k)
                    x[size_t(idx++)] = inverse[size_t(k)];
            KV_ASSERT(idx == N);

            InitialSolutionData data;
            data.baseTranslation_ = tL;
            data.baseRotation_ = qL;
            data.camera_ = camera;
            data.firstFocal_ = focalToVariable(fa);
            data.secondFocal_ = fb;
            data.numPairs_ = n;
            data.firstPositions_ = from.data();
            data.secondPositions_ = to.data();
            data.trackerIndex_ = trackerIndex.data();
            data.inverseDepths_ = inverse.data();
            data.distanceCentre_ = rp->distanceCentre_;
            data.distanceHalfWidth_ = rp->distanceHalfWidth_;
            data.solveTranslation_ = true;
            data.solveRotation_ = true;
            data.solveDepths_ = stage == 1;
            data.fixedPair_ = stage == 1 ? 0 : -1;
            if (!solveLM(false, initialSolutionObjectiveLM, &data, M, N, x.data(), 1e-6))
                continue;

            // The error of the solved step, measured before the base moves.
            int m = M;
            int nn = N;
            int flag = 1;
            initialSolutionObjectiveLM(&data, &m, &nn, x.data(), residuals.data(), &flag);
            double sum = 0.0;
            for (int r = 0; r < M; ++r)
                sum += residuals[size_t(r)] * residuals[size_t(r)];
            e = std::sqrt(sum / double(M));

            tL = vec3Add(tL, Vector3(x[0], x[1], x[2]));
            qL = quatMul(qL, applyRotationVector(Vector3(x[3], x[4], x[5]), Quaternion()));
            if (stage == 1)
                for (int k = 1; k < n; ++k)
                    inverse[size_t(k)] = x[size_t(5 + k)];
        }
        if (e < best)
        {
            translation = tL;
            rotation = qL;
            best = e;
        }
    }
    return true;
}
