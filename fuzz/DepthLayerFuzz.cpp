// A depth layer's part of its binary side file: a count and that many
// super-pixel frame records. The input is the payload behind a fixed text
// line. A read that fails must leave the layer's records as they were.

#include "FuzzSupport.h"

#include "masks/DepthLayer.h"
#include "utils/DataFileReader.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <string>
#include <vector>

namespace {
const char kHeader[] = "#DepthLayer\n";

// Generated seeds are the same on every run, identifiers included.
UniqueId fixedId(int n)
{
    UniqueId id;
    const std::string digits = "0123456789abcdef";
    std::string text = "8c1f2a90-5b7e-4d3c-9a61-0e2f4b8d7c3";
    text += digits[size_t(n) % 16];
    id.setFromString(text);
    return id;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/layer.dat";
    if (!kvfuzz::writeFile(path, kHeader + kvfuzz::text(data, size)))
        return 0;

    DataFileReader reader;
    if (!reader.open(path, kHeader))
        kvfuzz::fail("the fixed header line was refused");

    DepthLayer layer;
    layer.superPixelFrames_.resize(2);
    const UniqueId before = layer.superPixelFrames_[0].firstId_;
    if (!layer.read(reader.buffer())) {
        if (layer.superPixelFrames_.size() != 2 || layer.superPixelFrames_[0].firstId_ != before)
            kvfuzz::fail("a failed read changed the records");
        if (reader.finish())
            kvfuzz::fail("a failed read left the buffer in good standing");
    }

    // Single records, read one after another until the data runs out.
    DataFileReader again;
    if (again.open(path, kHeader)) {
        IOReadBuffer& in = again.buffer();
        for (int i = 0; i < 64 && in.remaining() > 0; ++i) {
            DepthLayer::SuperPixelFrame frame;
            int32_t version = 0;
            if (!frame.read(in, i % 2 ? &version : nullptr))
                break;
        }
    }
    return 0;
}

void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    for (int records : {0, 1, 3}) {
        DepthLayer layer;
        for (int i = 0; i < records; ++i)
        {
            layer.superPixelFrames_.emplace_back(i == 2 ? 7 : -1);
            layer.superPixelFrames_.back().firstId_ = fixedId(2 * i);
            layer.superPixelFrames_.back().secondId_ = fixedId(2 * i + 1);
        }
        IOWriteBuffer out(nullptr, 4096);
        layer.write(out);
        seeds.push_back(std::string(reinterpret_cast<const char*>(out.data()), out.size()));
    }
    // A record of a newer version.
    IOWriteBuffer out(nullptr, 4096);
    out.putInt(1);
    out.putInt(2);
    out.putInt(-1);
    out.putUniqueId(fixedId(8));
    out.putUniqueId(fixedId(9));
    seeds.push_back(std::string(reinterpret_cast<const char*>(out.data()), out.size()));
}
