// The binary 3D histogram record of a mask's depth layer: the payload behind
// a fixed text line is read as a histogram. Reads must stay inside the data
// and never size an allocation the data cannot back; a refused record
// leaves the histogram as it was; one that reads has the bins its
// dimensions name, and written again reads back equal.

#include "FuzzSupport.h"

#include "geometry/Histogram3D.h"
#include "utils/DataFileReader.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <string>
#include <vector>

namespace {

const char kHeader[] = "#Histogram3D\n";

std::string bytesOf(const IOWriteBuffer& out)
{
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

bool readHistogram(const std::string& path, Histogram3D& h)
{
    DataFileReader reader;
    if (!reader.open(path, kHeader))
        kvfuzz::fail("the fixed header line was refused");
    return h.read(reader.buffer());
}

bool same(const Histogram3D& a, const Histogram3D& b)
{
    return a.nx == b.nx && a.ny == b.ny && a.nz == b.nz && a.bins == b.bins && a.total == b.total &&
           a.maxCount == b.maxCount;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/histogram.dat";
    if (!kvfuzz::writeFile(path, kHeader + kvfuzz::text(data, size)))
        return 0;
    Histogram3D h;
    h.nx = 2;
    h.ny = h.nz = 1;
    h.bins = {5, 6};
    h.total = 11;
    h.maxCount = 6;
    const Histogram3D before(h);
    if (!readHistogram(path, h)) {
        if (!same(h, before))
            kvfuzz::fail("a refused histogram record changed the histogram");
        return 0;
    }
    if (uint64_t(h.nx) * h.ny * h.nz != h.bins.size())
        kvfuzz::fail("the bins do not match the dimensions");

    IOWriteBuffer out(nullptr, 4096);
    h.write(out);
    const std::string again = kvfuzz::setUp() + "/again.dat";
    if (!kvfuzz::writeFile(again, kHeader + bytesOf(out)))
        return 0;
    Histogram3D back;
    if (!readHistogram(again, back) || !same(back, h))
        kvfuzz::fail("a written histogram reads back changed");
    return 0;
}

void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    Histogram3D h;
    IOWriteBuffer empty(nullptr, 4096);
    h.write(empty);
    seeds.push_back(bytesOf(empty));

    h.nx = 3;
    h.ny = 2;
    h.nz = 2;
    h.min = Vector3(-1, -2, -3);
    h.max = Vector3(4, 5, 6);
    h.bins.assign(12, 0);
    for (int i = 0; i < 12; ++i)
        h.bins[size_t(i)] = i * 7 % 5;
    IOWriteBuffer filled(nullptr, 4096);
    h.write(filled);
    seeds.push_back(bytesOf(filled));
}
