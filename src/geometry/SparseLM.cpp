#include "geometry/SparseLM.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

namespace {

constexpr double kFtol = 1e-6;
constexpr double kXtol = 1e-6;
constexpr double kGtol = 0.0;
constexpr double kFactor = 100.0;

double norm(const std::vector<double>& v)
{
    double s = 0.0;
    for (double e : v)
        s += e * e;
    return std::sqrt(s);
}

// In-place Cholesky of a symmetric positive definite k x k matrix (row
// major, lower triangle used). A pivot that is not clearly positive against
// the matrix's own diagonal means the damped system is singular.
bool cholesky(double* a, int k)
{
    for (int j = 0; j < k; ++j) {
        const double diag = a[j * k + j];
        double d = diag;
        for (int p = 0; p < j; ++p)
            d -= a[j * k + p] * a[j * k + p];
        if (!(d > 1e-13 * std::fabs(diag)) || !(d > 0.0))
            return false;
        const double l = std::sqrt(d);
        a[j * k + j] = l;
        for (int i = j + 1; i < k; ++i) {
            double s = a[i * k + j];
            for (int p = 0; p < j; ++p)
                s -= a[i * k + p] * a[j * k + p];
            a[i * k + j] = s / l;
        }
    }
    return true;
}

// Solves L L^T y = b in place.
void choleskySolve(const double* l, int k, double* b)
{
    for (int i = 0; i < k; ++i) {
        double s = b[i];
        for (int p = 0; p < i; ++p)
            s -= l[i * k + p] * b[p];
        b[i] = s / l[i * k + i];
    }
    for (int i = k - 1; i >= 0; --i) {
        double s = b[i];
        for (int p = i + 1; p < k; ++p)
            s -= l[p * k + i] * b[p];
        b[i] = s / l[i * k + i];
    }
}

} // namespace

struct SparseLM::Work
{
    int m = 0;
    int n = 0;
    int nc = 0;                        // shared variables
    int maxBlock = 0;
    std::vector<int> blockStart;       // first variable of each block
    std::vector<int> blockSize;
    std::vector<std::vector<int>> blockRows;
    const std::vector<int>* rowBlock = nullptr;

    std::vector<double> jc;            // m x nc, row major: shared columns
    std::vector<double> jp;            // m x maxBlock: each row's own block columns
    std::vector<double> colNorm;       // n
    std::vector<double> g;             // J^T f, n
    std::vector<double> hcc;           // nc x nc
    std::vector<std::vector<double>> hbb; // per block s x s
    std::vector<std::vector<double>> hbc; // per block s x nc

    // Factorisation of J^T J + par D^2.
    std::vector<std::vector<double>> lb; // per block Cholesky factor
    std::vector<std::vector<double>> wb; // per block A^-1 B, s x nc
    std::vector<double> ls;              // Cholesky factor of the Schur complement

    void buildNormalEquations(const std::vector<double>& fvec)
    {
        colNorm.assign(size_t(n), 0.0);
        g.assign(size_t(n), 0.0);
        hcc.assign(size_t(nc) * size_t(nc), 0.0);
        for (int i = 0; i < m; ++i) {
            const double* row = jc.data() + size_t(i) * size_t(nc);
            for (int a = 0; a < nc; ++a) {
                const double ra = row[a];
                if (ra == 0.0)
                    continue;
                colNorm[size_t(a)] += ra * ra;
                g[size_t(a)] += ra * fvec[size_t(i)];
                double* h = hcc.data() + size_t(a) * size_t(nc);
                for (int b = 0; b <= a; ++b)
                    h[b] += ra * row[b];
            }
        }
        for (int a = 0; a < nc; ++a)
            for (int b = a + 1; b < nc; ++b)
                hcc[size_t(a) * size_t(nc) + size_t(b)] = hcc[size_t(b) * size_t(nc) + size_t(a)];
        const size_t blocks = blockSize.size();
        hbb.resize(blocks);
        hbc.resize(blocks);
        for (size_t b = 0; b < blocks; ++b) {
            const int s = blockSize[b];
            hbb[b].assign(size_t(s) * size_t(s), 0.0);
            hbc[b].assign(size_t(s) * size_t(nc), 0.0);
            for (int i : blockRows[b]) {
                const double* rp = jp.data() + size_t(i) * size_t(maxBlock);
                const double* rc = jc.data() + size_t(i) * size_t(nc);
                for (int a = 0; a < s; ++a) {
                    const double ra = rp[a];
                    if (ra == 0.0)
                        continue;
                    const size_t col = size_t(blockStart[b] + a);
                    colNorm[col] += ra * ra;
                    g[col] += ra * fvec[size_t(i)];
                    for (int c = 0; c < s; ++c)
                        hbb[b][size_t(a) * size_t(s) + size_t(c)] += ra * rp[c];
                    double* h = hbc[b].data() + size_t(a) * size_t(nc);
                    for (int c = 0; c < nc; ++c)
                        h[c] += ra * rc[c];
                }
            }
        }
        for (double& c : colNorm)
            c = std::sqrt(c);
    }

    // Factors J^T J + par D^2; false when it is not positive definite.
    bool factor(double par, const std::vector<double>& diag)
    {
        const size_t blocks = blockSize.size();
        lb.resize(blocks);
        wb.resize(blocks);
        ls = hcc;
        for (int a = 0; a < nc; ++a)
            ls[size_t(a) * size_t(nc) + size_t(a)] += par * diag[size_t(a)] * diag[size_t(a)];
        for (size_t b = 0; b < blocks; ++b) {
            const int s = blockSize[b];
            if (s == 0)
                continue;
            lb[b] = hbb[b];
            for (int a = 0; a < s; ++a) {
                const double d = diag[size_t(blockStart[b] + a)];
                lb[b][size_t(a) * size_t(s) + size_t(a)] += par * d * d;
            }
            if (!cholesky(lb[b].data(), s))
                return false;
            // W = A^-1 B column by column.
            wb[b].assign(size_t(s) * size_t(nc), 0.0);
            std::vector<double> col(static_cast<size_t>(s));
            for (int c = 0; c < nc; ++c) {
                for (int a = 0; a < s; ++a)
                    col[size_t(a)] = hbc[b][size_t(a) * size_t(nc) + size_t(c)];
                choleskySolve(lb[b].data(), s, col.data());
                for (int a = 0; a < s; ++a)
                    wb[b][size_t(a) * size_t(nc) + size_t(c)] = col[size_t(a)];
            }
            // S -= B^T W.
            for (int a = 0; a < s; ++a) {
                const double* brow = hbc[b].data() + size_t(a) * size_t(nc);
                const double* wrow = wb[b].data() + size_t(a) * size_t(nc);
                for (int r = 0; r < nc; ++r) {
                    const double br = brow[r];
                    if (br == 0.0)
                        continue;
                    double* srow = ls.data() + size_t(r) * size_t(nc);
                    for (int c = 0; c <= r; ++c)
                        srow[c] -= br * wrow[c];
                }
            }
        }
        for (int a = 0; a < nc; ++a)
            for (int b = a + 1; b < nc; ++b)
                ls[size_t(a) * size_t(nc) + size_t(b)] = ls[size_t(b) * size_t(nc) + size_t(a)];
        return nc == 0 || cholesky(ls.data(), nc);
    }

    // y = (J^T J + par D^2)^-1 r with the last factorisation.
    std::vector<double> solve(const std::vector<double>& r) const
    {
        std::vector<double> y(size_t(n), 0.0);
        std::vector<double> yc(r.begin(), r.begin() + nc);
        const size_t blocks = blockSize.size();
        std::vector<std::vector<double>> ab(blocks);
        for (size_t b = 0; b < blocks; ++b) {
            const int s = blockSize[b];
            if (s == 0)
                continue;
            ab[b].assign(r.begin() + blockStart[b], r.begin() + blockStart[b] + s);
            choleskySolve(lb[b].data(), s, ab[b].data()); // A^-1 r_b
            // Schur right-hand side: r_c - W^T r_b, as B^T A^-1 r_b.
            for (int a = 0; a < s; ++a) {
                const double* brow = hbc[b].data() + size_t(a) * size_t(nc);
                for (int c = 0; c < nc; ++c)
                    yc[size_t(c)] -= brow[c] * ab[b][size_t(a)];
            }
        }
        if (nc > 0)
            choleskySolve(ls.data(), nc, yc.data());
        std::copy(yc.begin(), yc.end(), y.begin());
        for (size_t b = 0; b < blocks; ++b) {
            const int s = blockSize[b];
            for (int a = 0; a < s; ++a) {
                const double* wrow = wb[b].data() + size_t(a) * size_t(nc);
                double v = ab[b][size_t(a)];
                for (int c = 0; c < nc; ++c)
                    v -= wrow[c] * yc[size_t(c)];
                y[size_t(blockStart[b] + a)] = v;
            }
        }
        return y;
    }

