#include "geometry/LensGrid.h"

#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kRecordVersion = 3;

Point2 toPixels(const Point2& p, const Extents& e)
{
    return Point2(e.x0 + p.x * (double(e.x1) - double(e.x0)), e.y0 + p.y * (double(e.y1) - double(e.y0)));
}

Point2 toNormalised(const Point2& p, const Extents& e)
{
    return Point2((p.x - e.x0) / (double(e.x1) - double(e.x0)), (p.y - e.y0) / (double(e.y1) - double(e.y0)));
}

double distance(const Point2& a, const Point2& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Whether an extend or remove names one edge. Wrong arguments are reported;
// the caller then reads any dx other than -1 as +1 and prefers the row
// branch when both are set.
void checkEdgeArguments(int dx, int dy)
{
    KV_ASSERT(dx == 0 || dy == 0);
    if (dy == 0)
        KV_ASSERT(dx == -1 || dx == +1);
    else
        KV_ASSERT(dy == -1 || dy == +1);
}

} // namespace

LensGrid::LensGrid(int cols, int rows)
{
    cols = std::max(cols, 3);
    rows = std::max(rows, 3);
    designCols_ = cols;
    designRows_ = rows;
    colBefore_ = -1;
    colAfter_ = cols;
    rowBefore_ = -1;
    rowAfter_ = rows;

    vertices_.reserve(size_t(cols) * size_t(rows));
    rows_.resize(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            LensGridVertex v(getGridPos(r, c));
            v.active = (r == rows / 2 - 1 || r == rows / 2) && (c == cols / 2 - 1 || c == cols / 2);
            rows_[size_t(r)].appendIndex(int(vertices_.size()));
            vertices_.push_back(v);
        }
    }
}

Point2 LensGrid::getGridPos(int row, int col) const
{
    return Point2(double(col) / double(designCols_ - 1), double(row) / double(designRows_ - 1));
}

const LensGridVertex& LensGrid::getVertex(int i) const
{
    static const LensGridVertex missing;
    KV_ASSERT(i >= 0 && size_t(i) < vertices_.size());
    return validIndex(i) ? vertices_[size_t(i)] : missing;
}

int LensGrid::indexAt(int row, int col) const
{
    if (row < 0 || row >= getNumRows() || col < 0 || col >= rows_[size_t(row)].getNumCols())
        return -1;
    return rows_[size_t(row)].indices_[size_t(col)];
}

const LensGridVertex& LensGrid::getVertex(int row, int col) const
{
    static const LensGridVertex missing;
    KV_ASSERT(row >= 0 && row < getNumRows());
    KV_ASSERT(col >= 0 && col < getNumCols());
    const int i = indexAt(row, col);
    return validIndex(i) ? vertices_[size_t(i)] : missing;
}

int LensGrid::getVertexIndex(int row, int col) const
{
    return indexAt(row, col);
}

Point2 LensGrid::getVertexPos(int idx, const Extents& extents) const
{
    KV_ASSERT(idx >= 0 && size_t(idx) < vertices_.size());
    if (!validIndex(idx))
        return Point2();
    return toPixels(vertices_[size_t(idx)].pos, extents);
}

void LensGrid::moveVertex(int idx, const Extents& extents, const Point2& point)
{
    KV_ASSERT(idx >= 0 && size_t(idx) < vertices_.size());
    if (!validIndex(idx))
        return;
    LensGridVertex& v = vertices_[size_t(idx)];
    v.pos = toNormalised(point, extents);
    v.active = true;
    v.placed = true;
}

int LensGrid::findNearestVertex(const Extents& extents, const Point2& point, double maxDist2, bool activeOnly) const
{
    int best = -1;
    double bestDist2 = maxDist2;
    for (size_t i = 0; i < vertices_.size(); ++i) {
        if (activeOnly && !vertices_[i].active)
            continue;
        const Point2 p = toPixels(vertices_[i].pos, extents);
        const double d2 = (p.x - point.x) * (p.x - point.x) + (p.y - point.y) * (p.y - point.y);
        if (d2 < bestDist2) {
            bestDist2 = d2;
            best = int(i);
        }
    }
    return best;
}

int LensGrid::getNumActiveVertices() const
{
    return int(std::count_if(vertices_.begin(), vertices_.end(), [](const LensGridVertex& v) { return v.active; }));
}

int LensGrid::getNumActiveVerticesRow(int r) const
{
    std::vector<int> active;
    getActiveVerticesRow(r, active);
    return int(active.size());
}

int LensGrid::getNumActiveVerticesCol(int c) const
{
    std::vector<int> active;
    getActiveVerticesCol(c, active);
    return int(active.size());
}

