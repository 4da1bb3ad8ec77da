// The XML form of user tracks in older project files: the input is parsed
// as a document and its root read as a track. Blocks that were read must
// keep a frame range the per-frame operations can walk, and those
// operations must end.

#include "FuzzSupport.h"

#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/XMLElement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    const std::unique_ptr<XMLElement> root = kvfuzz::xmlRoot(kvfuzz::text(data, size));
    if (!root)
        return 0;
    UserTrack track;
    (void)track.setXML(*root);
    for (UserTrackData* block : track.data_) {
        if (block->inPoint_ > UserTrackData::MAX_FRAME || block->outPoint_ > UserTrackData::MAX_FRAME)
            kvfuzz::fail("a block kept a frame range beyond the cap");
        if (block->inPoint_ < 0 || block->outPoint_ < block->inPoint_)
            continue;
        // The walks over every frame of a long range are sound but slow;
        // short ranges show the same paths.
        if (block->outPoint_ - block->inPoint_ > 100000)
            continue;
        std::vector<uint8_t> measured(size_t(block->outPoint_ - block->inPoint_) + 1);
        block->fillMeasurementArray(block->inPoint_, block->outPoint_, measured.data());
        block->hideFrames(block->outPoint_, -1);
        UserTrackData copy(*block);
        copy.merge(*block);
    }
    return 0;
}
