#include "geometry/MinimiseLM.h"

#include <cminpack.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace {

struct Forward
{
    MinimiseLMFunction function;
    void* data;
};

// lmdif passes the counts and the flag by value and reads a negative return
// as the request to stop; the objective takes them by pointer and asks to
// stop through the flag.
int forward(void* p, int m, int n, const double* x, double* residuals, int iflag)
{
    const Forward* f = static_cast<const Forward*>(p);
    int mm = m;
    int nn = n;
    int flag = iflag;
    f->function(f->data, &mm, &nn, x, residuals, &flag);
    return flag < 0 ? flag : 0;
}

} // namespace

bool minimiseLM(MinimiseLMFunction function, void* data, int m, int n, double* x, double epsfcn)
{
    if (m < n)
        return false;
    // lmdif indexes its m x n Jacobian with int arithmetic; a larger problem
    // would write outside it.
    if (!function || !x || n <= 0 || int64_t(m) * int64_t(n) > INT_MAX || n > INT_MAX / 200 - 1)
        return false;
    Forward f{function, data};
    try {
        std::vector<double> residuals(size_t(m), 0.0);
        std::vector<double> diag(size_t(n), 0.0);
        std::vector<double> jacobian(size_t(m) * size_t(n), 0.0);
        std::vector<int> pivots(size_t(n), 0);
        std::vector<double> qtf(size_t(n), 0.0);
        std::vector<double> wa1(size_t(n), 0.0), wa2(size_t(n), 0.0), wa3(size_t(n), 0.0);
        std::vector<double> wa4(size_t(m), 0.0);
        int evaluations = 0;
        const int info = lmdif(forward, &f, m, n, x, residuals.data(), 1e-6, 1e-6, 0.0, 200 * (n + 1), epsfcn,
                               diag.data(), 1, 100.0, 0, &evaluations, jacobian.data(), m, pivots.data(), qtf.data(),
                               wa1.data(), wa2.data(), wa3.data(), wa4.data());
        return info != 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
