#include "geometry/LinearAlgebra.h"

#include "geometry/BlasThreads.h"
#include "geometry/types/Matrix4.h"
#include "geometry/MatrixUtils.h"
#include "utils/KvAssert.h"

#include <dlfcn.h>
#include <lapacke.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// LAPACK's entry points, resolved once from the library loaded on first use.
struct Lapack
{
    decltype(&LAPACKE_dgesvd_work) dgesvd = nullptr;
    decltype(&LAPACKE_dgels_work) dgels = nullptr;
    decltype(&LAPACKE_dsyevd_work) dsyevd = nullptr;
};

const Lapack& lapack()
{
    static const Lapack functions = [] {
        Lapack f;
        if (void* handle = openSingleThreadedLapack()) {
            f.dgesvd = reinterpret_cast<decltype(f.dgesvd)>(::dlsym(handle, "LAPACKE_dgesvd_work"));
            f.dgels = reinterpret_cast<decltype(f.dgels)>(::dlsym(handle, "LAPACKE_dgels_work"));
            f.dsyevd = reinterpret_cast<decltype(f.dsyevd)>(::dlsym(handle, "LAPACKE_dsyevd_work"));
        }
        return f;
    }();
    return functions;
}

// Sizes whose products LAPACK's 32-bit indices and our buffers can hold.
bool sizesUsable(int m, int n)
{
    return m > 0 && n > 0 && int64_t(m) * int64_t(n) <= INT_MAX / 8;
}

bool gesvd(char jobu, double* A, int m, int n, double* U, double* values, double* Vt, size_t workSize)
{
    const int k = std::min(m, n);
    std::vector<double> s(size_t(k), 0.0);
    std::vector<double> work(workSize, 0.0);
    const int ldu = jobu == 'N' ? 1 : m;
    double dummyU = 0.0;
    if (!lapack().dgesvd)
        return false;
    const lapack_int info = lapack().dgesvd(LAPACK_COL_MAJOR, jobu, 'A', m, n, A, m, s.data(),
                                                U ? U : &dummyU, ldu, Vt, n, work.data(), lapack_int(workSize));
    std::fill(values, values + n, 0.0);
    std::copy(s.begin(), s.end(), values);
    return info == 0;
}

size_t svdWorkSize(int m, int n)
{
    const size_t lo = size_t(std::min(m, n)), hi = size_t(std::max(m, n));
    return 4 * std::max(3 * lo + hi, 5 * lo);
}

} // namespace

bool svdRightVectors(double* A, int m, int n, double* values, double* Vt)
{
    if (!sizesUsable(m, n) || int64_t(n) * n > INT_MAX / 8)
        return false;
    return gesvd('N', A, m, n, nullptr, values, Vt, svdWorkSize(m, n));
}

bool svdFull(double* A, int m, int n, double* U, double* values, double* Vt)
{
    if (!sizesUsable(m, n) || int64_t(n) * n > INT_MAX / 8 || int64_t(m) * m > INT_MAX / 8)
        return false;
    return gesvd('A', A, m, n, U, values, Vt, svdWorkSize(m, n));
}

bool nullVector(double* A, int m, int n, double* x)
{
    if (!sizesUsable(m, n) || int64_t(n) * n > INT_MAX / 8)
        return false;
    std::vector<double> values(size_t(n), 0.0);
    std::vector<double> vt(size_t(n) * size_t(n), 0.0);
    const size_t workSize = 2 * std::max(5 * size_t(n), size_t(m) + 3 * size_t(n));
    if (!gesvd('N', A, m, n, nullptr, values.data(), vt.data(), workSize))
        return false;
    for (int j = 0; j < n; ++j)
        x[j] = vt[size_t(n - 1) + size_t(n) * size_t(j)];
    return true;
}

bool leastSquares(double* A, int m, int n, double* x, double* b)
{
    if (!sizesUsable(m, n))
        return false;
    // DGELS works on a right-hand side of max(m, n) rows and leaves the
    // solution in its first n; an underdetermined caller's b has only m.
    const int ldb = std::max(m, n);
    std::vector<double> rhs(size_t(ldb), 0.0);
    std::copy(b, b + m, rhs.begin());
    if (!lapack().dgels)
        return false;
    double query = 0.0;
    lapack_int info = lapack().dgels(LAPACK_COL_MAJOR, 'N', m, n, 1, A, m, rhs.data(), ldb, &query, -1);
    size_t workSize = 85 * size_t(m) * size_t(n);
    if (info == 0 && query >= 1.0 && query < double(INT_MAX))
        workSize = size_t(std::ceil(query));
    std::vector<double> work(workSize, 0.0);
    info = lapack().dgels(LAPACK_COL_MAJOR, 'N', m, n, 1, A, m, rhs.data(), ldb, work.data(),
                              lapack_int(workSize));
    std::copy(rhs.begin(), rhs.begin() + m, b);
    if (info != 0)
        return false;
    std::copy(rhs.begin(), rhs.begin() + n, x);
    return true;
}

