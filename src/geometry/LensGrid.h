#pragma once

#include "geometry/LensGridQuad.h"
#include "geometry/LensGridRow.h"
#include "geometry/LensGridVertex.h"
#include "geometry/types/Extents.h"
#include "geometry/types/Point2.h"

#include <vector>

class IOReadBuffer;
class IOWriteBuffer;
class MultiThreaderParam;
class Raster;

// A printed checkerboard chart as seen in one calibration image: a lattice
// of the chart's inner corners in rows and columns, of which the active ones
// are located. Positions are normalised image coordinates; every operation
// in pixels takes the image window and maps x = x0 + u (x1 - x0).
//
// The present columns are the nominal columns colBefore + 1 .. colAfter - 1
// (the same for rows); edge columns and rows can be added beyond the nominal
// chart and removed again down to 3. Every row holds the same number of
// vertex indices and every vertex stands in one row and column.
//
// A value type, used on the GUI thread only.
class LensGrid
{
public:
    // An empty grid.
    LensGrid() = default;
    // The nominal chart of cols x rows inner corners (each at least 3); only
    // the four vertices round the middle start active.
    LensGrid(int cols, int rows);

    int getNumCols() const { return rows_.empty() ? 0 : rows_[0].getNumCols(); }
    int getNumRows() const { return int(rows_.size()); }
    int getNumVertices() const { return int(vertices_.size()); }

    // Place of nominal row and column on the chart.
    Point2 getGridPos(int row, int col) const;

    // Out-of-range indices are reported and give a default vertex.
    const LensGridVertex& getVertex(int i) const;
    const LensGridVertex& getVertex(int row, int col) const;
    // The vertex's index at a present row and column; -1 outside.
    int getVertexIndex(int row, int col) const;
    Point2 getVertexPos(int i, const Extents& extents) const;

    // Puts the vertex at a pixel position and marks it active and placed.
    void moveVertex(int i, const Extents& extents, const Point2& point);
    // The vertex whose pixel position is nearest point, its squared distance
    // below maxDist2 (the lower index on a tie); -1 when none.
    int findNearestVertex(const Extents& extents, const Point2& point, double maxDist2, bool activeOnly) const;

    int getNumActiveVertices() const;
    int getNumActiveVerticesRow(int r) const;
    int getNumActiveVerticesCol(int c) const;
    // Append (out is not cleared) the indices of the active vertices of a
    // present row, left to right, or column, top to bottom.
    void getActiveVerticesRow(int r, std::vector<int>& out) const;
    void getActiveVerticesCol(int c, std::vector<int>& out) const;

    // The cell between present columns col, col + 1 and rows row, row + 1;
    // an empty quad when it does not exist.
    LensGridQuad buildQuad(int col, int row) const;

    // Adds (extend) or removes (remove) the edge column dx = -1 (left) or +1
    // (right), or the edge row dy = -1 (top) or +1 (bottom). New vertices are
    // inactive; remove leaves at least 3 columns and rows and renumbers the
    // remaining vertices without gaps.
    void extend(int dx, int dy);
    void remove(int dx, int dy);

    // Each active vertex's weight becomes its mean distance to its active
    // neighbours in the lattice, divided by the largest such mean; inactive
    // vertices get 0.
    void computeVertexWeights();

    // Binary record, version 3. read() takes versions 1 to 3; a damaged or
    // newer record, or one whose rows do not form a lattice of the vertices,
    // gives false and leaves the grid as it was.
    void write(IOWriteBuffer& buffer) const;
    bool read(IOReadBuffer& buffer);

    // --- Checkerboard corner search (A8 images) ---

    // The strongest checkerboard corner in a window round guess (pixels)
    // whose half sides halfW, halfH follow the expected cell size (negative:
    // 5 % of the image). True, with out set to a whole pixel, when one was
    // found; out is left alone otherwise. The grid is not used.
    static bool nearestCheckerCorner(const Raster& raster, Point2& out, const Point2& guess, int halfW, int halfH);
    // Scores every pixel of image row y for the multi-threader.
    static void cornerSearchMT(int y, MultiThreaderParam* params);
    // Spreads the grid across the chart from the cells whose four corners
    // are located, one ring of cells per pass, until nothing more is found.
    void updateVertices(const Raster& raster);

    int getDesignCols() const { return designCols_; }
    int getDesignRows() const { return designRows_; }
    int getColBefore() const { return colBefore_; }
    int getColAfter() const { return colAfter_; }
    int getRowBefore() const { return rowBefore_; }
    int getRowAfter() const { return rowAfter_; }
    const std::vector<LensGridRow>& rows() const { return rows_; }

private:
    bool validIndex(int i) const { return i >= 0 && size_t(i) < vertices_.size(); }
    // The vertex index at (row, col), -1 outside the lattice.
    int indexAt(int row, int col) const;

    int designCols_ = 0;
    int designRows_ = 0;
    int colBefore_ = 0;
    int colAfter_ = 0;
    int rowBefore_ = 0;
    int rowAfter_ = 0;
    std::vector<LensGridRow> rows_;
    std::vector<LensGridVertex> vertices_;
};
