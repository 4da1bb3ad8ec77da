// Robust fundamental-matrix estimation as the automatic tracker and the
// initial camera-motion search run it: 2,000 correspondences of two views of
// a scene in depth, 0.5-pixel noise on the good pairs, 20 % of the second
// points thrown anywhere in the 1920 x 1080 picture, threshold 2 pixels. The
// counters report the inlier fraction found and the RMS epipolar error of
// the good pairs, so a faster but worse estimator shows up at once.
//
// The pairs come from a SplitMix64 sequence that
// bench/opencv_fundamental_reference.py repeats bit for bit, so OpenCV's
// cv2.findFundamentalMat can be timed on exactly this input. On the
// development machine (OpenCV 4.6, one thread, a shared 16-core host at a
// load average near 20; medians of five runs):
//                                    time     inliers  RMS error of good pairs
//   this estimator, full search      14.4 ms  0.789    0.71 px
//   this estimator, quick search     6.4 ms   0.790    0.70 px
//   cv2 FM_RANSAC, confidence 0.99   4.0 ms   0.680    1.32 px
//   cv2 FM_RANSAC, confidence 0.9999 7.0 ms   0.680    1.32 px
// (0.793 of the pairs are good) so the full search takes 3.6 times OpenCV's
// default call (2.1 times at the same confidence) and the quick one 0.9
// times OpenCV at equal confidence. OpenCV samples seven pairs and stops at
// its confidence; this search runs five times the samples that 0.9999 asks
// for, then re-fits and refines on all inliers, which finds more of them
// and fits them closer.
#include "SplitMix.h"

#include <benchmark/benchmark.h>

#include "geometry/FundamentalMatrix.h"
#include "geometry/MatrixUtils.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The two views: K [I | 0] and K [R | t], f = 1200 pixels, 1920 x 1080.
constexpr double kSecondCamera[12] = {1307.6974375824175, 10.492171486617483, 807.1042845121534, -984.0,
                                      90.54815121444919,  1222.001516427011,  479.7012884720359, 369.0,
                                      0.12175335079426132, 0.043619387365336, 0.9916014676351796, 0.35};

struct Pairs
{
    std::vector<Vector3> from;
    std::vector<Vector3> to;
    std::vector<bool> outlier;
};

Pairs makePairs(int n)
{
    Pairs pairs;
    SplitMix random(20261217);
    while (int(pairs.from.size()) < n) {
        const double x = random.uniform() * 10.0 - 5.0;
        const double y = random.uniform() * 6.0 - 3.0;
        const double z = random.uniform() * 8.0 + 6.0;
        const double ax = 1200.0 * x / z + 960.0, ay = 1200.0 * y / z + 540.0;
        const double* p = kSecondCamera;
        const double w = p[8] * x + p[9] * y + p[10] * z + p[11];
        const double bx = (p[0] * x + p[1] * y + p[2] * z + p[3]) / w;
        const double by = (p[4] * x + p[5] * y + p[6] * z + p[7]) / w;
        if (ax < 0 || ax >= 1920 || ay < 0 || ay >= 1080 || bx < 0 || bx >= 1920 || by < 0 || by >= 1080)
            continue;
        const bool out = random.uniform() < 0.2;
        Vector3 a(ax, ay, 1.0), b(bx, by, 1.0);
        if (out) {
            b.x = random.uniform() * 1920.0;
            b.y = random.uniform() * 1080.0;
        } else {
            a.x += 0.5 * random.gaussian();
            a.y += 0.5 * random.gaussian();
            b.x += 0.5 * random.gaussian();
            b.y += 0.5 * random.gaussian();
        }
        pairs.from.push_back(a);
        pairs.to.push_back(b);
        pairs.outlier.push_back(out);
    }
    return pairs;
}

double rmsGoodError(const Matrix3& f, const Pairs& pairs)
{
    double sum = 0.0;
    int count = 0;
    for (size_t i = 0; i < pairs.from.size(); ++i) {
        if (pairs.outlier[i])
            continue;
        const Vector3& a = pairs.from[i];
        const Vector3& b = pairs.to[i];
        const Vector3 l = mat3MulVec3(a, f);
        const Vector3 m = mat3MulVec3(b, mat3Transpose(f));
        const double d1 = (l.x * b.x + l.y * b.y + l.z) / std::hypot(l.x, l.y);
        const double d2 = (m.x * a.x + m.y * a.y + m.z) / std::hypot(m.x, m.y);
        sum += d1 * d1 + d2 * d2;
        count += 2;
    }
    return std::sqrt(sum / count);
}

void BM_FundamentalRansac(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool quick = state.range(1) != 0;
    const Pairs pairs = makePairs(n);
    Matrix3 f;
    double gric = 0.0;
    double fraction = 0.0;
    for (auto _ : state) {
        f = FundamentalMatrix::solveRobust(n, pairs.from.data(), pairs.to.data(), 2.0, gric, fraction, quick, -1);
        benchmark::DoNotOptimize(f);
    }
    state.counters["inlierFraction"] = fraction;
    state.counters["rmsGoodErrorPx"] = rmsGoodError(f, pairs);
    state.counters["gric"] = gric;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FundamentalRansac)
    ->ArgNames({"pairs", "quick"})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Args({200, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace
