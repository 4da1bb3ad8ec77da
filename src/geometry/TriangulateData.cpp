#include "geometry/TriangulateData.h"

#include "utils/KvAssert.h"

TriangulateData::TriangulateData(const std::vector<Matrix3x4>& matrices, const std::vector<Point2>& positions)
    : p(positions)
    , P(matrices)
{
    KV_ASSERT(P.size() == p.size());
}
