#include "geometry/SampleBuckets.h"

#include <algorithm>
#include <cmath>

SampleBuckets SampleBuckets::make(const std::vector<Vector3>& points, int grid)
{
    SampleBuckets result;
    const int n = static_cast<int>(points.size());
    if (n == 0 || grid < 1)
        return result;
    double xmin = points[0].x, xmax = points[0].x, ymin = points[0].y, ymax = points[0].y;
    for (const Vector3& p : points) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    // A margin keeps the extreme points inside the outer cells.
    xmin -= 1e-7;
    ymin -= 1e-7;
    xmax += 1e-7;
    ymax += 1e-7;
    const double width = xmax - xmin;
    const double height = ymax - ymin;
    std::vector<std::vector<int>> cells(size_t(grid) * size_t(grid));
    for (int i = 0; i < n; ++i) {
        int col = static_cast<int>(std::floor((points[size_t(i)].x - xmin) / width * grid));
        int row = static_cast<int>(std::floor((points[size_t(i)].y - ymin) / height * grid));
        col = std::clamp(col, 0, grid - 1);
        row = std::clamp(row, 0, grid - 1);
        cells[size_t(row) * size_t(grid) + size_t(col)].push_back(i);
    }
    for (auto& cell : cells)
        if (!cell.empty())
            result.buckets.push_back(std::move(cell));
    result.cumulative.resize(result.buckets.size());
    double running = 0.0;
    for (size_t b = 0; b < result.buckets.size(); ++b) {
        running += static_cast<double>(result.buckets[b].size()) / n;
        result.cumulative[b] = running;
    }
    return result;
}
