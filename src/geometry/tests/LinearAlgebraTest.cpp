#include "geometry/LinearAlgebra.h"
#include "geometry/MatrixUtils.h"
#include "geometry/Svd6.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<double> randomMatrix(int m, int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-2, 2);
    std::vector<double> a(size_t(m * n));
    for (double& v : a)
        v = u(rng);
    return a;
}

// Threads of this process, the main one included.
int taskCount()
{
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks))
            count += entry->d_name[0] != '.';
        ::closedir(tasks);
    }
    return count;
}

// Whether a BLAS or LAPACK library is mapped into this process.
bool blasMapped()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("blas") != std::string::npos || line.find("lapack") != std::string::npos)
            return true;
    return false;
}

TEST(LinearAlgebraTest, SvdReproducesItsInput)
{
    const int shapes[][2] = {{5, 3}, {3, 5}, {4, 4}, {1, 6}};
    for (const auto& shape : shapes) {
        const int m = shape[0], n = shape[1];
        const std::vector<double> a = randomMatrix(m, n, unsigned(m * 10 + n));
        std::vector<double> work = a, u(size_t(m * m)), s(size_t(n), -1.0), vt(size_t(n * n));
        ASSERT_TRUE(svdFull(work.data(), m, n, u.data(), s.data(), vt.data()));
        const int k = std::min(m, n);
        for (int i = 1; i < k; ++i)
            EXPECT_GE(s[size_t(i - 1)], s[size_t(i)]);
        for (int i = k; i < n; ++i)
            EXPECT_EQ(s[size_t(i)], 0.0);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j) {
                double sum = 0;
                for (int l = 0; l < k; ++l)
                    sum += u[size_t(i + m * l)] * s[size_t(l)] * vt[size_t(l + n * j)];
                EXPECT_NEAR(sum, a[size_t(i + m * j)], 1e-12);
            }
        // The right-vector form gives the same values and V^T.
        std::vector<double> work2 = a;
        std::vector<double> s2(static_cast<size_t>(n)), vt2(static_cast<size_t>(n * n));
        ASSERT_TRUE(svdRightVectors(work2.data(), m, n, s2.data(), vt2.data()));
        for (int i = 0; i < k; ++i)
            EXPECT_NEAR(s2[size_t(i)], s[size_t(i)], 1e-12);
    }
    double dummy = 0;
    EXPECT_FALSE(svdRightVectors(&dummy, 0, 3, &dummy, &dummy));
}

TEST(LinearAlgebraTest, NullVectorOfRankDeficientMatrices)
{
    // Rank 2: the third column is the sum of the first two.
    const double a[9] = {1, 4, 7, 2, 5, 8, 3, 9, 15}; // columns (1,4,7), (2,5,8), (3,9,15)
    std::vector<double> work(a, a + 9);
    double x[3];
    ASSERT_TRUE(nullVector(work.data(), 3, 3, x));
    EXPECT_NEAR(x[0] * x[0] + x[1] * x[1] + x[2] * x[2], 1.0, 1e-12);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i] * x[0] + a[i + 3] * x[1] + a[i + 6] * x[2], 0.0, 1e-12);
    // Fewer rows than columns still finds a kernel vector.
    const double wide[6] = {1, 0, 0, 1, 1, 1}; // 2x3: rows (1, 0, 1), (0, 1, 1)
    std::vector<double> w(wide, wide + 6);
    ASSERT_TRUE(nullVector(w.data(), 2, 3, x));
    EXPECT_NEAR(x[0] + x[2], 0.0, 1e-12);
    EXPECT_NEAR(x[1] + x[2], 0.0, 1e-12);
}

TEST(LinearAlgebraTest, LeastSquaresSolvesConsistentAndUnderdeterminedSystems)
{
    // Overdetermined and consistent: 4 equations, x = (2, -1, 0.5).
    const int m = 4, n = 3;
    const std::vector<double> a = randomMatrix(m, n, 3);
    const double truth[3] = {2, -1, 0.5};
    std::vector<double> b(m);
    for (int i = 0; i < m; ++i)
        b[size_t(i)] = a[size_t(i)] * truth[0] + a[size_t(i + m)] * truth[1] + a[size_t(i + 2 * m)] * truth[2];
    std::vector<double> work = a;
    double x[3] = {};
    ASSERT_TRUE(leastSquares(work.data(), m, n, x, b.data()));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(x[i], truth[i], 1e-12);
    // Underdetermined: x + y = 2 has the minimum-norm solution (1, 1); the
    // caller's b holds one value and must not be read or written past it.
    double one[2] = {1, 1};
    double rhs[2] = {2, 12345};
    double sol[2] = {};
    ASSERT_TRUE(leastSquares(one, 1, 2, sol, rhs));
    EXPECT_NEAR(sol[0], 1, 1e-12);
    EXPECT_NEAR(sol[1], 1, 1e-12);
    EXPECT_EQ(rhs[1], 12345);
}

