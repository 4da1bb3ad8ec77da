#include "geometry/FundamentalMatrix.h"

#include "geometry/FundamentalMatrixData.h"
#include "geometry/LinearAlgebra.h"
#include "geometry/MatrixUtils.h"
#include "geometry/MinimiseLM.h"
#include "geometry/SampleBuckets.h"
#include "geometry/RandomGenerator.h"
#include "geometry/types/Matrix4x3.h"
#include "geometry/types/Vector4.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A singular value of the eight-point system below this share of the
// largest counts as zero: the pairs then allow more than one F. Rounding
// leaves about 1e-16; real configurations, even in pixel units, stay far
// above.
constexpr double kRankTolerance = 1e-12;

// A point set whose RMS spread is below this share of its distance from the
// origin (at least one unit) is taken as a single point, and one whose
// thickness across its best-fitting line is below kLineTolerance of its
// spread as a line: neither fixes F, and the first would make the
// normalising scale infinite.
constexpr double kCoincidentTolerance = 1e-9;
constexpr double kLineTolerance = 1e-6;

bool finite(const Matrix3& m)
{
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(m[i]))
            return false;
    return true;
}

double frobenius(const Matrix3& m)
{
    double sum = 0.0;
    for (int i = 0; i < 9; ++i)
        sum += m[i] * m[i];
    return std::sqrt(sum);
}

// F (x, y, 1): the line of the second view on which the partner of (x, y)
// lies.
Vector3 lineInSecondView(const Matrix3& f, const Vector3& p)
{
    return {f(0, 0) * p.x + f(0, 1) * p.y + f(0, 2), f(1, 0) * p.x + f(1, 1) * p.y + f(1, 2),
            f(2, 0) * p.x + f(2, 1) * p.y + f(2, 2)};
}

// F^T (x, y, 1): the line of the first view on which the partner of (x, y)
// lies.
Vector3 lineInFirstView(const Matrix3& f, const Vector3& p)
{
    return {f(0, 0) * p.x + f(1, 0) * p.y + f(2, 0), f(0, 1) * p.x + f(1, 1) * p.y + f(2, 1),
            f(0, 2) * p.x + f(1, 2) * p.y + f(2, 2)};
}

// Signed distance of (u, v) from a line; a line without direction is
// infinitely far from every point, so such a pair is an outlier rather than
// a NaN in a score.
double lineDistance(const Vector3& l, double u, double v)
{
    const double d = (l.x * u + l.y * v + l.z) / std::sqrt(l.x * l.x + l.y * l.y);
    return std::isfinite(d) ? d : kInfinity;
}

struct SquaredDistances
{
    double from; // of `from` from its line in the first view
    double to;   // of `to` from its line in the second view
};

// Squared distance of (u, v) from a line, without the root: the search
// scores every pair against thousands of samples.
double squaredLineDistance(const Vector3& l, double u, double v)
{
    const double along = l.x * u + l.y * v + l.z;
    const double norm = l.x * l.x + l.y * l.y;
    return norm > 0.0 ? along * along / norm : kInfinity;
}

SquaredDistances squaredDistances(const Matrix3& f, const Vector3& from, const Vector3& to)
{
    return {squaredLineDistance(lineInFirstView(f, to), from.x, from.y),
            squaredLineDistance(lineInSecondView(f, from), to.x, to.y)};
}

enum class LinearStatus { Solved, TooFew, NotFinite, Degenerate, SvdFailed };

