// The binary record of lens-calibration grids. Reads must stay inside the
// data and never let a count size an allocation the data cannot back; a
// refused record leaves the grid as it was; a grid that reads is a lattice
// (equal rows, each vertex once) that every operation can walk, and writes a
// record that reads back the same.

#include "FuzzSupport.h"

#include "geometry/LensGrid.h"
#include "utils/DataFileReader.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <set>
#include <string>
#include <vector>

namespace {

const char kHeader[] = "#LensGridRecord\n";

std::string bytesOf(const LensGrid& grid)
{
    IOWriteBuffer out(nullptr, 4096);
    grid.write(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

bool readGrid(const std::string& path, LensGrid& grid)
{
    DataFileReader reader;
    if (!reader.open(path, kHeader))
        kvfuzz::fail("the fixed header line was refused");
    return grid.read(reader.buffer());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/record.dat";
    if (!kvfuzz::writeFile(path, kHeader + kvfuzz::text(data, size)))
        return 0;

    LensGrid grid(5, 4);
    const std::string before = bytesOf(grid);
    if (!readGrid(path, grid)) {
        if (bytesOf(grid) != before)
            kvfuzz::fail("a refused lens-grid record changed the grid");
        return 0;
    }

    std::set<int> seen;
    for (const LensGridRow& row : grid.rows()) {
        if (row.getNumCols() != grid.getNumCols())
            kvfuzz::fail("a lens grid was read with rows of unequal length");
        for (int idx : row.indices())
            if (idx < 0 || idx >= grid.getNumVertices() || !seen.insert(idx).second)
                kvfuzz::fail("a lens grid was read with a vertex index outside the vertices or twice");
    }

    // Every operation walks the lattice it was given.
    LensGrid edited = grid;
    edited.computeVertexWeights();
    for (int r = 0; r < edited.getNumRows(); ++r) {
        std::vector<int> out;
        edited.getActiveVerticesRow(r, out);
    }
    for (int c = 0; c < edited.getNumCols(); ++c) {
        std::vector<int> out;
        edited.getActiveVerticesCol(c, out);
    }
    if (edited.getNumRows() > 0 && edited.getNumRows() < 64 && edited.getNumCols() < 64) {
        edited.extend(1, 0);
        edited.extend(0, -1);
        edited.remove(-1, 0);
        edited.remove(0, 1);
    }

    const std::string again = kvfuzz::setUp() + "/again.dat";
    if (!kvfuzz::writeFile(again, kHeader + bytesOf(grid)))
        return 0;
    LensGrid back;
    if (!readGrid(again, back))
        kvfuzz::fail("a written lens-grid record does not read back");
    if (bytesOf(back) != bytesOf(grid))
        kvfuzz::fail("a written lens-grid record reads back as another grid");
    return 0;
}

void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    LensGrid plain(4, 3);
    seeds.push_back(bytesOf(plain));

    LensGrid edited(6, 5);
    edited.extend(-1, 0);
    edited.extend(0, 1);
    edited.moveVertex(3, Extents(0, 99, 0, 99), Point2(12.5, 40.25));
    edited.computeVertexWeights();
    seeds.push_back(bytesOf(edited));

    // Version 1: no design sizes or bounds.
    IOWriteBuffer old(nullptr, 4096);
    old.putInt(1);
    old.putInt(4);
    for (int i = 0; i < 4; ++i) {
        old.putPoint2(0.5 * (i % 2), 0.5 * (i / 2));
        old.putPoint2(0.25 * i, 0.1 * i);
        old.putBool(true);
        old.putBool(i == 0);
        old.putBool(false);
        old.putDouble(1.0);
    }
    old.putInt(2);
    for (int r = 0; r < 2; ++r) {
        old.putInt(2);
        old.putInt(2 * r);
        old.putInt(2 * r + 1);
    }
    seeds.push_back(std::string(reinterpret_cast<const char*>(old.data()), old.size()));
}