bool symmetricEigen(double* A, int n, double* values)
{
    if (!sizesUsable(n, n) || !lapack().dsyevd)
        return false;
    // DSYEVD's documented minimum work space for eigenvectors.
    const size_t lwork = 1 + 6 * size_t(n) + 2 * size_t(n) * size_t(n);
    const size_t liwork = 3 + 5 * size_t(n);
    std::vector<double> work(lwork, 0.0);
    std::vector<lapack_int> iwork(liwork, 0);
    const lapack_int info = lapack().dsyevd(LAPACK_COL_MAJOR, 'V', 'U', n, A, n, values, work.data(),
                                            lapack_int(lwork), iwork.data(), lapack_int(liwork));
    return info == 0;
}

bool mat34PseudoInverse(const Matrix3x4& p, Matrix4x3& result)
{
    double a[12];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            a[i + 3 * j] = p(i, j);
    double u[9] = {};
    double vt[16] = {};
    double s[4] = {};
    if (!gesvd('A', a, 3, 4, u, s, vt, 150))
        return false;
    // Column-major U read row by row is U^T; column-major V^T read so is V.
    Matrix3 ut;
    std::memcpy(ut.m, u, sizeof(u));
    Matrix4 v;
    std::memcpy(v.m, vt, sizeof(vt));
    Matrix4x3 sPlus;
    for (int i = 0; i < 3; ++i)
        sPlus(i, i) = std::fabs(s[i]) < 1e-8 ? 0.0 : 1.0 / s[i];
    result = mat4MulMat43(v, mat43MulMat3(sPlus, ut));
    return true;
}

void equilibrateRows(double* A, int rows, int cols)
{
    if (rows <= 0 || cols <= 0)
        return;
    std::vector<double> r(size_t(rows), 0.0);
    for (int i = 0; i < rows; ++i) {
        double d = 0.0;
        for (int j = 0; j < cols; ++j)
            d = std::max(d, std::fabs(A[i + size_t(rows) * j]));
        if (!(d > 0.0))
            return;
        r[size_t(i)] = 1.0 / d;
    }
    const auto [rmin, rmax] = std::minmax_element(r.begin(), r.end());
    if (!(*rmin / *rmax < 0.04 && *rmax > 1e-6))
        return;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            A[i + size_t(rows) * j] *= r[size_t(i)];
}

void mat3ToParameters(const Matrix3& m, int rows, int cols, double* params, double& pivotValue, int& pivotIndex)
{
    KV_ASSERT(rows == 3 && cols == 3);
    int best = 0;
    for (int i = 1; i < 9; ++i)
        if (std::fabs(m[i]) >= std::fabs(m[best]))
            best = i;
    if (std::fabs(m[best]) > 1e-15) {
        pivotIndex = best;
        pivotValue = m[best];
        const double r = 1.0 / pivotValue;
        for (int i = 0, k = 0; i < 9; ++i)
            if (i != best)
                params[k++] = m[i] * r;
        return;
    }
    std::fputs("Warning: can't decompose matrix\n", stderr);
    pivotIndex = -1;
    pivotValue = m[0];
    for (int i = 1; i < 9; ++i)
        params[i - 1] = m[i];
}

Matrix3 mat3FromParameters(const double* params, int rows, int cols, double pivotValue, int pivotIndex)
{
    KV_ASSERT(rows == 3 && cols == 3);
    Matrix3 m = mat3Identity();
    const int pivot = (pivotIndex >= 0 && pivotIndex < 9) ? pivotIndex : 0;
    const bool scaled = pivotIndex >= 0 && pivotIndex < 9 && std::fabs(pivotValue) > 1e-15;
    for (int i = 0, k = 0; i < 9; ++i) {
        if (i == pivot)
            m[i] = pivotValue;
        else
            m[i] = scaled ? params[k++] * pivotValue : params[k++];
    }
    return m;
}