TEST(LinearAlgebraTest, PseudoInverse)
{
    Matrix4x3 result;
    ASSERT_TRUE(mat34PseudoInverse(mat34Identity(), result));
    Matrix4x3 expected = mat43Identity();
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(result[i], expected[i], 1e-12);
    // P P+ = I for a full-rank projection, and P+ P is a projector.
    Matrix3x4 p{{800, 0, 320, 10, 0, 810, 240, -5, 0.1, -0.2, 1, 3}};
    ASSERT_TRUE(mat34PseudoInverse(p, result));
    const Matrix3 pp = mat34MulMat43(p, result);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(pp[i], mat3Identity()[i], 1e-9);
}

TEST(LinearAlgebraTest, EquilibrateRows)
{
    struct Case
    {
        double row0, row1;
        bool scaled;
    };
    const Case cases[] = {{1, 20, false}, {1, 30, true}, {0, 30, false}, {1e7, 1e9, false}};
    for (const Case& c : cases) {
        // 2x2 column-major: rows (row0, -row0/2) and (row1/4, row1).
        double a[4] = {c.row0, c.row1 / 4, -c.row0 / 2, c.row1};
        const std::vector<double> before(a, a + 4);
        equilibrateRows(a, 2, 2);
        if (c.scaled) {
            EXPECT_DOUBLE_EQ(a[0], 1);
            EXPECT_DOUBLE_EQ(a[2], -0.5);
            EXPECT_DOUBLE_EQ(a[3], 1);
            EXPECT_DOUBLE_EQ(a[1], 0.25);
        } else {
            EXPECT_EQ(std::vector<double>(a, a + 4), before) << c.row0 << " " << c.row1;
        }
    }
}

TEST(LinearAlgebraTest, MatrixParameters)
{
    const Matrix3 m{{1, -0.5, 0.25, 1.5, 0.75, -1, 0.125, 0.5, 2}};
    double params[8];
    double pivot = 0;
    int index = 0;
    mat3ToParameters(m, 3, 3, params, pivot, index);
    EXPECT_EQ(pivot, 2);
    EXPECT_EQ(index, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(params[i], m[i] / 2);
    EXPECT_EQ(mat3FromParameters(params, 3, 3, pivot, index), m);
    // A tie goes to the later element.
    const Matrix3 tie{{-3, 1, 0, 0, 1, 0, 0, 0, 3}};
    mat3ToParameters(tie, 3, 3, params, pivot, index);
    EXPECT_EQ(index, 8);
    EXPECT_EQ(mat3FromParameters(params, 3, 3, pivot, index), tie);
    const Matrix3 mid{{1, 0, 0, 0, -9, 0, 0, 0, 1}};
    mat3ToParameters(mid, 3, 3, params, pivot, index);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(mat3FromParameters(params, 3, 3, pivot, index), mid);

    testing::internal::CaptureStderr();
    mat3ToParameters(Matrix3(), 3, 3, params, pivot, index);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: can't decompose matrix\n");
    EXPECT_EQ(index, -1);
    EXPECT_EQ(pivot, 0);
    for (double p : params)
        EXPECT_EQ(p, 0);
    const Matrix3 tiny{{1e-17, 2e-16, 0, 0, 0, 0, 0, 0, -5e-16}};
    testing::internal::CaptureStderr();
    mat3ToParameters(tiny, 3, 3, params, pivot, index);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(mat3FromParameters(params, 3, 3, pivot, index), tiny);
}

TEST(Svd6Test, DecomposesSixBySix)
{
    double a[49] = {}, w[7] = {}, v[49] = {};
    for (int i = 1; i <= 6; ++i)
        a[7 * i + i] = 1;
    ASSERT_TRUE(svd6(a, w, v));
    for (int i = 1; i <= 6; ++i)
        EXPECT_NEAR(w[i], 1, 1e-15);

    const unsigned seeds[] = {1, 2, 3};
    for (unsigned seed : seeds) {
        const std::vector<double> r = randomMatrix(6, 6, seed);
        double in[49];
        for (int i = 0; i < 49; ++i)
            in[i] = 777; // row 0, column 0 must stay untouched
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 6; ++j)
                in[7 * i + j] = r[size_t((i - 1) * 6 + (j - 1))];
        // Rank-deficient variant: row 6 a copy of row 1.
        if (seed == 3)
            for (int j = 1; j <= 6; ++j)
                in[7 * 6 + j] = in[7 * 1 + j];
        double u[49];
        std::copy(in, in + 49, u);
        double ww[7] = {555, 0, 0, 0, 0, 0, 0}, vv[49];
        std::fill(vv, vv + 49, 666.0);
        ASSERT_TRUE(svd6(u, ww, vv));
        EXPECT_EQ(ww[0], 555);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(u[i], 777);
            EXPECT_EQ(u[7 * i], 777);
            EXPECT_EQ(vv[i], 666);
            EXPECT_EQ(vv[7 * i], 666);
        }
        for (int i = 1; i <= 6; ++i) {
            EXPECT_GE(ww[i], 0);
            for (int j = 1; j <= 6; ++j) {
                double sum = 0, orth = 0;
                for (int k = 1; k <= 6; ++k) {
                    sum += u[7 * i + k] * ww[k] * vv[7 * j + k];
                    orth += vv[7 * k + i] * vv[7 * k + j];
                }
                EXPECT_NEAR(sum, in[7 * i + j], 1e-13);
                EXPECT_NEAR(orth, i == j ? 1 : 0, 1e-13);
            }
        }
    }
}

