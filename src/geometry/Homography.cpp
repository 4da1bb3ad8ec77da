#include "geometry/Homography.h"

#include "geometry/LinearAlgebra.h"
#include "geometry/MinimiseLM.h"
#include "geometry/MatrixUtils.h"
#include "geometry/RandomGenerator.h"
#include "geometry/SampleBuckets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// Largest residual handed to the minimiser: a pair that a trial matrix sends
// to infinity must not feed a NaN into the fit.
constexpr double kResidualCap = 1e12;

// Errors are squared distances in the plane after the projective divide.
double squaredError(const Matrix3& h, const Vector3& from, const Vector3& to)
{
    const Point2 p = mat3ProjectPoint(Point2(from.x, from.y), h);
    const double dx = p.x - to.x;
    const double dy = p.y - to.y;
    return dx * dx + dy * dy;
}

// The similarity that moves a point set's centroid to the origin and scales
// its mean squared distance from it to 2.
struct Normaliser
{
    Matrix3 t;
    Matrix3 inverse;
    double scale = 1.0;
};

Normaliser normalise(std::vector<Vector3>& points)
{
    const int n = static_cast<int>(points.size());
    double mx = 0.0;
    double my = 0.0;
    for (const Vector3& p : points) {
        mx += p.x;
        my += p.y;
    }
    if (n > 0) {
        mx /= n;
        my /= n;
    }
    double d = 0.0;
    for (const Vector3& p : points)
        d += (p.x - mx) * (p.x - mx) + (p.y - my) * (p.y - my);
    if (n > 0)
        d /= n;

    Normaliser result;
    double k = std::sqrt(2.0) / std::sqrt(d);
    // A set without spread has no scale to normalise; moving it to the
    // origin keeps every later number finite.
    if (!std::isfinite(k))
        k = 1.0;
    result.scale = k;
    result.t = mat3Identity();
    result.t(0, 0) = k;
    result.t(1, 1) = k;
    result.t(0, 2) = -k * mx;
    result.t(1, 2) = -k * my;
    result.inverse = mat3Identity();
    result.inverse(0, 0) = 1.0 / k;
    result.inverse(1, 1) = 1.0 / k;
    result.inverse(0, 2) = mx;
    result.inverse(1, 2) = my;
    for (Vector3& p : points) {
        p.x = k * (p.x - mx);
        p.y = k * (p.y - my);
    }
    return result;
}

bool allPairsIdentical(int n, const Vector3* from, const Vector3* to)
{
    for (int i = 0; i < n; ++i)
        if (from[i].x != to[i].x || from[i].y != to[i].y)
            return false;
    return true;
}

struct RefineData
{
    int n;
    const Vector3* from;
    const Vector3* to;
    const unsigned char* mask;
    double pivotValue;
    int pivotIndex;
};

double capped(double value)
{
    return std::isfinite(value) ? std::min(value, kResidualCap) : kResidualCap;
}

int refineResiduals(void* data, int* /*m*/, int* /*n*/, const double* x, double* fvec, int* /*iflag*/)
{
    const RefineData& d = *static_cast<const RefineData*>(data);
    const Matrix3 h = mat3FromParameters(x, 3, 3, d.pivotValue, d.pivotIndex);
    const Matrix3 g = mat3Inverse(h);
    int r = 0;
    for (int i = 0; i < d.n; ++i) {
        if (d.mask && !d.mask[i])
            continue;
        fvec[r++] = capped(std::sqrt(squaredError(g, d.to[i], d.from[i])) * d.to[i].z);
        fvec[r++] = capped(std::sqrt(squaredError(h, d.from[i], d.to[i])) * d.from[i].z);
    }
    return 0;
}

int iterationLimit(double outlierFraction)
{
    const double inlierFraction = 1.0 - outlierFraction;
    const double sampleAllGood = inlierFraction * inlierFraction * inlierFraction * inlierFraction;
    return static_cast<int>(std::floor(std::log10(1.0 - 0.9999) / std::log10(1.0 - sampleAllGood))) * 5 + 1;
}

int countMarked(int n, const std::vector<unsigned char>& mask)
{
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (mask[i])
            ++count;
    return count;
}

} // namespace

Matrix3 Homography::solveLinear(Matrix3& out, int n, const Vector3* from, const Vector3* to,
                                const unsigned char* mask)
{
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (!mask || mask[i])
            ++m;
    if (m <= 3) {
        std::fprintf(stderr, "Warning: can't solve homography with %d points\n", m);
        out = mat3Identity();
        return out;
    }

    // Two rows per pair, column-major for LAPACK.
    const int rows = 2 * m;
    std::vector<double> a(static_cast<size_t>(rows) * 9, 0.0);
    auto at = [&](int r, int c) -> double& { return a[static_cast<size_t>(r) + static_cast<size_t>(rows) * c]; };
    int r = 0;
    for (int i = 0; i < n; ++i) {
        if (mask && !mask[i])
            continue;
        const double x = from[i].x, y = from[i].y;
        const double xp = to[i].x, yp = to[i].y;
        at(r, 3) = -x;
        at(r, 4) = -y;
        at(r, 5) = -1.0;
        at(r, 6) = yp * x;
        at(r, 7) = yp * y;
        at(r, 8) = yp;
        ++r;
        at(r, 0) = x;
        at(r, 1) = y;
        at(r, 2) = 1.0;
        at(r, 6) = -xp * x;
        at(r, 7) = -xp * y;
        at(r, 8) = -xp;
        ++r;
    }
    equilibrateRows(a.data(), rows, 9);

    double h[9] = {};
    if (!nullVector(a.data(), rows, 9, h)) {
        out = mat3Identity();
        return out;
    }
    Matrix3 result;
    for (int i = 0; i < 9; ++i)
        result[i] = h[i];
    out = mat3Normalised(result);
    return out;
}

double Homography::computeInliers(int n, const Vector3* from, const Vector3* to, const Matrix3& h,
                                  unsigned char* mask, double threshold1, double threshold2)
{
    const Matrix3 g = mat3Inverse(h);
    double cost = 0.0;
    for (int i = 0; i < n; ++i) {
        double e1 = squaredError(g, to[i], from[i]);
        double e2 = squaredError(h, from[i], to[i]);
        mask[i] = (e1 < threshold1 && e2 < threshold2) ? 1 : 0;
        e1 *= to[i].z * to[i].z;
        e2 *= from[i].z * from[i].z;
        if (e1 < threshold1 && e2 < threshold2)
            cost += e1 + e2;
        else
            cost += threshold1 + threshold2;
    }
    return cost * 0.5;
}

Matrix3 Homography::refine(Matrix3& out, int n, const Vector3* from, const Vector3* to, const Matrix3& start,
                           const unsigned char* mask)
{
    int selected = 0;
    for (int i = 0; i < n; ++i)
        if (!mask || mask[i])
            ++selected;
    if (n <= 0 || selected < 4) {
        out = start;
        return out;
    }

    RefineData data{n, from, to, mask, 0.0, -1};
    double params[8] = {};
    mat3ToParameters(start, 3, 3, params, data.pivotValue, data.pivotIndex);
    if (minimiseLM(&refineResiduals, &data, 2 * selected, 8, params, 1e-7))
        out = mat3FromParameters(params, 3, 3, data.pivotValue, data.pivotIndex);
    else
        out = start;
    return out;
}

double Homography::gric(int n, const Vector3* from, const Vector3* to, const unsigned char* /*mask*/,
                        const Matrix3& h)
{
    constexpr double sigmaSquared = 0.390625;
    double score = 0.0;
    for (int i = 0; i < n; ++i) {
        const double e = squaredError(h, from[i], to[i]) / sigmaSquared;
        // A pair sent to infinity counts as the worst inlier error.
        score += std::isfinite(e) ? std::min(e, 4.0) : 4.0;
    }
    return score + 2.0 * n * std::log10(4.0) + 8.0 * std::log10(4.0 * n);
}