// The eight-point solve without a word on failure: the robust search tries
// thousands of samples, and a degenerate one is simply passed over.
LinearStatus linearSolve(int n, const Vector3* from, const Vector3* to, const unsigned char* mask, Matrix3& out)
{
    int used = 0;
    for (int i = 0; i < n; ++i)
        if (!mask || mask[i])
            ++used;
    if (used < 8)
        return LinearStatus::TooFew;

    std::vector<double> a(size_t(used) * 9);
    size_t r = 0;
    for (int i = 0; i < n; ++i) {
        if (mask && !mask[i])
            continue;
        const double x = from[i].x, y = from[i].y;
        const double xp = to[i].x, yp = to[i].y;
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(xp) || !std::isfinite(yp))
            return LinearStatus::NotFinite;
        const double row[9] = {xp * x, xp * y, xp, yp * x, yp * y, yp, x, y, 1.0};
        for (size_t c = 0; c < 9; ++c)
            a[r + size_t(used) * c] = row[c];
        ++r;
    }
    equilibrateRows(a.data(), used, 9);

    double values[9] = {};
    double vt[81] = {};
    if (!svdRightVectors(a.data(), used, 9, values, vt))
        return LinearStatus::SvdFailed;
    // A second null direction (points on a line, no parallax, an exact
    // plane) leaves F undetermined: any blend of the two would do.
    if (!(values[7] > kRankTolerance * values[0]))
        return LinearStatus::Degenerate;
    Matrix3 f;
    for (int j = 0; j < 9; ++j)
        f[j] = vt[8 + 9 * j];
    out = mat3Normalised(FundamentalMatrix::enforceRank2(f));
    return LinearStatus::Solved;
}

const char* linearFailureText(LinearStatus status)
{
    switch (status) {
    case LinearStatus::NotFinite:
        return "Warning: cannot solve for base fmatrix estimate: a point is not finite\n";
    case LinearStatus::Degenerate:
        return "Warning: cannot solve for base fmatrix estimate: the pairs do not determine it\n";
    case LinearStatus::SvdFailed:
        return "Warning: cannot solve for base fmatrix estimate: the decomposition failed\n";
    default:
        return "Warning: cannot solve for base fmatrix estimate\n";
    }
}

enum class Spread { Usable, Coincident, Collinear };

// The similarity that moves a point set's centroid to the origin and scales
// its RMS distance from it to sqrt(2), and the set's fitness to fix F.
struct Normalisation
{
    Matrix3 t;
    double scale = 1.0;
    double cx = 0.0;
    double cy = 0.0;
};

template <class P>
Spread normalisation(int n, const P* points, Normalisation& out)
{
    double cx = 0.0, cy = 0.0;
    for (int i = 0; i < n; ++i) {
        cx += points[i].x;
        cy += points[i].y;
    }
    cx /= n;
    cy /= n;
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (int i = 0; i < n; ++i) {
        const double dx = points[i].x - cx;
        const double dy = points[i].y - cy;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    sxx /= n;
    syy /= n;
    sxy /= n;
    const double meanSquare = sxx + syy;
    const double rms = std::sqrt(meanSquare);
    // Equal points leave a spread of rounding only, relative to where they
    // lie.
    if (!(rms > kCoincidentTolerance * std::max({1.0, std::fabs(cx), std::fabs(cy)})))
        return Spread::Coincident;
    // The smaller eigenvalue of the scatter: the mean squared distance from
    // the best-fitting line.
    const double half = 0.5 * (sxx - syy);
    const double across = 0.5 * meanSquare - std::sqrt(half * half + sxy * sxy);
    if (!(across > kLineTolerance * kLineTolerance * meanSquare))
        return Spread::Collinear;

    const double s = std::sqrt(2.0) / rms;
    out.scale = s;
    out.cx = cx;
    out.cy = cy;
    out.t = mat3Identity();
    out.t(0, 0) = s;
    out.t(1, 1) = s;
    out.t(0, 2) = -s * cx;
    out.t(1, 2) = -s * cy;
    return Spread::Usable;
}

template <class P>
bool pointsFinite(int n, const P* from, const P* to)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(from[i].x) || !std::isfinite(from[i].y) || !std::isfinite(to[i].x) ||
            !std::isfinite(to[i].y))
            return false;
    return true;
}

// The iteration count that draws, with probability 0.9999, at least one
// sample of eight inliers when a share `outliers` of the pairs are outliers.
int iterationLimit(double outliers, int multiplier)
{
    const double allGood = std::pow(1.0 - outliers, 8.0);
    const double k = std::trunc(std::log10(1.0 - 0.9999) / std::log10(1.0 - allGood));
    // Falls with the outlier share from its start at one half, so it is
    // bounded; the guard keeps a rounding surprise from overflowing.
    const int samples = std::isfinite(k) ? int(std::clamp(k, 0.0, 1e6)) : 0;
    return samples * multiplier + 1;
}

int countMarked(int n, const std::vector<unsigned char>& mask)
{
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (mask[size_t(i)])
            ++count;
    return count;
}

} // namespace