    // ||J p||.
    double jacobianTimesNorm(const std::vector<double>& p) const
    {
        double s = 0.0;
        for (int i = 0; i < m; ++i) {
            double v = 0.0;
            const double* rc = jc.data() + size_t(i) * size_t(nc);
            for (int c = 0; c < nc; ++c)
                v += rc[c] * p[size_t(c)];
            const int b = (*rowBlock)[size_t(i)];
            if (b >= 0) {
                const double* rp = jp.data() + size_t(i) * size_t(maxBlock);
                for (int a = 0; a < blockSize[size_t(b)]; ++a)
                    v += rp[a] * p[size_t(blockStart[size_t(b)] + a)];
            }
            s += v * v;
        }
        return std::sqrt(s);
    }

    // MINPACK's lmpar on the normal equations: the step x with
    // (J^T J + par D^2) x = J^T f and ||D x|| close to delta.
    void lmpar(const std::vector<double>& diag, double delta, double& par, std::vector<double>& x)
    {
        const double dwarf = DBL_MIN;
        std::vector<double> wa(static_cast<size_t>(n));
        const bool full = factor(0.0, diag);
        double dxnorm = 0.0;
        double fp = std::numeric_limits<double>::infinity();
        if (full) {
            x = solve(g);
            for (int j = 0; j < n; ++j)
                wa[size_t(j)] = diag[size_t(j)] * x[size_t(j)];
            dxnorm = norm(wa);
            fp = dxnorm - delta;
            if (fp <= 0.1 * delta) {
                par = 0.0;
                return;
            }
        }
        // Newton's correction of par from the current step D x = wa: the
        // lower bound at par = 0 and each iteration's update.
        auto newtonCorrection = [&]() {
            std::vector<double> q(static_cast<size_t>(n));
            for (int j = 0; j < n; ++j)
                q[size_t(j)] = diag[size_t(j)] * wa[size_t(j)] / dxnorm;
            const std::vector<double> y = solve(q);
            double t = 0.0;
            for (int j = 0; j < n; ++j)
                t += q[size_t(j)] * y[size_t(j)];
            return t > 0.0 ? (fp / delta) / t : 0.0;
        };
        double parl = 0.0;
        if (full && dxnorm > 0.0)
            parl = newtonCorrection();
        for (int j = 0; j < n; ++j)
            wa[size_t(j)] = g[size_t(j)] / diag[size_t(j)];
        const double gnorm = norm(wa);
        double paru = gnorm / delta;
        if (paru == 0.0)
            paru = dwarf / std::min(delta, 0.1);
        par = std::max(par, parl);
        par = std::min(par, paru);
        if (par == 0.0)
            par = (full && dxnorm > 0.0) ? gnorm / dxnorm : 0.0;
        for (int iter = 1;; ++iter) {
            if (par == 0.0)
                par = std::max(dwarf, 0.001 * paru);
            // D > 0 makes the damped system definite; should rounding still
            // defeat it, more damping gives a shorter, safe step.
            while (!factor(par, diag) && par < 1e300)
                par = std::max(par * 10.0, dwarf * 10.0);
            x = solve(g);
            for (int j = 0; j < n; ++j)
                wa[size_t(j)] = diag[size_t(j)] * x[size_t(j)];
            dxnorm = norm(wa);
            const double previous = fp;
            fp = dxnorm - delta;
            if (std::fabs(fp) <= 0.1 * delta || (parl == 0.0 && fp <= previous && previous < 0.0) || iter == 10
                || dxnorm == 0.0)
                return;
            const double parc = newtonCorrection();
            if (fp > 0.0)
                parl = std::max(parl, par);
            if (fp < 0.0)
                paru = std::min(paru, par);
            par = std::max(parl, par + parc);
        }
    }
};

SparseLM::SparseLM(int sharedCount, std::vector<int> blockSizes, std::vector<int> rowBlock)
    : sharedCount_(sharedCount), blockSizes_(std::move(blockSizes)), rowBlock_(std::move(rowBlock))
{
}

