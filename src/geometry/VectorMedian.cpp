#include "geometry/VectorMedian.h"

#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

template <class T>
T median(std::vector<T>& values)
{
    KV_ASSERT(!values.empty());
    if (values.empty())
        return std::numeric_limits<T>::quiet_NaN();
    // NaNs sort last: a plain < is no ordering once a NaN is present, and
    // std::sort may then run outside the list.
    std::sort(values.begin(), values.end(), [](T a, T b) { return a < b || (std::isnan(b) && !std::isnan(a)); });
    return values[values.size() / 2];
}

} // namespace

float floatVectorMedian(std::vector<float>& values)
{
    return median(values);
}

double doubleVectorMedian(std::vector<double>& values)
{
    return median(values);
}