void LensGrid::getActiveVerticesRow(int r, std::vector<int>& out) const
{
    KV_ASSERT(r >= 0 && size_t(r) < rows_.size());
    if (r < 0 || r >= getNumRows())
        return;
    for (int idx : rows_[size_t(r)].indices_) {
        if (validIndex(idx) && vertices_[size_t(idx)].active)
            out.push_back(idx);
    }
}

void LensGrid::getActiveVerticesCol(int col, std::vector<int>& out) const
{
    KV_ASSERT(col >= 0 && col < getNumCols());
    if (col < 0 || col >= getNumCols())
        return;
    for (int r = 0; r < getNumRows(); ++r) {
        const int idx = indexAt(r, col);
        if (validIndex(idx) && vertices_[size_t(idx)].active)
            out.push_back(idx);
    }
}

LensGridQuad LensGrid::buildQuad(int col, int row) const
{
    LensGridQuad quad;
    KV_ASSERT(row >= 0 && row + 1 < getNumRows());
    if (row < 0 || row + 1 >= getNumRows())
        return quad;
    const LensGridRow& row0 = rows_[size_t(row)];
    const LensGridRow& row1 = rows_[size_t(row) + 1];
    KV_ASSERT(row0.getNumCols() == row1.getNumCols());
    KV_ASSERT(col >= 0 && col + 1 < std::min(row0.getNumCols(), row1.getNumCols()));
    if (col < 0 || col + 1 >= std::min(row0.getNumCols(), row1.getNumCols()))
        return quad;
    quad.row = row;
    quad.col = col;
    quad.index[0] = row0.indices_[size_t(col)];
    quad.index[1] = row0.indices_[size_t(col) + 1];
    quad.index[2] = row1.indices_[size_t(col) + 1];
    quad.index[3] = row1.indices_[size_t(col)];
    return quad;
}

void LensGrid::extend(int dx, int dy)
{
    checkEdgeArguments(dx, dy);
    const int cols = getNumCols();

    if (dy != 0) {
        const int nominalRow = dy == -1 ? rowBefore_ : rowAfter_;
        LensGridRow row;
        for (int c = 0; c < cols; ++c) {
            LensGridVertex v(getGridPos(nominalRow, colBefore_ + 1 + c));
            v.active = false;
            row.appendIndex(int(vertices_.size()));
            vertices_.push_back(v);
        }
        if (dy == -1) {
            rows_.insert(rows_.begin(), row);
            --rowBefore_;
        } else {
            rows_.push_back(row);
            ++rowAfter_;
        }
        return;
    }

    const int nominalCol = dx == -1 ? colBefore_ : colAfter_;
    for (int r = 0; r < getNumRows(); ++r) {
        LensGridVertex v(getGridPos(rowBefore_ + 1 + r, nominalCol));
        v.active = false;
        if (dx == -1)
            rows_[size_t(r)].prependIndex(int(vertices_.size()));
        else
            rows_[size_t(r)].appendIndex(int(vertices_.size()));
        vertices_.push_back(v);
    }
    if (dx == -1)
        --colBefore_;
    else
        ++colAfter_;
}

void LensGrid::remove(int dx, int dy)
{
    checkEdgeArguments(dx, dy);
    std::vector<int> removed;

    if (dy != 0) {
        if (getNumRows() <= 3)
            return;
        const size_t r = dy == -1 ? 0 : rows_.size() - 1;
        removed = rows_[r].indices_;
        rows_.erase(rows_.begin() + std::ptrdiff_t(r));
        if (dy == -1)
            ++rowBefore_;
        else
            --rowAfter_;
    } else {
        if (getNumCols() <= 3)
            return;
        for (LensGridRow& row : rows_) {
            if (row.indices_.empty())
                continue;
            const size_t c = dx == -1 ? 0 : row.indices_.size() - 1;
            removed.push_back(row.indices_[c]);
            row.indices_.erase(row.indices_.begin() + std::ptrdiff_t(c));
        }
        if (dx == -1)
            ++colBefore_;
        else
            --colAfter_;
    }

    std::sort(removed.begin(), removed.end());
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        const int idx = *it;
        if (!validIndex(idx))
            continue;
        vertices_.erase(vertices_.begin() + idx);
        for (LensGridRow& row : rows_) {
            for (int k = 0; k < row.getNumCols(); ++k) {
                KV_ASSERT(row.getIndex(k) != idx);
                if (row.indices_[size_t(k)] > idx)
                    --row.indices_[size_t(k)];
            }
        }
    }
}