bool SparseLM::minimise(MinimiseLMFunction function, void* data, int m, int n, double* x, double epsfcn)
{
    evaluations_ = 0;
    iterations_ = 0;
    info_ = 0;
    if (m < n || !function || !x || n <= 0 || sharedCount_ < 0 || rowBlock_.size() != size_t(m))
        return false;
    int64_t total = sharedCount_;
    int maxBlock = 0;
    for (int s : blockSizes_) {
        if (s < 0)
            return false;
        total += s;
        maxBlock = std::max(maxBlock, s);
    }
    if (total != n || n > INT32_MAX / 200 - 1)
        return false;
    for (int b : rowBlock_)
        if (b < -1 || b >= int(blockSizes_.size()))
            return false;

    try {
        Work w;
        w.m = m;
        w.n = n;
        w.nc = sharedCount_;
        w.maxBlock = maxBlock;
        w.blockSize = blockSizes_;
        w.rowBlock = &rowBlock_;
        w.blockStart.resize(blockSizes_.size());
        w.blockRows.resize(blockSizes_.size());
        int start = sharedCount_;
        for (size_t b = 0; b < blockSizes_.size(); ++b) {
            w.blockStart[b] = start;
            start += blockSizes_[b];
        }
        for (int i = 0; i < m; ++i)
            if (rowBlock_[size_t(i)] >= 0)
                w.blockRows[size_t(rowBlock_[size_t(i)])].push_back(i);
        w.jc.assign(size_t(m) * size_t(w.nc), 0.0);
        w.jp.assign(size_t(m) * size_t(maxBlock), 0.0);

        const int maxfev = 200 * (n + 1);
        const double epsmch = DBL_EPSILON;
        int nfev = 0;
        int mm = m;
        int nn = n;
        auto call = [&](const double* at, std::vector<double>& out, int flag) {
            int f = flag;
            ++evaluations_;
            function(data, &mm, &nn, at, out.data(), &f);
            return f;
        };

        std::vector<double> fvec(static_cast<size_t>(m)), wa4(static_cast<size_t>(m));
        std::vector<double> xv(x, x + n), trial(static_cast<size_t>(n)), step(static_cast<size_t>(n)),
            wa(static_cast<size_t>(n));
        std::vector<double> diag(static_cast<size_t>(n), 0.0);
        int flag = call(xv.data(), fvec, 1);
        nfev = 1;
        if (flag < 0) {
            info_ = flag;
            return true;
        }
        double fnorm = norm(fvec);
        double par = 0.0;
        double xnorm = 0.0;
        double delta = 0.0;
        int iter = 1;
        int info = 0;
        const double eps = std::sqrt(std::max(epsfcn, epsmch));

        for (;;) {
            // Forward differences as lmdif takes them, grouped: shared
            // columns one at a time, then position k of every block at once.
            for (int j = 0; j < w.nc && flag >= 0; ++j) {
                const double temp = xv[size_t(j)];
                double h = eps * std::fabs(temp);
                if (h == 0.0)
                    h = eps;
                xv[size_t(j)] = temp + h;
                flag = call(xv.data(), wa4, 2);
                xv[size_t(j)] = temp;
                for (int i = 0; i < m; ++i)
                    w.jc[size_t(i) * size_t(w.nc) + size_t(j)] = (wa4[size_t(i)] - fvec[size_t(i)]) / h;
            }
            std::vector<double> hs(w.blockSize.size());
            for (int k = 0; k < maxBlock && flag >= 0; ++k) {
                std::vector<double> saved(w.blockSize.size());
                for (size_t b = 0; b < w.blockSize.size(); ++b) {
                    if (w.blockSize[b] <= k)
                        continue;
                    const size_t j = size_t(w.blockStart[b] + k);
                    saved[b] = xv[j];
                    double h = eps * std::fabs(saved[b]);
                    if (h == 0.0)
                        h = eps;
                    hs[b] = h;
                    xv[j] = saved[b] + h;
                }
                flag = call(xv.data(), wa4, 2);
                for (size_t b = 0; b < w.blockSize.size(); ++b)
                    if (w.blockSize[b] > k)
                        xv[size_t(w.blockStart[b] + k)] = saved[b];
                for (int i = 0; i < m; ++i) {
                    const int b = rowBlock_[size_t(i)];
                    if (b >= 0 && w.blockSize[size_t(b)] > k)
                        w.jp[size_t(i) * size_t(maxBlock) + size_t(k)]
                            = (wa4[size_t(i)] - fvec[size_t(i)]) / hs[size_t(b)];
                }
            }
            nfev += n;
            if (flag < 0) {
                info = flag;
                break;
            }
            w.buildNormalEquations(fvec);
            if (iter == 1) {
                for (int j = 0; j < n; ++j)
                    diag[size_t(j)] = w.colNorm[size_t(j)] == 0.0 ? 1.0 : w.colNorm[size_t(j)];
                for (int j = 0; j < n; ++j)
                    wa[size_t(j)] = diag[size_t(j)] * xv[size_t(j)];
                xnorm = norm(wa);
                delta = kFactor * xnorm;
                if (delta == 0.0)
                    delta = kFactor;
            }
            double gnorm = 0.0;
            if (fnorm != 0.0)
                for (int j = 0; j < n; ++j)
                    if (w.colNorm[size_t(j)] != 0.0)
                        gnorm = std::max(gnorm, std::fabs(w.g[size_t(j)] / fnorm / w.colNorm[size_t(j)]));
            if (gnorm <= kGtol)
                info = 4;
            if (info != 0)
                break;
            for (int j = 0; j < n; ++j)
                diag[size_t(j)] = std::max(diag[size_t(j)], w.colNorm[size_t(j)]);

            double ratio = 0.0;
            do {
                w.lmpar(diag, delta, par, step);
                for (int j = 0; j < n; ++j) {
                    step[size_t(j)] = -step[size_t(j)];
                    trial[size_t(j)] = xv[size_t(j)] + step[size_t(j)];
                    wa[size_t(j)] = diag[size_t(j)] * step[size_t(j)];
                }
                const double pnorm = norm(wa);
                if (iter == 1)
                    delta = std::min(delta, pnorm);
                flag = call(trial.data(), wa4, 1);
                ++nfev;
                if (flag < 0) {
                    info = flag;
                    break;
                }
                const double fnorm1 = norm(wa4);
                double actred = -1.0;
                if (0.1 * fnorm1 < fnorm)
                    actred = 1.0 - (fnorm1 / fnorm) * (fnorm1 / fnorm);
                const double temp1 = w.jacobianTimesNorm(step) / fnorm;
                const double temp2 = std::sqrt(par) * pnorm / fnorm;
                const double prered = temp1 * temp1 + temp2 * temp2 / 0.5;
                const double dirder = -(temp1 * temp1 + temp2 * temp2);
                ratio = prered != 0.0 ? actred / prered : 0.0;
                if (ratio <= 0.25) {
                    double temp = actred >= 0.0 ? 0.5 : 0.5 * dirder / (dirder + 0.5 * actred);
                    if (0.1 * fnorm1 >= fnorm || temp < 0.1)
                        temp = 0.1;
                    delta = temp * std::min(delta, pnorm / 0.1);
                    par /= temp;
                } else if (par == 0.0 || ratio >= 0.75) {
                    delta = pnorm / 0.5;
                    par *= 0.5;
                }
                if (ratio >= 1e-4) {
                    for (int j = 0; j < n; ++j) {
                        xv[size_t(j)] = trial[size_t(j)];
                        wa[size_t(j)] = diag[size_t(j)] * xv[size_t(j)];
                    }
                    fvec.swap(wa4);
                    xnorm = norm(wa);
                    fnorm = fnorm1;
                    ++iter;
                    ++iterations_;
                }
                const bool small = std::fabs(actred) <= kFtol && prered <= kFtol && 0.5 * ratio <= 1.0;
                if (small)
                    info = 1;
                if (delta <= kXtol * xnorm)
                    info = small ? 3 : 2;
                if (info != 0)
                    break;
                if (nfev >= maxfev)
                    info = 5;
                if (std::fabs(actred) <= epsmch && prered <= epsmch && 0.5 * ratio <= 1.0)
                    info = 6;
                if (delta <= epsmch * xnorm)
                    info = 7;
                if (gnorm <= epsmch)
                    info = 8;
                if (info != 0)
                    break;
            } while (ratio < 1e-4);
            if (info != 0)
                break;
        }
        info_ = info;
        std::copy(xv.begin(), xv.end(), x);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
