// The binary records of mesh vertices and bones (pins, links, indexed
// points) on any payload. Each record is preceded by one byte that picks the
// record kind and the data-file version it is read with, so the fuzzer
// steers the reads. A record whose read fails must be left as it was.

#include "FuzzSupport.h"

#include "mesh/MeshObjectBoneIndexedPoint.h"
#include "mesh/MeshObjectVertex.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kMaxRecords = 2048;

bool samePin(const MeshObjectVertex::Pin& a, const MeshObjectVertex::Pin& b)
{
    return a.frame == b.frame && std::memcmp(&a.position, &b.position, sizeof(a.position)) == 0 &&
           a.viewId == b.viewId;
}

bool sameLink(const MeshObjectVertex::Link& a, const MeshObjectVertex::Link& b)
{
    return a.id == b.id && a.kind == b.kind && a.index[0] == b.index[0] && a.index[1] == b.index[1] &&
           a.index[2] == b.index[2];
}

void readAll(IOReadBuffer& in)
{
    MeshObjectVertex::Pin pin;
    MeshObjectVertex::Link link;
    MeshObjectBoneIndexedPoint point;
    for (int i = 0; i < kMaxRecords && in.remaining() > 0; ++i) {
        const unsigned op = static_cast<unsigned char>(in.getChar());
        const int version = int(op >> 2) % 20;
        switch (op & 3) {
        case 0: {
            const MeshObjectVertex::Pin before = pin;
            if (!pin.read(in, version) && !samePin(pin, before))
                kvfuzz::fail("a pin that failed to read changed");
            break;
        }
        case 1: {
            const MeshObjectVertex::Link before = link;
            if (!link.read(in, version) && !sameLink(link, before))
                kvfuzz::fail("a link that failed to read changed");
            if (link.kind != 0 && link.kind != 4)
                link.vertexRemoved(int(op));
            break;
        }
        default: {
            const MeshObjectBoneIndexedPoint before = point;
            if (!point.read(in) &&
                (point.index != before.index || std::memcmp(&point.point, &before.point, sizeof(point.point)) != 0))
                kvfuzz::fail("an indexed point that failed to read changed");
            break;
        }
        }
        if (in.position() > in.size() && !in.failed())
            kvfuzz::fail("the read position left the data without a failure");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = kvfuzz::setUp();
    const std::string path = folder + "/records.dat";
    if (!kvfuzz::writeFile(path, data, size))
        return 0;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    {
        IOReadBuffer in(file, int64_t(size), 0);
        readAll(in);
    }
    std::fclose(file);
    return 0;
}

void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    IOWriteBuffer out(nullptr, 4096);
    MeshObjectVertex::Pin pin;
    pin.frame = 12;
    pin.position = {3.5, -1.0};
    pin.viewId.setFromString("8c1f2a90-5b7e-4d3c-9a61-0e2f4b8d7c31");
    out.putChar(char(10 << 2 | 0));
    pin.write(out);
    out.putChar(char(9 << 2 | 0));
    out.putInt(4);
    out.putPoint2(1.0, 2.0);
    MeshObjectVertex::Link link;
    link.id = pin.viewId;
    link.kind = 2;
    link.index[0] = 1;
    link.index[1] = 7;
    link.index[2] = 3;
    out.putChar(char(14 << 2 | 1));
    link.write(out);
    out.putChar(char(13 << 2 | 1));
    MeshObjectBoneIndexedPoint point;
    point.index = 5;
    point.point = {1.0, 2.0, 3.0};
    out.putChar(char(2));
    point.write(out);
    seeds.push_back(std::string(reinterpret_cast<const char*>(out.data()), out.size()));
}