void LensGrid::computeVertexWeights()
{
    const int rows = getNumRows();
    const int cols = getNumCols();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int idx = indexAt(r, c);
            if (!validIndex(idx))
                continue;
            LensGridVertex& v = vertices_[size_t(idx)];
            v.weight = 0.0;
            if (!v.active)
                continue;
            double sum = 0.0;
            int count = 0;
            const int neighbours[4][2] = {{r, c - 1}, {r, c + 1}, {r - 1, c}, {r + 1, c}};
            for (const auto& n : neighbours) {
                const int j = indexAt(n[0], n[1]);
                if (validIndex(j) && vertices_[size_t(j)].active) {
                    sum += distance(v.pos, vertices_[size_t(j)].pos);
                    ++count;
                }
            }
            if (count > 0)
                v.weight = sum / count;
        }
    }

    double largest = 0.0;
    for (const LensGridVertex& v : vertices_) {
        if (v.active)
            largest = std::max(largest, v.weight);
    }
    if (largest > 0.0) {
        for (LensGridVertex& v : vertices_)
            v.weight = v.active ? v.weight / largest : 0.0;
    }
}

void LensGrid::write(IOWriteBuffer& buffer) const
{
    buffer.putInt(kRecordVersion);
    buffer.putInt(int32_t(vertices_.size()));
    for (const LensGridVertex& v : vertices_) {
        buffer.putPoint2(v.gridPos);
        buffer.putPoint2(v.pos);
        buffer.putBool(v.active);
        buffer.putBool(v.placed);
        buffer.putBool(v.found);
        buffer.putDouble(v.weight);
    }
    buffer.putInt(int32_t(rows_.size()));
    for (const LensGridRow& row : rows_) {
        buffer.putInt(int32_t(row.indices_.size()));
        for (int idx : row.indices_)
            buffer.putInt(idx);
    }
    for (int value : {designCols_, designRows_, colBefore_, colAfter_, rowBefore_, rowAfter_})
        buffer.putInt(value);
}

bool LensGrid::read(IOReadBuffer& buffer)
{
    const int32_t version = buffer.getInt();
    if (buffer.failed())
        return false;
    if (version < 1 || version > kRecordVersion) {
        // Newer grids are not guessed at: their fields may mean other things.
        std::fprintf(stderr, "LensGrid: refusing a record of version %d (this program reads 1 to %d)\n", version,
                     kRecordVersion);
        buffer.markFailed();
        return false;
    }

    // Two points of two floats, three flags and a double.
    constexpr uint64_t vertexBytes = 4 * 4 + 3 + 8;
    const int32_t numVertices = buffer.getCount(vertexBytes);
    if (numVertices < 0)
        return false;
    std::vector<LensGridVertex> vertices(static_cast<size_t>(numVertices));
    for (LensGridVertex& v : vertices) {
        buffer.getPoint2(v.gridPos);
        buffer.getPoint2(v.pos);
        v.active = buffer.getBool();
        v.placed = buffer.getBool();
        v.found = buffer.getBool();
        v.weight = buffer.getDouble();
    }

    const int32_t numRows = buffer.getCount(4);
    if (numRows < 0)
        return false;
    std::vector<LensGridRow> rows(static_cast<size_t>(numRows));
    std::vector<char> used(static_cast<size_t>(numVertices), 0);
    for (LensGridRow& row : rows) {
        const int32_t n = buffer.getCount(4);
        if (n < 0)
            return false;
        if (n != rows[0].getNumCols() && &row != &rows[0]) {
            buffer.markFailed();
            return false;
        }
        row.indices_.resize(size_t(n));
        for (int& idx : row.indices_) {
            idx = buffer.getInt();
            // Every vertex stands in at most one place of the lattice:
            // removing a column erases each of its vertices once.
            if (idx < 0 || idx >= numVertices || used[size_t(idx)]) {
                buffer.markFailed();
                return false;
            }
            used[size_t(idx)] = 1;
        }
    }

    const int cols = rows.empty() ? 0 : rows[0].getNumCols();
    int bounds[6] = {cols, numRows, -1, cols, -1, numRows};
    if (version >= 2) {
        bounds[0] = buffer.getInt();
        bounds[1] = buffer.getInt();
    }
    bounds[3] = bounds[0];
    bounds[5] = bounds[1];
    if (version >= 3) {
        for (int i = 2; i < 6; ++i)
            bounds[i] = buffer.getInt();
    }
    if (buffer.failed())
        return false;
    // Stored bounds frame the present columns and rows (older records take
    // theirs from the design as it stands); values far outside any chart
    // would overflow when the grid is extended.
    constexpr int kBoundLimit = 1 << 20;
    bool framed = version < 3 ||
                  (int64_t(bounds[3]) - bounds[2] - 1 == cols && int64_t(bounds[5]) - bounds[4] - 1 == numRows);
    for (int b : bounds)
        framed = framed && b > -kBoundLimit && b < kBoundLimit;
    if (!framed) {
        buffer.markFailed();
        return false;
    }

    designCols_ = bounds[0];
    designRows_ = bounds[1];
    colBefore_ = bounds[2];
    colAfter_ = bounds[3];
    rowBefore_ = bounds[4];
    rowAfter_ = bounds[5];
    rows_ = std::move(rows);
    vertices_ = std::move(vertices);
    return true;
}