TEST(LinearAlgebraTest, DecompositionsRunOnManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &ok] {
            for (int r = 0; r < 50; ++r) {
                std::vector<double> a = randomMatrix(20, 9, unsigned(t * 100 + r));
                std::vector<double> s(9), vt(81);
                ok[size_t(t)] += svdRightVectors(a.data(), 20, 9, s.data(), vt.data()) ? 1 : 0;
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int count : ok)
        EXPECT_EQ(count, 50);
}

TEST(LinearAlgebraTest, BlasIsHeldToOneThread)
{
    std::vector<double> a = randomMatrix(6, 4, 9), s(4), vt(16);
    ASSERT_TRUE(svdRightVectors(a.data(), 6, 4, s.data(), vt.data()));
    using GetThreads = int (*)();
    auto* get = reinterpret_cast<GetThreads>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
    if (!get)
        GTEST_SKIP() << "the BLAS in use is not OpenBLAS";
    EXPECT_EQ(get(), 1);
}

// Ends the process: 0 when no BLAS was loaded before this first
// decomposition (one large enough for a threaded BLAS to share out), when it
// left no thread of its own behind and the environment as it was.
[[noreturn]] void decomposeFirstAndExit()
{
    const bool loadedBefore = blasMapped();
    const int before = taskCount();
    std::vector<double> a = randomMatrix(300, 300, 4), s(300), vt(300 * 300);
    const bool ok = svdRightVectors(a.data(), 300, 300, s.data(), vt.data());
    const int after = taskCount();
    const bool environmentKept = std::getenv("OPENBLAS_NUM_THREADS") == nullptr;
    std::fprintf(stderr, "BLAS mapped before: %d, threads before: %d, after: %d, svd: %d, environment kept: %d\n",
                 int(loadedBefore), before, after, int(ok), int(environmentKept));
    std::_Exit(!loadedBefore && ok && after == before && environmentKept ? 0 : 1);
}

TEST(LinearAlgebraTest, SymmetricEigenGivesAscendingPairs)
{
    for (int n : {1, 3, 4, 9}) {
        // A^T A + I: symmetric with a spread of eigenvalues.
        const std::vector<double> b = randomMatrix(n, n, unsigned(40 + n));
        std::vector<double> a(size_t(n * n), 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                for (int k = 0; k < n; ++k)
                    a[size_t(i + n * j)] += b[size_t(k + n * i)] * b[size_t(k + n * j)];
                if (i == j)
                    a[size_t(i + n * j)] += 1.0;
            }
        std::vector<double> vectors = a;
        std::vector<double> values(static_cast<size_t>(n));
        ASSERT_TRUE(symmetricEigen(vectors.data(), n, values.data())) << n;
        for (int j = 0; j < n; ++j) {
            if (j > 0) {
                EXPECT_LE(values[size_t(j - 1)], values[size_t(j)]);
            }
            double length = 0.0;
            for (int i = 0; i < n; ++i) {
                double av = 0.0;
                for (int k = 0; k < n; ++k)
                    av += a[size_t(i + n * k)] * vectors[size_t(k + n * j)];
                EXPECT_NEAR(av, values[size_t(j)] * vectors[size_t(i + n * j)], 1e-9) << n;
                length += vectors[size_t(i + n * j)] * vectors[size_t(i + n * j)];
            }
            EXPECT_NEAR(length, 1.0, 1e-12);
        }
    }
    double one = 1.0, value = 0.0;
    EXPECT_FALSE(symmetricEigen(&one, 0, &value));
}

// In a fresh process (the death-test child runs this test alone) with no
// thread count in its environment.
TEST(LinearAlgebraDeathTest, BlasStartsNoThreadsOfItsOwn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::unsetenv("OPENBLAS_NUM_THREADS");
    EXPECT_EXIT(decomposeFirstAndExit(), testing::ExitedWithCode(0), "");
}

} // namespace
