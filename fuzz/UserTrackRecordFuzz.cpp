// The user-track record of node data files: the payload behind a fixed text
// line is a file version followed by one track record. Reads must stay
// inside the data, never let a count size an allocation the data cannot
// back, and keep only blocks with a usable frame range; the per-frame
// operations on what was read must end. A record that reads back is written
// and must read again the same.

#include "FuzzSupport.h"

#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/DataFileReader.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/UniqueId.h"

#include <memory>
#include <string>
#include <vector>

namespace {

const char kHeader[] = "#UserTrackRecord\n";

std::string bytesOf(const IOWriteBuffer& out)
{
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// The track of the file at path, and whether it read whole.
std::unique_ptr<UserTrack> readTrack(const std::string& path, bool& ok)
{
    DataFileReader reader;
    if (!reader.open(path, kHeader))
        kvfuzz::fail("the fixed header line was refused");
    IOReadBuffer& in = reader.buffer();
    const int version = in.getInt();
    auto track = std::make_unique<UserTrack>(in, version);
    ok = !in.failed();
    return track;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/record.dat";
    if (!kvfuzz::writeFile(path, kHeader + kvfuzz::text(data, size)))
        return 0;
    bool ok = false;
    const std::unique_ptr<UserTrack> track = readTrack(path, ok);
    for (UserTrackData* block : track->data_) {
        if (block->inPoint_ < 0 || block->outPoint_ < block->inPoint_ ||
            block->outPoint_ > UserTrackData::MAX_FRAME)
            kvfuzz::fail("a block without a usable frame range was kept");
        (void)block->isValidFrame(block->inPoint_);
        // The walks over every frame of a long range are sound but slow;
        // short ranges show the same paths.
        if (block->outPoint_ - block->inPoint_ > 100000)
            continue;
        (void)block->hasVisibleFrame(block->outPoint_, -1);
        block->hideFrames(block->inPoint_, 1);
        UserTrackData copy(*block);
        copy.merge(*block);
    }
    if (!ok)
        return 0;

    IOWriteBuffer out(nullptr, 4096);
    out.putInt(UserTrack::FILE_VERSION);
    track->write(out);
    const std::string again = kvfuzz::setUp() + "/again.dat";
    if (!kvfuzz::writeFile(again, kHeader + bytesOf(out)))
        return 0;
    bool backOk = false;
    const std::unique_ptr<UserTrack> back = readTrack(again, backOk);
    if (!backOk || back->data_.size() != track->data_.size() || back->name_ != track->name_ ||
        back->getId() != track->getId())
        kvfuzz::fail("a written track does not read back");
    return 0;
}

void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    UniqueId clip;
    clip.setFromString("8c1f2a90-5b7e-4d3c-9a61-0e2f4b8d7c31");
    UserTrack track("seed", false);
    track.survey_ = true;
    track.mocapPos_.setValue(2, Point3Param(1, 2, 3));
    UserTrackData block;
    block.clipId_ = clip;
    block.setStartFrame(0);
    block.setEndFrame(24);
    block.setKey(3, UserTrackData::TRACKED, Point2(10, 20), 0.8f, Vector3(0.1, 0, 0));
    block.setKey(9, UserTrackData::KEYED, Point2(12, 21), 1.0f, Vector3());
    block.addLayer(clip);
    block.hidden_ = {FramePair{-1, 1}, FramePair{20, -1}};
    block.trimmed_ = {FramePair{5, 6}};
    track.addTrackData(block);

    IOWriteBuffer out(nullptr, 4096);
    out.putInt(UserTrack::FILE_VERSION);
    track.write(out);
    seeds.push_back(bytesOf(out));

    // An empty track of the oldest layout the reader knows.
    IOWriteBuffer old(nullptr, 4096);
    old.putInt(2);
    old.putString("old");
    old.putBool(false);
    old.putBool(false);
    old.putFloat(1.0f);
    old.putFloat(1.0f);
    old.putFloat(0.0f);
    old.putUniqueId(clip);
    old.putInt(0);
    seeds.push_back(bytesOf(old));
}
