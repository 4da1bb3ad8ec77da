#include "geometry/Svd6.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int kN = 6;

// sqrt(a^2 + b^2) without destructive underflow or overflow.
double pythag(double a, double b)
{
    const double absa = std::fabs(a);
    const double absb = std::fabs(b);
    if (absa > absb) {
        const double r = absb / absa;
        return absa * std::sqrt(1.0 + r * r);
    }
    if (absb == 0.0)
        return 0.0;
    const double r = absa / absb;
    return absb * std::sqrt(1.0 + r * r);
}

double withSign(double a, double b)
{
    return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}

} // namespace

bool svd6(double a[49], double w[7], double v[49])
{
    auto A = [a](int i, int j) -> double& { return a[7 * i + j]; };
    auto V = [v](int i, int j) -> double& { return v[7 * i + j]; };
    const int m = kN, n = kN;
    double rv1[kN + 1] = {};
    double g = 0.0, scale = 0.0, anorm = 0.0;
    double s = 0.0, f = 0.0, h = 0.0, c = 0.0, x = 0.0, y = 0.0, z = 0.0;
    int l = 1;

    // Householder reduction to bidiagonal form.
    for (int i = 1; i <= n; ++i) {
        l = i + 1;
        rv1[i] = scale * g;
        g = s = scale = 0.0;
        if (i <= m) {
            for (int k = i; k <= m; ++k)
                scale += std::fabs(A(k, i));
            if (scale != 0.0) {
                for (int k = i; k <= m; ++k) {
                    A(k, i) /= scale;
                    s += A(k, i) * A(k, i);
                }
                f = A(i, i);
                g = -withSign(std::sqrt(s), f);
                h = f * g - s;
                A(i, i) = f - g;
                for (int j = l; j <= n; ++j) {
                    s = 0.0;
                    for (int k = i; k <= m; ++k)
                        s += A(k, i) * A(k, j);
                    f = s / h;
                    for (int k = i; k <= m; ++k)
                        A(k, j) += f * A(k, i);
                }
                for (int k = i; k <= m; ++k)
                    A(k, i) *= scale;
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0;
        if (i <= m && i != n) {
            for (int k = l; k <= n; ++k)
                scale += std::fabs(A(i, k));
            if (scale != 0.0) {
                for (int k = l; k <= n; ++k) {
                    A(i, k) /= scale;
                    s += A(i, k) * A(i, k);
                }
                f = A(i, l);
                g = -withSign(std::sqrt(s), f);
                h = f * g - s;
                A(i, l) = f - g;
                for (int k = l; k <= n; ++k)
                    rv1[k] = A(i, k) / h;
                for (int j = l; j <= m; ++j) {
                    s = 0.0;
                    for (int k = l; k <= n; ++k)
                        s += A(j, k) * A(i, k);
                    for (int k = l; k <= n; ++k)
                        A(j, k) += s * rv1[k];
                }
                for (int k = l; k <= n; ++k)
                    A(i, k) *= scale;
            }
        }
        anorm = std::fmax(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }

    // Accumulation of the right-hand transformations.
    for (int i = n; i >= 1; --i) {
        if (i < n) {
            if (g != 0.0) {
                // Double division avoids a possible underflow.
                for (int j = l; j <= n; ++j)
                    V(j, i) = (A(i, j) / A(i, l)) / g;
                for (int j = l; j <= n; ++j) {
                    s = 0.0;
                    for (int k = l; k <= n; ++k)
                        s += A(i, k) * V(k, j);
                    for (int k = l; k <= n; ++k)
                        V(k, j) += s * V(k, i);
                }
            }
            for (int j = l; j <= n; ++j)
                V(i, j) = V(j, i) = 0.0;
        }
        V(i, i) = 1.0;
        g = rv1[i];
        l = i;
    }

    // Accumulation of the left-hand transformations.
    for (int i = (m < n ? m : n); i >= 1; --i) {
        l = i + 1;
        g = w[i];
        for (int j = l; j <= n; ++j)
            A(i, j) = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = l; j <= n; ++j) {
                s = 0.0;
                for (int k = l; k <= m; ++k)
                    s += A(k, i) * A(k, j);
                f = (s / A(i, i)) * g;
                for (int k = i; k <= m; ++k)
                    A(k, j) += f * A(k, i);
            }
            for (int j = i; j <= m; ++j)
                A(j, i) *= g;
        } else {
            for (int j = i; j <= m; ++j)
                A(j, i) = 0.0;
        }
        ++A(i, i);
    }

    // Diagonalisation of the bidiagonal form.
    for (int k = n; k >= 1; --k) {
        for (int its = 1; its <= 30; ++its) {
            bool flag = true;
            int nm = 0;
            for (l = k; l >= 1; --l) {
                nm = l - 1;
                // rv1[1] is always zero, so the loop ends by l = 1.
                if (std::fabs(rv1[l]) + anorm == anorm) {
                    flag = false;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm)
                    break;
            }
            if (flag) {
                // Cancellation of rv1[l] when l > 1.
                c = 0.0;
                s = 1.0;
                for (int i = l; i <= k; ++i) {
                    f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm)
                        break;
                    g = w[i];
                    h = pythag(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (int j = 1; j <= m; ++j) {
                        y = A(j, nm);
                        z = A(j, i);
                        A(j, nm) = y * c + z * s;
                        A(j, i) = z * c - y * s;
                    }
                }
            }
            z = w[k];
            if (l == k) {
                // Convergence: make the singular value non-negative.
                if (z < 0.0) {
                    w[k] = -z;
                    for (int j = 1; j <= n; ++j)
                        V(j, k) = -V(j, k);
                }
                break;
            }
            if (its == 30) {
                std::fprintf(stderr, "SVD: no convergence in %d iterations\n", 30);
                break;
            }
            // Shift from the bottom 2x2 minor.
            x = w[l];
            nm = k - 1;
            y = w[nm];
            g = rv1[nm];
            h = rv1[k];
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = pythag(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + withSign(g, f))) - h)) / x;
            // Next QR transformation.
            c = s = 1.0;
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = pythag(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int jj = 1; jj <= n; ++jj) {
                    x = V(jj, j);
                    z = V(jj, i);
                    V(jj, j) = x * c + z * s;
                    V(jj, i) = z * c - x * s;
                }
                z = pythag(f, h);
                w[j] = z;
                // The rotation can be arbitrary when z = 0.
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = 1; jj <= m; ++jj) {
                    y = A(jj, j);
                    z = A(jj, i);
                    A(jj, j) = y * c + z * s;
                    A(jj, i) = z * c - y * s;
                }
            }
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
    return true;
}