Matrix3 FundamentalMatrix::enforceRank2(const Matrix3& f)
{
    double a[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            a[i + 3 * j] = f(i, j);
    double u[9] = {}, s[3] = {}, vt[9] = {};
    // LAPACK is not asked to decompose NaNs: it may loop or answer garbage.
    if (!finite(f) || !svdFull(a, 3, 3, u, s, vt)) {
        std::fputs("svd failed in FundamentalMatrix::enforceRank2()\n", stderr);
        return f;
    }
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = u[i] * s[0] * vt[3 * j] + u[i + 3] * s[1] * vt[1 + 3 * j];
    return r;
}

Matrix3 FundamentalMatrix::solveLinear(int n, const Vector3* from, const Vector3* to, const unsigned char* mask)
{
    Matrix3 f;
    const LinearStatus status = linearSolve(n, from, to, mask, f);
    if (status != LinearStatus::Solved) {
        std::fputs(linearFailureText(status), stderr);
        return mat3Identity();
    }
    return f;
}

Matrix3 FundamentalMatrix::solveNormalised(int n, const Point2* from, const Point2* to)
{
    if (n < 8)
        return solveLinear(n, nullptr, nullptr, nullptr);
    if (!pointsFinite(n, from, to)) {
        std::fputs(linearFailureText(LinearStatus::NotFinite), stderr);
        return mat3Identity();
    }
    Normalisation nFrom, nTo;
    const Spread spreadFrom = normalisation(n, from, nFrom);
    const Spread spreadTo = normalisation(n, to, nTo);
    if (spreadFrom == Spread::Coincident || spreadTo == Spread::Coincident) {
        std::fputs("Warning: cannot solve for base fmatrix estimate: the points of one view coincide\n", stderr);
        return mat3Identity();
    }
    if (spreadFrom == Spread::Collinear || spreadTo == Spread::Collinear) {
        std::fputs("Warning: cannot solve for base fmatrix estimate: the points of one view lie on a line\n",
                   stderr);
        return mat3Identity();
    }
    std::vector<Vector3> f(static_cast<size_t>(n)), t(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        f[size_t(i)] = Vector3(nFrom.scale * (from[i].x - nFrom.cx), nFrom.scale * (from[i].y - nFrom.cy), 1.0);
        t[size_t(i)] = Vector3(nTo.scale * (to[i].x - nTo.cx), nTo.scale * (to[i].y - nTo.cy), 1.0);
    }
    const Matrix3 fn = solveLinear(n, f.data(), t.data(), nullptr);
    // Denormalising the failure value would dress it up as an estimate.
    if (fn == mat3Identity())
        return fn;
    return mat3Normalised(mat3Mul(mat3Transpose(nTo.t), mat3Mul(fn, nFrom.t)));
}

Matrix3 FundamentalMatrix::solve(const std::vector<Point2>& from, const std::vector<Point2>& to)
{
    KV_ASSERT(from.size() == to.size());
    if (from.size() != to.size()) {
        std::fputs("Warning: cannot solve for base fmatrix estimate: the point lists differ in length\n", stderr);
        return mat3Identity();
    }
    if (from.size() > size_t(std::numeric_limits<int>::max())) {
        std::fputs(linearFailureText(LinearStatus::TooFew), stderr);
        return mat3Identity();
    }
    return solveNormalised(int(from.size()), from.data(), to.data());
}

bool FundamentalMatrix::fromCameras(const Matrix3x4& fromCamera, const Matrix3x4& toCamera, Matrix3& f)
{
    f = mat3Identity();
    for (int i = 0; i < 12; ++i)
        if (!std::isfinite(fromCamera[i]) || !std::isfinite(toCamera[i]))
            return false;

    // The centre of the `to` camera, its null vector, from the 3 x 3 minors.
    auto minor = [&](int a, int b, int c) {
        Matrix3 m;
        for (int r = 0; r < 3; ++r) {
            m(r, 0) = toCamera(r, a);
            m(r, 1) = toCamera(r, b);
            m(r, 2) = toCamera(r, c);
        }
        return mat3Determinant(m);
    };
    const Vector4 centre(-minor(1, 2, 3), minor(0, 2, 3), -minor(0, 1, 3), minor(0, 1, 2));
    double toNorm = 0.0, fromNorm = 0.0;
    for (int i = 0; i < 12; ++i) {
        toNorm += toCamera[i] * toCamera[i];
        fromNorm += fromCamera[i] * fromCamera[i];
    }
    toNorm = std::sqrt(toNorm);
    fromNorm = std::sqrt(fromNorm);
    const double centreNorm =
        std::sqrt(centre.x * centre.x + centre.y * centre.y + centre.z * centre.z + centre.w * centre.w);
    // A camera of rank below 3 has no single centre.
    if (!(centreNorm > 1e-12 * toNorm * toNorm * toNorm))
        return false;
    // The epipole of the first view: the image of that centre. Zero when
    // both cameras stand at the same place, where no epipolar geometry
    // exists.
    const Vector3 epipole = mat34MulVector4(centre, fromCamera);
    const double epipoleNorm = vec3Length(epipole);
    if (!(epipoleNorm > 1e-10 * fromNorm * centreNorm))
        return false;

    Matrix4x3 inverse;
    if (!mat34PseudoInverse(toCamera, inverse))
        return false;
    const Matrix3 m = mat3Mul(mat3CrossMatrix(epipole), mat34MulMat43(fromCamera, inverse));
    const double norm = frobenius(m);
    if (!(norm > 0.0) || !std::isfinite(norm))
        return false;
    f = mat3Transpose(mat3Scale(m, 1.0 / norm));
    return true;
}

double FundamentalMatrix::classifyInliers(int n, const Vector3* from, const Vector3* to, const Matrix3& f,
                                          unsigned char* mask, double thresholdFrom, double thresholdTo)
{
    double score = 0.0;
    for (int i = 0; i < n; ++i) {
        const SquaredDistances d = squaredDistances(f, from[i], to[i]);
        mask[i] = (d.from < thresholdFrom && d.to < thresholdTo) ? 1 : 0;
        const double weightedFrom = d.from * from[i].z * from[i].z;
        const double weightedTo = d.to * to[i].z * to[i].z;
        if (weightedFrom < thresholdFrom && weightedTo < thresholdTo)
            score += weightedFrom + weightedTo;
        else
            score += thresholdFrom + thresholdTo;
    }
    return score * 0.5;
}

double FundamentalMatrix::gric(int n, const Vector3* from, const Vector3* to, const Matrix3& f)
{
    if (n <= 0)
        return kInfinity;
    constexpr double sigmaSquared = 0.390625;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = lineDistance(lineInSecondView(f, from[i]), to[i].x, to[i].y);
        sum += std::min(d * d / sigmaSquared, 2.0);
    }
    return sum + 7.0 * std::log10(4.0 * n) + 3.0 * n * std::log10(4.0);
}

bool FundamentalMatrix::decomposeF(const Matrix3& f, double p[7], int& rowShift, int& colShift, int& kind)
{
    if (!finite(f)) {
        std::fputs("Warning: FundamentalMatrix::decomposeF() needs a finite matrix\n", stderr);
        return false;
    }
    double a[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            a[i + 3 * j] = f(i, j);
    double u[9] = {}, s[3] = {}, vt[9] = {};
    if (!svdFull(a, 3, 3, u, s, vt)) {
        std::fputs("Warning: svd failed in FundamentalMatrix::decomposeF()\n", stderr);
        return false;
    }
    // Below rank 2 the epipoles are not single points, and the block that
    // carries the form may vanish.
    if (!(s[1] > 1e-12 * s[0])) {
        std::fputs("Warning: FundamentalMatrix::decomposeF() needs a matrix of rank 2\n", stderr);
        return false;
    }
    const Vector3 secondEpipole(u[6], u[7], u[8]);
    const Vector3 firstEpipole(vt[2], vt[5], vt[8]);
    auto largest = [](const Vector3& v) {
        int best = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(v[i]) > std::fabs(v[best]))
                best = i;
        return best;
    };
    const int ra = largest(secondEpipole);
    const int cb = largest(firstEpipole);
    const Vector3 e2 = rotateVector3(secondEpipole, ra);
    const Vector3 e1 = rotateVector3(firstEpipole, cb);
    const Matrix3 g = permuteMatrix3(f, ra, cb);
    rowShift = (3 - ra) % 3;
    colShift = (3 - cb) % 3;

    const double d = g(2, 2), c = -g(2, 1), fb = -g(1, 2), e = g(1, 1);
    const double ad = std::fabs(d), ac = std::fabs(c), af = std::fabs(fb), ae = std::fabs(e);
    double pivot;
    if (ad >= ac && ad >= af && ad >= ae) {
        kind = 1;
        pivot = d;
        p[0] = c;
        p[1] = fb;
        p[2] = e;
    } else if (ac >= ad && ac >= af && ac >= ae) {
        kind = 2;
        pivot = c;
        p[0] = d;
        p[1] = fb;
        p[2] = e;
    } else if (af >= ad && af >= ac && af >= ae) {
        kind = 3;
        pivot = fb;
        p[0] = d;
        p[1] = c;
        p[2] = e;
    } else {
        kind = 4;
        pivot = e;
        p[0] = d;
        p[1] = c;
        p[2] = fb;
    }
    if (!(std::fabs(pivot) > 1e-12 * frobenius(f))) {
        std::fputs("Warning: FundamentalMatrix::decomposeF() needs a matrix of rank 2\n", stderr);
        return false;
    }
    for (int i = 0; i < 3; ++i)
        p[i] /= pivot;
    p[3] = e2.y / e2.x;
    p[4] = e2.z / e2.x;
    p[5] = e1.y / e1.x;
    p[6] = e1.z / e1.x;
    return true;
}

Matrix3 FundamentalMatrix::composeF(const double p[7], int rowShift, int colShift, int kind)
{
    KV_ASSERT(kind >= 1 && kind <= 4);
    double c, d, e, f;
    switch (kind) {
    case 1:
        c = p[0];
        f = p[1];
        e = p[2];
        d = 1.0;
        break;
    case 2:
        d = p[0];
        c = 1.0;
        f = p[1];
        e = p[2];
        break;
    case 3:
        d = p[0];
        c = p[1];
        f = 1.0;
        e = p[2];
        break;
    default:
        d = p[0];
        c = p[1];
        f = p[2];
        e = 1.0;
        break;
    }
    const double alpha = p[3], beta = p[4], gamma = p[5], delta = p[6];
    Matrix3 g;
    g(0, 0) = beta * delta * d - gamma * beta * c - alpha * delta * f + alpha * gamma * e;
    g(0, 1) = beta * c - alpha * e;
    g(0, 2) = alpha * f - beta * d;
    g(1, 0) = delta * f - gamma * e;
    g(1, 1) = e;
    g(1, 2) = -f;
    g(2, 0) = gamma * c - delta * d;
    g(2, 1) = -c;
    g(2, 2) = d;
    return permuteMatrix3(g, rowShift, colShift);
}

Matrix3 FundamentalMatrix::refine(int n, const Vector3* from, const Vector3* to, const Matrix3& f,
                                  const unsigned char* mask)
{
    int used = 0;
    for (int i = 0; i < n; ++i)
        if (!mask || mask[i])
            ++used;
    if (n <= 0 || used < 8)
        return f;

    FundamentalMatrixData data;
    data.from = from;
    data.to = to;
    data.n = n;
    data.mask = mask;
    double p[7] = {};
    Matrix3 result = f;
    if (decomposeF(f, p, data.rowShift, data.colShift, data.kind) &&
        minimiseLM(&FundamentalMatrixObjective, &data, 2 * used, 7, p, 1e-7)) {
        const Matrix3 refined = composeF(p, data.rowShift, data.colShift, data.kind);
        if (finite(refined) && frobenius(refined) > 0.0)
            result = refined;
    }
    return mat3Normalised(result);
}

