#include "geometry/LensGrid.h"

#include "testsupport/AssertionCapture.h"
#include "testsupport/ReferencePython.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

std::string codecPath()
{
    const char* data = std::getenv("KV_TEST_DATA_DIR");
    return std::string(data ? data : ".") + "/lens_grid_codec.py";
}

std::string recordBytes(const LensGrid& grid)
{
    IOWriteBuffer out(nullptr, 4096);
    grid.write(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// Reads a record from bytes through a scratch file, as the data files do.
bool readRecord(LensGrid& grid, const std::string& bytes)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("grid.bin").toStdString();
    std::ofstream(path, std::ios::binary) << bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bool ok;
    {
        IOReadBuffer buffer(file, int64_t(bytes.size()), 0);
        ok = grid.read(buffer);
    }
    std::fclose(file);
    return ok;
}

// Every vertex index once, 0 to V-1, each row the same length.
void expectLattice(const LensGrid& grid)
{
    std::set<int> seen;
    for (const LensGridRow& row : grid.rows()) {
        EXPECT_EQ(row.getNumCols(), grid.getNumCols());
        for (int idx : row.indices())
            EXPECT_TRUE(seen.insert(idx).second) << "index " << idx << " twice";
    }
    EXPECT_EQ(int(seen.size()), grid.getNumVertices());
    if (!seen.empty()) {
        EXPECT_EQ(*seen.begin(), 0);
        EXPECT_EQ(*seen.rbegin(), grid.getNumVertices() - 1);
    }
    EXPECT_EQ(grid.getColAfter() - grid.getColBefore() - 1, grid.getNumCols());
    EXPECT_EQ(grid.getRowAfter() - grid.getRowBefore() - 1, grid.getNumRows());
}

std::vector<std::pair<int, int>> activeCells(const LensGrid& grid)
{
    std::vector<std::pair<int, int>> out;
    for (int r = 0; r < grid.getNumRows(); ++r)
        for (int c = 0; c < grid.getNumCols(); ++c)
            if (grid.getVertex(r, c).active)
                out.emplace_back(r, c);
    return out;
}

TEST(LensGridTest, ConstructionStartsWithTheFourMiddleVerticesActive)
{
    struct Case
    {
        int cols, rows;
        int wantCols, wantRows;
        std::vector<std::pair<int, int>> active;
    };
    const Case cases[] = {
        {8, 8, 8, 8, {{3, 3}, {3, 4}, {4, 3}, {4, 4}}},
        {2, 10, 3, 10, {{4, 0}, {4, 1}, {5, 0}, {5, 1}}},
        {5, 3, 5, 3, {{0, 1}, {0, 2}, {1, 1}, {1, 2}}},
        {-4, 0, 3, 3, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
        const LensGrid grid(c.cols, c.rows);
        EXPECT_EQ(grid.getNumCols(), c.wantCols);
        EXPECT_EQ(grid.getNumRows(), c.wantRows);
        EXPECT_EQ(grid.getDesignCols(), c.wantCols);
        EXPECT_EQ(grid.getDesignRows(), c.wantRows);
        EXPECT_EQ(grid.getColBefore(), -1);
        EXPECT_EQ(grid.getRowBefore(), -1);
        EXPECT_EQ(activeCells(grid), c.active);
        EXPECT_EQ(grid.getNumActiveVertices(), 4);
        expectLattice(grid);
        for (int r = 0; r < grid.getNumRows(); ++r) {
            for (int col = 0; col < grid.getNumCols(); ++col) {
                EXPECT_EQ(grid.getVertexIndex(r, col), r * c.wantCols + col);
                const LensGridVertex& v = grid.getVertex(r, col);
                EXPECT_DOUBLE_EQ(v.gridPos.x, double(col) / (c.wantCols - 1));
                EXPECT_DOUBLE_EQ(v.gridPos.y, double(r) / (c.wantRows - 1));
                EXPECT_EQ(v.pos, v.gridPos);
                EXPECT_FALSE(v.placed || v.found);
                EXPECT_EQ(v.weight, 1.0);
            }
        }
    }
}

TEST(LensGridTest, ExtendAddsInactiveEdgeVerticesAtTheEnd)
{
    LensGrid grid(8, 8);
    grid.extend(-1, 0);
    EXPECT_EQ(grid.getNumCols(), 9);
    EXPECT_EQ(grid.getColBefore(), -2);
    EXPECT_EQ(grid.getNumVertices(), 72);
    for (int r = 0; r < 8; ++r) {
        const int idx = grid.getVertexIndex(r, 0);
        EXPECT_EQ(idx, 64 + r);
        EXPECT_DOUBLE_EQ(grid.getVertex(idx).gridPos.x, -1.0 / 7.0);
        EXPECT_DOUBLE_EQ(grid.getVertex(idx).gridPos.y, r / 7.0);
        EXPECT_FALSE(grid.getVertex(idx).active);
    }
    expectLattice(grid);

    grid.extend(0, -1);
    EXPECT_EQ(grid.getNumRows(), 9);
    EXPECT_EQ(grid.getRowBefore(), -2);
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(grid.getVertexIndex(0, c), 72 + c);
        EXPECT_DOUBLE_EQ(grid.getVertex(0, c).gridPos.y, -1.0 / 7.0);
        EXPECT_DOUBLE_EQ(grid.getVertex(0, c).gridPos.x, (c - 1) / 7.0);
    }
    grid.extend(1, 0);
    grid.extend(0, 1);
    EXPECT_EQ(grid.getColAfter(), 9);
    EXPECT_EQ(grid.getRowAfter(), 9);
    EXPECT_DOUBLE_EQ(grid.getVertex(9, 9).gridPos.x, 8.0 / 7.0);
    EXPECT_DOUBLE_EQ(grid.getVertex(9, 9).gridPos.y, 8.0 / 7.0);
    EXPECT_EQ(grid.getNumActiveVertices(), 4);
    expectLattice(grid);
}

TEST(LensGridTest, RemoveKeepsThreeAndRenumbersWithoutGaps)
{
    LensGrid small(3, 3);
    const std::string before = recordBytes(small);
    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        small.remove(dx, dy);
    EXPECT_EQ(recordBytes(small), before);

    LensGrid grid(4, 5);
    grid.remove(1, 0);
    EXPECT_EQ(grid.getNumCols(), 3);
    EXPECT_EQ(grid.getColAfter(), 3);
    EXPECT_EQ(grid.getNumVertices(), 15);
    expectLattice(grid);
    // The vertices left are those of nominal columns 0 to 2, in their places.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_DOUBLE_EQ(grid.getVertex(r, c).gridPos.x, c / 3.0);

    grid.remove(0, -1);
    EXPECT_EQ(grid.getNumRows(), 4);
    EXPECT_EQ(grid.getRowBefore(), 0);
    EXPECT_DOUBLE_EQ(grid.getVertex(0, 0).gridPos.y, 0.25);
    expectLattice(grid);

    grid.extend(-1, 0);
    grid.remove(-1, 0);
    EXPECT_EQ(grid.getColBefore(), -1);
    EXPECT_DOUBLE_EQ(grid.getVertex(0, 0).gridPos.x, 0.0);
    expectLattice(grid);
}

TEST(LensGridTest, WrongEdgeArgumentsAreReportedAndReadAsTheSpecifiedBranch)
{
    struct Case
    {
        int dx, dy;
        int wantCols, wantRows, wantColBefore, wantRowBefore;
    };
    const Case cases[] = {
        {1, 1, 8, 9, -1, -1},   // both: the row branch
        {2, 0, 9, 8, -1, -1},   // not -1: +1
        {0, -3, 8, 9, -1, -1},  // dy not -1: +1
        {-1, -1, 8, 9, -1, -2}, // both: the row branch, at the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
        LensGrid grid(8, 8);
        AssertionCapture capture;
        grid.extend(c.dx, c.dy);
        EXPECT_GE(capture.reports(), 1);
        EXPECT_EQ(grid.getNumCols(), c.wantCols);
        EXPECT_EQ(grid.getNumRows(), c.wantRows);
        EXPECT_EQ(grid.getColBefore(), c.wantColBefore);
        EXPECT_EQ(grid.getRowBefore(), c.wantRowBefore);
        expectLattice(grid);
    }
}

TEST(LensGridTest, PixelMappingUsesTheLastPixelAsOne)
{
    LensGrid grid(3, 3);
    const Extents window(10, 110, -20, 180);
    grid.moveVertex(0, window, Point2(60, 30));
    const LensGridVertex& v = grid.getVertex(0);
    EXPECT_TRUE(v.active && v.placed);
    EXPECT_FALSE(v.found);
    EXPECT_DOUBLE_EQ(v.pos.x, 0.5);
    EXPECT_DOUBLE_EQ(v.pos.y, 0.25);
    const Point2 back = grid.getVertexPos(0, window);
    EXPECT_DOUBLE_EQ(back.x, 60.0);
    EXPECT_DOUBLE_EQ(back.y, 30.0);
    const Point2 last = grid.getVertexPos(8, window); // grid position (1, 1)
    EXPECT_DOUBLE_EQ(last.x, 110.0);
    EXPECT_DOUBLE_EQ(last.y, 180.0);
}

TEST(LensGridTest, NearestVertexIsStrictlyInsideTheBoundAndTheLowerIndexWinsTies)
{
    LensGrid grid(3, 3); // vertices at 0, 50, 100 on a 0..100 window
    const Extents window(0, 100, 0, 100);
    EXPECT_EQ(grid.findNearestVertex(window, Point2(25, 0), 626.0, false), 0);   // ties 0 and 1
    EXPECT_EQ(grid.findNearestVertex(window, Point2(25, 0), 625.0, false), -1);  // at the bound
    EXPECT_EQ(grid.findNearestVertex(window, Point2(98, 99), 10.0, false), 8);
    EXPECT_EQ(grid.findNearestVertex(window, Point2(98, 99), 10.0, true), -1);   // 8 is inactive
    EXPECT_EQ(grid.findNearestVertex(window, Point2(48, 52), 1e9, true), 4);
    EXPECT_EQ(LensGrid().findNearestVertex(window, Point2(0, 0), 1e9, false), -1);
}

TEST(LensGridTest, ActiveQueriesAndQuads)
{
    LensGrid grid(4, 3);
    // Active: rows 0 and 1, columns 1 and 2.
    std::vector<int> out{99};
    grid.getActiveVerticesRow(1, out);
    EXPECT_EQ(out, (std::vector<int>{99, 5, 6}));
    out.clear();
    grid.getActiveVerticesCol(2, out);
    EXPECT_EQ(out, (std::vector<int>{2, 6}));
    EXPECT_EQ(grid.getNumActiveVerticesRow(2), 0);
    EXPECT_EQ(grid.getNumActiveVerticesCol(1), 2);

    const LensGridQuad q = grid.buildQuad(2, 1);
    EXPECT_EQ(q.row, 1);
    EXPECT_EQ(q.col, 2);
    EXPECT_EQ(std::vector<int>(q.index, q.index + 4), (std::vector<int>{6, 7, 11, 10}));

    AssertionCapture capture;
    const LensGridQuad none = grid.buildQuad(3, 0);
    EXPECT_GE(capture.reports(), 1);
    EXPECT_EQ(std::vector<int>(none.index, none.index + 4), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_FALSE(grid.getVertex(12).active && grid.getVertex(12).placed);
}

TEST(LensGridTest, WeightsAreMeanNeighbourSpacingOverTheLargest)
{
    // Edge columns and rows removed until one active vertex is left, or none.
    LensGrid single(5, 5);
    for (int i = 0; i < 2; ++i) {
        single.remove(-1, 0);
        single.remove(0, -1);
    }
    LensGrid none(7, 7);
    for (int i = 0; i < 4; ++i)
        none.remove(-1, 0);
    ASSERT_EQ(single.getNumActiveVertices(), 1);
    ASSERT_EQ(none.getNumActiveVertices(), 0);
    for (LensGrid* g : {&single, &none}) {
        g->computeVertexWeights();
        for (int i = 0; i < g->getNumVertices(); ++i)
            EXPECT_EQ(g->getVertex(i).weight, 0.0) << i;
    }

    // A 3x3 grid, all active, columns 10 apart and rows 20 apart (pixels of a
    // 0..100 window).
    LensGrid grid(3, 3);
    const Extents window(0, 100, 0, 100);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            grid.moveVertex(grid.getVertexIndex(r, c), window, Point2(10.0 * c, 20.0 * r));
    grid.computeVertexWeights();
    // Corner: (0.1 + 0.2) / 2; edge middle of a row: (0.1 + 0.1 + 0.2) / 3,
    // of a column: (0.1 + 0.2 + 0.2) / 3; centre: 0.6 / 4. Largest: corners.
    const double corner = 0.15, rowEdge = 0.4 / 3, colEdge = 0.5 / 3, centre = 0.15;
    const double want[3][3] = {{corner, rowEdge, corner}, {colEdge, centre, colEdge}, {corner, rowEdge, corner}};
    const double largest = colEdge;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(grid.getVertex(r, c).weight, want[r][c] / largest, 1e-12) << r << "," << c;

    LensGrid fresh(3, 3);
    fresh.extend(1, 0); // inactive new column
    fresh.computeVertexWeights();
    EXPECT_EQ(fresh.getVertex(0, 3).weight, 0.0);
    EXPECT_EQ(fresh.getVertex(2, 2).weight, 0.0);
}

LensGrid editedGrid()
{
    LensGrid grid(6, 5);
    grid.extend(-1, 0);
    grid.extend(0, 1);
    const Extents window(0, 1919, 0, 1079);
    grid.moveVertex(3, window, Point2(123.456, 789.012));
    grid.moveVertex(10, window, Point2(1000.1, 20.2));
    grid.computeVertexWeights();
    return grid;
}

TEST(LensGridTest, RecordMatchesAnIndependentDecoder)
{
    const QString python = ReferencePython::find();
    ASSERT_FALSE(python.isEmpty());
    const LensGrid grid = editedGrid();
    QTemporaryDir dir;
    const std::string path = dir.filePath("grid.bin").toStdString();
    std::ofstream(path, std::ios::binary) << recordBytes(grid);

    const auto run = ReferencePython::run(python, {QString::fromStdString(codecPath()), "decode", QString::fromStdString(path)});
    ASSERT_TRUE(run.succeeded()) << run.err;
    const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    EXPECT_EQ(doc["version"].toInt(), 3);
    EXPECT_EQ(doc["trailing"].toInt(), 0);
    const QJsonArray vertices = doc["vertices"].toArray();
    ASSERT_EQ(vertices.size(), grid.getNumVertices());
    for (int i = 0; i < grid.getNumVertices(); ++i) {
        const QJsonObject v = vertices[i].toObject();
        const LensGridVertex& want = grid.getVertex(i);
        EXPECT_EQ(v["grid"].toArray()[0].toDouble(), double(float(want.gridPos.x)));
        EXPECT_EQ(v["grid"].toArray()[1].toDouble(), double(float(want.gridPos.y)));
        EXPECT_EQ(v["pos"].toArray()[0].toDouble(), double(float(want.pos.x)));
        EXPECT_EQ(v["pos"].toArray()[1].toDouble(), double(float(want.pos.y)));
        EXPECT_EQ(v["active"].toInt(), want.active ? 1 : 0);
        EXPECT_EQ(v["placed"].toInt(), want.placed ? 1 : 0);
        EXPECT_EQ(v["found"].toInt(), want.found ? 1 : 0);
        EXPECT_EQ(v["weight"].toDouble(), want.weight);
    }
    const QJsonArray rows = doc["rows"].toArray();
    ASSERT_EQ(rows.size(), grid.getNumRows());
    for (int r = 0; r < grid.getNumRows(); ++r) {
        const QJsonArray row = rows[r].toArray();
        ASSERT_EQ(row.size(), grid.getNumCols());
        for (int c = 0; c < grid.getNumCols(); ++c)
            EXPECT_EQ(row[c].toInt(), grid.getVertexIndex(r, c));
    }
    const QJsonArray design = doc["design"].toArray();
    const QJsonArray bounds = doc["bounds"].toArray();
    EXPECT_EQ(design[0].toInt(), 6);
    EXPECT_EQ(design[1].toInt(), 5);
    EXPECT_EQ(bounds[0].toInt(), -2);
    EXPECT_EQ(bounds[1].toInt(), 6);
    EXPECT_EQ(bounds[2].toInt(), -1);
    EXPECT_EQ(bounds[3].toInt(), 6);

    LensGrid back;
    ASSERT_TRUE(readRecord(back, recordBytes(grid)));
    EXPECT_EQ(recordBytes(back), recordBytes(grid));
    for (int i = 0; i < grid.getNumVertices(); ++i) {
        EXPECT_EQ(back.getVertex(i).pos.x, double(float(grid.getVertex(i).pos.x)));
        EXPECT_EQ(back.getVertex(i).weight, grid.getVertex(i).weight);
        EXPECT_EQ(back.getVertex(i).placed, grid.getVertex(i).placed);
    }
}

// Older records: version 1 has no design sizes or bounds, version 2 no
// bounds; both are written by the independent encoder.
TEST(LensGridTest, OlderRecordsTakeTheirDesignAndBoundsFromTheLattice)
{
    const QString python = ReferencePython::find();
    ASSERT_FALSE(python.isEmpty());
    QTemporaryDir dir;
    const std::string json = dir.filePath("grid.json").toStdString();
    std::ofstream(json) << R"({"vertices": [)"
                           R"({"grid": [0, 0], "pos": [0.1, 0.2], "active": 1, "placed": 1, "found": 0, "weight": 0.5},)"
                           R"({"grid": [0.5, 0], "pos": [0.3, 0.2], "active": 1, "placed": 0, "found": 1, "weight": 1},)"
                           R"({"grid": [1, 0], "pos": [0.5, 0.2], "active": 0, "placed": 0, "found": 0, "weight": 0},)"
                           R"({"grid": [0, 1], "pos": [0.1, 0.4], "active": 2, "placed": 0, "found": 0, "weight": 0},)"
                           R"({"grid": [0.5, 1], "pos": [0.3, 0.4], "active": 0, "placed": 0, "found": 0, "weight": 0},)"
                           R"({"grid": [1, 1], "pos": [0.5, 0.4], "active": 0, "placed": 0, "found": 0, "weight": 0}],)"
                           R"( "rows": [[0, 1, 2], [3, 4, 5]], "design": [7, 9], "bounds": [0, 0, 0, 0]})";
    struct Case
    {
        int version;
        int design[2];
    };
    for (const Case& c : {Case{1, {3, 2}}, Case{2, {7, 9}}}) {
        SCOPED_TRACE(c.version);
        const std::string out = dir.filePath("old.bin").toStdString();
        const auto run = ReferencePython::run(
            python, {QString::fromStdString(codecPath()), "encode", QString::number(c.version),
                     QString::fromStdString(json), QString::fromStdString(out)});
        ASSERT_TRUE(run.succeeded()) << run.err;
        std::ifstream in(out, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LensGrid grid;
        ASSERT_TRUE(readRecord(grid, bytes));
        EXPECT_EQ(grid.getDesignCols(), c.design[0]);
        EXPECT_EQ(grid.getDesignRows(), c.design[1]);
        EXPECT_EQ(grid.getColBefore(), -1);
        EXPECT_EQ(grid.getColAfter(), c.design[0]);
        EXPECT_EQ(grid.getRowBefore(), -1);
        EXPECT_EQ(grid.getRowAfter(), c.design[1]);
        EXPECT_TRUE(grid.getVertex(0).placed);
        EXPECT_TRUE(grid.getVertex(1).found);
        EXPECT_FALSE(grid.getVertex(3).active); // only the byte 1 is true
        EXPECT_EQ(grid.getVertex(0).weight, 0.5);
        EXPECT_EQ(grid.getVertex(0).pos.x, double(0.1f));
    }
}

// A record is only taken whole: damaged counts, rows that do not form a
// lattice or indices outside the vertices leave the grid as it was.
TEST(LensGridTest, DamagedRecordsAreRefusedAndChangeNothing)
{
    const LensGrid source(3, 3);
    const std::string good = recordBytes(source);
    auto patchedInt = [&](size_t offset, int32_t value) {
        std::string bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    const size_t vertexBytes = 27;
    const size_t rowsAt = 8 + 9 * vertexBytes; // the row count
    const size_t firstRow = rowsAt + 4;        // first row's count, then its indices
    const size_t secondRow = firstRow + 16;
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"newer version", patchedInt(0, 4)},
        {"version 0", patchedInt(0, 0)},
        {"negative vertex count", patchedInt(4, -1)},
        {"vertex count beyond the bytes", patchedInt(4, 0x7fffffff)},
        {"row count beyond the bytes", patchedInt(rowsAt, 1 << 28)},
        {"row length beyond the bytes", patchedInt(firstRow, 1 << 29)},
        {"rows of unequal length", patchedInt(secondRow, 2)},
        {"index at the vertex count", patchedInt(firstRow + 4, 9)},
        {"negative index", patchedInt(firstRow + 8, -1)},
        {"index twice", patchedInt(firstRow + 8, 0)},
        {"bounds that do not frame the columns", patchedInt(good.size() - 16, -5)},
        {"bounds beyond any chart", patchedInt(good.size() - 4, 0x7fffffff)},
        {"cut in the bounds", good.substr(0, good.size() - 3)},
        {"cut in a vertex", good.substr(0, 8 + 20)},
        {"empty", std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LensGrid grid = editedGrid();
        const std::string before = recordBytes(grid);
        EXPECT_FALSE(readRecord(grid, c.bytes));
        EXPECT_EQ(recordBytes(grid), before);
    }
}

} // namespace
