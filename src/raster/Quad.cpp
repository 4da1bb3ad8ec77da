#include "raster/Quad.h"

#include "utils/KvAssert.h"

#include <math.h>

QuadMatrix MatrixUnitSquareToQuad(const Quad& q)
{
    const double x0 = q.corner[0].x, y0 = q.corner[0].y;
    const double x1 = q.corner[1].x, y1 = q.corner[1].y;
    const double x2 = q.corner[2].x, y2 = q.corner[2].y;
    const double x3 = q.corner[3].x, y3 = q.corner[3].y;

    const double sx = x0 - x1 + x2 - x3;
    const double sy = y0 - y1 + y2 - y3;
    if (fabs(sx) < 1e-6 && fabs(sy) < 1e-6)
        return {x1 - x0, x2 - x1, x0, y1 - y0, y2 - y1, y0, 0.0, 0.0, 1.0};

    const double del = (y3 - y2) * (x1 - x2) - (y1 - y2) * (x3 - x2);
    KV_ASSERT(fabs(del) > 1e-6);
    const double m20 = ((y3 - y2) * sx - (x3 - x2) * sy) / del;
    const double m21 = ((x1 - x2) * sy - (y1 - y2) * sx) / del;
    return {x1 - x0 + x1 * m20, x3 - x0 + x3 * m21, x0, y1 - y0 + y1 * m20, y3 - y0 + y3 * m21, y0, m20, m21, 1.0};
}

QuadMatrix quadToQuadMatrix(const Quad& from, const Quad& to)
{
    const QuadMatrix a = MatrixUnitSquareToQuad(from);
    const QuadMatrix b = MatrixUnitSquareToQuad(to);

    // Adjugate of a (the inverse up to a factor, which the normalisation
    // below removes).
    QuadMatrix adj;
    adj[0] = a[4] * a[8] - a[5] * a[7];
    adj[1] = a[2] * a[7] - a[1] * a[8];
    adj[2] = a[1] * a[5] - a[2] * a[4];
    adj[3] = a[5] * a[6] - a[3] * a[8];
    adj[4] = a[0] * a[8] - a[2] * a[6];
    adj[5] = a[2] * a[3] - a[0] * a[5];
    adj[6] = a[3] * a[7] - a[4] * a[6];
    adj[7] = a[1] * a[6] - a[0] * a[7];
    adj[8] = a[0] * a[4] - a[1] * a[3];

    QuadMatrix m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r * 3 + c] = b[r * 3 + 0] * adj[0 * 3 + c] + b[r * 3 + 1] * adj[1 * 3 + c] + b[r * 3 + 2] * adj[2 * 3 + c];
    const double m22 = m[8];
    for (double& v : m)
        v /= m22;
    return m;
}