Matrix3 Homography::solveRobust(Matrix3& out, int n, const Vector3* from, const Vector3* to, double threshold,
                                double* score, double* inlierFraction)
{
    if (n <= 3) {
        std::fprintf(stderr, "Can't solve homography for %d points\n", n);
        out = mat3Identity();
        return out;
    }

    std::vector<Vector3> f(from, from + n);
    std::vector<Vector3> t(to, to + n);
    std::vector<int> guides;
    for (int i = 0; i < n; ++i) {
        if (f[i].z < 0.0 || t[i].z < 0.0)
            guides.push_back(i);
        f[i].z = std::fabs(f[i].z);
        t[i].z = std::fabs(t[i].z);
    }
    if (allPairsIdentical(n, f.data(), t.data())) {
        out = mat3Identity();
        return out;
    }
    const int numGuide = static_cast<int>(guides.size());

    const Normaliser n1 = normalise(f);
    const Normaliser n2 = normalise(t);
    const double t1 = (n1.scale * threshold) * (n1.scale * threshold);
    const double t2 = (n2.scale * threshold) * (n2.scale * threshold);

    // Buckets over the normalised first image, so that the four points of a
    // sample spread over the picture.
    SampleBuckets sampling = SampleBuckets::make(f, 8);
    std::vector<std::vector<int>>& buckets = sampling.buckets;
    std::vector<double>& cumulative = sampling.cumulative;
    const int numBuckets = static_cast<int>(buckets.size());
    const double running = cumulative.empty() ? 1.0 : cumulative.back();
    for (double& c : cumulative)
        c /= running;

    double outlierFraction = 0.5;
    int limit = iterationLimit(outlierFraction);
    RandomGenerator random;

    std::vector<unsigned char> pointUsed(n);
    std::vector<unsigned char> bucketUsed(numBuckets);
    std::vector<unsigned char> guideUsed(numGuide);
    double bestCost = std::numeric_limits<float>::max();
    Matrix3 best = mat3Identity();

    for (int iteration = 0; iteration < limit; ++iteration) {
        std::fill(pointUsed.begin(), pointUsed.end(), 0);
        std::fill(bucketUsed.begin(), bucketUsed.end(), 0);
        std::fill(guideUsed.begin(), guideUsed.end(), 0);

        int sample[4];
        int taken = 0;
        if (numGuide > 3) {
            while (taken < 3) {
                const int g = static_cast<int>(random.index(static_cast<uint32_t>(numGuide)));
                if (guideUsed[g])
                    continue;
                guideUsed[g] = 1;
                sample[taken++] = guides[g];
                pointUsed[guides[g]] = 1;
            }
        } else {
            for (int g = 0; g < numGuide; ++g) {
                guideUsed[g] = 1;
                sample[taken++] = guides[g];
                pointUsed[guides[g]] = 1;
            }
        }
        for (; taken < 4; ++taken) {
            int bucket;
            if (numBuckets > 4) {
                do {
                    const double u = random.uniform();
                    bucket = numBuckets - 1;
                    for (int b = 0; b < numBuckets; ++b) {
                        if (cumulative[b] > u) {
                            bucket = b;
                            break;
                        }
                    }
                } while (bucketUsed[bucket]);
            } else {
                bucket = taken % numBuckets;
            }
            bucketUsed[bucket] = 1;

            const std::vector<int>& members = buckets[bucket];
            bool freeMember = false;
            for (int index : members)
                if (!pointUsed[index])
                    freeMember = true;
            int chosen;
            if (freeMember) {
                do
                    chosen = members[random.index(static_cast<uint32_t>(members.size()))];
                while (pointUsed[chosen]);
            } else {
                do
                    chosen = static_cast<int>(random.index(static_cast<uint32_t>(n)));
                while (pointUsed[chosen]);
            }
            pointUsed[chosen] = 1;
            sample[taken] = chosen;
        }

        Vector3 sf[4], st[4];
        for (int k = 0; k < 4; ++k) {
            sf[k] = f[sample[k]];
            st[k] = t[sample[k]];
        }
        Matrix3 h;
        solveLinear(h, 4, sf, st, nullptr);
        const Matrix3 g = mat3Inverse(h);

        double cost = 0.0;
        int inliers = 0;
        bool abandoned = false;
        for (int i = 0; i < n; ++i) {
            const double e1 = squaredError(g, t[i], f[i]) * t[i].z * t[i].z;
            const double e2 = squaredError(h, f[i], t[i]) * f[i].z * f[i].z;
            if (e1 < t1 && e2 < t2) {
                cost += (e1 + e2) * 0.5;
                ++inliers;
            } else {
                cost += (t1 + t2) * 0.5;
            }
            if (cost > bestCost) {
                abandoned = true;
                break;
            }
        }
        if (abandoned || !(cost < bestCost))
            continue;

        bestCost = cost;
        best = h;
        const double ratio = static_cast<double>(inliers) / n;
        if (ratio > 0.95)
            break;
        if (1.0 - ratio < outlierFraction) {
            outlierFraction = 1.0 - ratio;
            limit = iterationLimit(outlierFraction);
        }
    }

    // Re-fit on the inliers, then refine; each step stays only when it
    // lowers the cost.
    std::vector<unsigned char> mask(n);
    const double c0 = computeInliers(n, f.data(), t.data(), best, mask.data(), t1, t2);
    Matrix3 linear;
    solveLinear(linear, n, f.data(), t.data(), mask.data());
    std::vector<unsigned char> linearMask(n);
    double c1 = computeInliers(n, f.data(), t.data(), linear, linearMask.data(), t1, t2);
    if (c0 >= c1) {
        best = linear;
        mask = linearMask;
    } else {
        c1 = c0;
    }
    Matrix3 refined;
    refine(refined, n, f.data(), t.data(), best, mask.data());
    std::vector<unsigned char> refinedMask(n);
    const double c2 = computeInliers(n, f.data(), t.data(), refined, refinedMask.data(), t1, t2);
    if (c2 < c1) {
        best = refined;
        mask = refinedMask;
    }

    if (inlierFraction)
        *inlierFraction = static_cast<double>(countMarked(n, mask)) / n;
    out = mat3Normalised(mat3Mul(n2.inverse, mat3Mul(best, n1.t)));
    if (score)
        *score = gric(n, from, to, nullptr, out);
    return out;
}

Matrix3 Homography::solve(Matrix3& out, int n, const Point2* from, const Point2* to, float threshold)
{
    std::vector<Vector3> f(n > 0 ? n : 0);
    std::vector<Vector3> t(f.size());
    for (int i = 0; i < n; ++i) {
        f[i] = Vector3(from[i].x, from[i].y, 1.0);
        t[i] = Vector3(to[i].x, to[i].y, 1.0);
    }
    if (n > 4 && threshold >= 0.0f) {
        double score = 0.0;
        double fraction = 0.0;
        return solveRobust(out, n, f.data(), t.data(), threshold, &score, &fraction);
    }
    if (allPairsIdentical(n, f.data(), t.data())) {
        out = mat3Identity();
        return out;
    }
    const Normaliser n1 = normalise(f);
    const Normaliser n2 = normalise(t);
    Matrix3 linear;
    solveLinear(linear, n, f.data(), t.data(), nullptr);
    Matrix3 refined;
    refine(refined, n, f.data(), t.data(), linear, nullptr);
    out = mat3Normalised(mat3Mul(n2.inverse, mat3Mul(refined, n1.t)));
    return out;
}
