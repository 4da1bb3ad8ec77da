// The binary UV-map record of the texture extraction on any payload. Reads
// must stay inside the data and never size an allocation the data cannot
// back; a map whose read fails is left as it was; a map that reads is
// written and must read again to the same contents.

#include "FuzzSupport.h"

#include "mesh/MeshObjectUVMap.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool sameTriangles(const MeshObjectUVMap& a, const MeshObjectUVMap& b)
{
    if (a.triangles_.size() != b.triangles_.size())
        return false;
    for (size_t i = 0; i < a.triangles_.size(); ++i) {
        const MeshObjectUVTri& s = a.triangles_[i];
        const MeshObjectUVTri& t = b.triangles_[i];
        if (s.triangle != t.triangle || s.group != t.group || s.extra != t.extra ||
            std::memcmp(s.uv, t.uv, sizeof(s.uv)) != 0)
            return false;
    }
    return true;
}

bool sameColours(const MeshObjectUVMap& a, const MeshObjectUVMap& b)
{
    return a.groupRGB_.size() == b.groupRGB_.size() &&
           (a.groupRGB_.empty() ||
            std::memcmp(a.groupRGB_.data(), b.groupRGB_.data(), a.groupRGB_.size() * sizeof(a.groupRGB_[0])) == 0);
}

bool readBytes(const std::string& path, const void* data, size_t size, MeshObjectUVMap& map)
{
    if (!kvfuzz::writeFile(path, static_cast<const uint8_t*>(data), size))
        return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bool ok = false;
    {
        IOReadBuffer in(file, int64_t(size), 0);
        ok = map.read(in);
    }
    std::fclose(file);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = kvfuzz::setUp();
    const std::string path = folder + "/uvmap.dat";
    MeshObjectUVMap map;
    map.projection_ = 2;
    map.triangles_.resize(1);
    if (!readBytes(path, data, size, map)) {
        if (map.projection_ != 2 || map.triangles_.size() != 1 || !map.groupRGB_.empty())
            kvfuzz::fail("a map that failed to read changed");
        return 0;
    }
    int tri = 0, corner = 0;
    (void)map.pickTriangle({0.5, 0.5}, tri, 0.1);
    map.findNearestVertex({0.5, 0.5}, tri, corner, 0.1);
    Point2 lo, hi;
    (void)map.getGroupBounds(-1, lo, hi, 0.01);

    IOWriteBuffer out(nullptr, 4096);
    map.write(out);
    MeshObjectUVMap again;
    if (!readBytes(path, out.data(), out.size(), again))
        kvfuzz::fail("a written map did not read again");
    if (again.projection_ != map.projection_ || again.meshId_ != map.meshId_ || !sameTriangles(again, map) ||
        !sameColours(again, map))
        kvfuzz::fail("a written map read back differently");
    return 0;
}

void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    MeshObjectUVMap map;
    map.projection_ = 3;
    map.meshId_.setFromString("8c1f2a90-5b7e-4d3c-9a61-0e2f4b8d7c31");
    map.triangles_.resize(3);
    map.triangles_[1].group = 2;
    map.triangles_[2].uv[1] = {0.25, 0.75};
    map.getGroupRGB(2);
    IOWriteBuffer out(nullptr, 4096);
    map.write(out);
    seeds.push_back(std::string(reinterpret_cast<const char*>(out.data()), out.size()));
}