Matrix3 FundamentalMatrix::solveRobust(int n, const Vector3* from, const Vector3* to, double threshold,
                                       double& gricOut, double& inlierFractionOut, bool quick, int seed)
{
    // Every failure leaves the outputs saying "no model" rather than
    // whatever the caller had in them.
    auto fail = [&](const char* text) {
        std::fputs(text, stderr);
        gricOut = kInfinity;
        inlierFractionOut = 0.0;
        return mat3Identity();
    };
    if (n < 8) {
        std::fprintf(stderr, "Can't solve fundamental matrix for %d points\n", n);
        gricOut = kInfinity;
        inlierFractionOut = 0.0;
        return mat3Identity();
    }
    if (!(threshold > 0.0) || !std::isfinite(threshold))
        return fail("Can't solve fundamental matrix: the threshold must be a positive number of pixels\n");

    std::vector<Vector3> f(from, from + n);
    std::vector<Vector3> t(to, to + n);
    std::vector<int> guides;
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(f[size_t(i)].z) || !std::isfinite(t[size_t(i)].z))
            return fail("Can't solve fundamental matrix: a weight is not finite\n");
        if (f[size_t(i)].z < 0.0 || t[size_t(i)].z < 0.0)
            guides.push_back(i);
        f[size_t(i)].z = std::fabs(f[size_t(i)].z);
        t[size_t(i)].z = std::fabs(t[size_t(i)].z);
    }
    if (!pointsFinite(n, from, to))
        return fail("Can't solve fundamental matrix: a point is not finite\n");
    const int numGuide = int(guides.size());

    Normalisation nFrom, nTo;
    const Spread spreadFrom = normalisation(n, from, nFrom);
    const Spread spreadTo = normalisation(n, to, nTo);
    if (spreadFrom == Spread::Coincident || spreadTo == Spread::Coincident)
        return fail("Can't solve fundamental matrix: the points of one view coincide\n");
    if (spreadFrom == Spread::Collinear || spreadTo == Spread::Collinear)
        return fail("Can't solve fundamental matrix: the points of one view lie on a line\n");
    for (int i = 0; i < n; ++i) {
        Vector3& a = f[size_t(i)];
        Vector3& b = t[size_t(i)];
        a.x = nFrom.scale * (a.x - nFrom.cx);
        a.y = nFrom.scale * (a.y - nFrom.cy);
        b.x = nTo.scale * (b.x - nTo.cx);
        b.y = nTo.scale * (b.y - nTo.cy);
    }
    // When all pairs together leave F open (no parallax, an exact plane),
    // every sample does too.
    {
        Matrix3 unused;
        if (linearSolve(n, f.data(), t.data(), nullptr, unused) != LinearStatus::Solved)
            return fail("Can't solve fundamental matrix: the pairs do not determine it\n");
    }
    const double thresholdFrom = (threshold * nFrom.scale) * (threshold * nFrom.scale);
    const double thresholdTo = (threshold * nTo.scale) * (threshold * nTo.scale);

    // Buckets over the normalised first view, so that the pairs of a sample
    // spread over the picture.
    SampleBuckets sampling = SampleBuckets::make(f, 8);
    std::vector<std::vector<int>>& buckets = sampling.buckets;
    std::vector<double>& cumulative = sampling.cumulative;
    const int numBuckets = int(buckets.size());

    const int multiplier = quick ? 1 : 5;
    double outliers = 0.5;
    int limit = iterationLimit(outliers, multiplier);
    RandomGenerator random;
    if (seed >= 0)
        random.setSeed(uint32_t(seed));

    std::vector<unsigned char> inSample(static_cast<size_t>(n));
    std::vector<unsigned char> bucketUsed(static_cast<size_t>(numBuckets));
    std::vector<unsigned char> guideDrawn(static_cast<size_t>(numGuide));
    double bestScore = double(std::numeric_limits<float>::max());
    Matrix3 best = mat3Identity();
    bool found = false;

    for (int iteration = 0; iteration < limit;) {
        std::fill(inSample.begin(), inSample.end(), 0);
        std::fill(bucketUsed.begin(), bucketUsed.end(), 0);
        std::fill(guideDrawn.begin(), guideDrawn.end(), 0);

        Vector3 sampleFrom[8], sampleTo[8];
        int taken = 0;
        auto take = [&](int index) {
            inSample[size_t(index)] = 1;
            sampleFrom[taken] = f[size_t(index)];
            sampleTo[taken] = t[size_t(index)];
            ++taken;
        };
        if (numGuide > 7) {
            while (taken < 7) {
                const int g = int(random.index(uint32_t(numGuide)));
                if (guideDrawn[size_t(g)])
                    continue;
                guideDrawn[size_t(g)] = 1;
                take(guides[size_t(g)]);
            }
        } else {
            for (int g = 0; g < numGuide; ++g) {
                guideDrawn[size_t(g)] = 1;
                take(guides[size_t(g)]);
            }
        }
        while (taken < 8) {
            int bucket;
            if (numBuckets > 8) {
                do {
                    const double u = random.uniform();
                    bucket = numBuckets - 1;
                    for (int b = 0; b < numBuckets; ++b) {
                        if (cumulative[size_t(b)] > u) {
                            bucket = b;
                            break;
                        }
                    }
                } while (bucketUsed[size_t(bucket)]);
            } else {
                bucket = taken % numBuckets;
            }
            bucketUsed[size_t(bucket)] = 1;

            const std::vector<int>& members = buckets[size_t(bucket)];
            bool freeMember = false;
            for (int index : members)
                if (!inSample[size_t(index)]) {
                    freeMember = true;
                    break;
                }
            int chosen;
            if (freeMember) {
                do
                    chosen = members[random.index(uint32_t(members.size()))];
                while (inSample[size_t(chosen)]);
            } else {
                do
                    chosen = int(random.index(uint32_t(n)));
                while (inSample[size_t(chosen)]);
            }
            take(chosen);
        }

        Matrix3 candidate;
        ++iteration;
        if (linearSolve(8, sampleFrom, sampleTo, nullptr, candidate) != LinearStatus::Solved)
            continue;

        double score = 0.0;
        int inliers = 0;
        bool abandoned = false;
        for (int i = 0; i < n; ++i) {
            const Vector3& a = f[size_t(i)];
            const Vector3& b = t[size_t(i)];
            const SquaredDistances d = squaredDistances(candidate, a, b);
            const double weightedFrom = d.from * a.z * a.z;
            const double weightedTo = d.to * b.z * b.z;
            if (weightedFrom < thresholdFrom && weightedTo < thresholdTo) {
                score += 0.5 * (weightedFrom + weightedTo);
                ++inliers;
            } else {
                score += 0.5 * (thresholdFrom + thresholdTo);
            }
            if (score > bestScore) {
                abandoned = true;
                break;
            }
        }
        if (abandoned || !(score < bestScore))
            continue;

        bestScore = score;
        best = candidate;
        found = true;
        const double ratio = double(inliers) / n;
        if (ratio > 0.95)
            break;
        if (1.0 - ratio < outliers) {
            outliers = 1.0 - ratio;
            limit = iterationLimit(outliers, multiplier);
        }
    }
    if (!found)
        return fail("Can't solve fundamental matrix: no sample of the pairs determines it\n");

    // Re-fit on the inliers, then refine; each step stays only when it
    // lowers the score. A re-fit that fails is no candidate at all: the
    // failure value is not a fundamental matrix.
    std::vector<unsigned char> mask(static_cast<size_t>(n));
    double current = classifyInliers(n, f.data(), t.data(), best, mask.data(), thresholdFrom, thresholdTo);
    Matrix3 refit;
    if (linearSolve(n, f.data(), t.data(), mask.data(), refit) == LinearStatus::Solved) {
        std::vector<unsigned char> refitMask(static_cast<size_t>(n));
        const double s1 =
            classifyInliers(n, f.data(), t.data(), refit, refitMask.data(), thresholdFrom, thresholdTo);
        if (s1 <= current) {
            best = refit;
            current = s1;
            mask.swap(refitMask);
        }
    }
    const Matrix3 refined = refine(n, f.data(), t.data(), best, mask.data());
    std::vector<unsigned char> refinedMask(static_cast<size_t>(n));
    const double s2 =
        classifyInliers(n, f.data(), t.data(), refined, refinedMask.data(), thresholdFrom, thresholdTo);
    if (s2 < current) {
        best = refined;
        mask.swap(refinedMask);
    }

    const Matrix3 result = mat3Normalised(mat3Mul(mat3Transpose(nTo.t), mat3Mul(best, nFrom.t)));
    if (!finite(result))
        return fail("Can't solve fundamental matrix: the estimate is not finite\n");
    inlierFractionOut = double(countMarked(n, mask)) / n;
    gricOut = gric(n, from, to, result);
    return result;
}
