// Tracker text files. The input is read as a whole text and as a file, into
// an auto-track node of two inputs and as user tracks; the tracks are then
// exported and read again. Names stay within their cap, a file reads as the
// same text does, and every exported block reads back with its name, input
// and frames.

#include "FuzzSupport.h"

#include "clips/RasterClip.h"
#include "nodes/tracking/TrackerTextExport.h"
#include "nodes/tracking/TrackerTextFile.h"
#include "nodes/tracking/TrackerTextImport.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"

#include <memory>
#include <string>
#include <vector>

namespace {

struct Input
{
    Input()
    {
        std::unique_ptr<Raster> description(createRaster("format", Pix::RGBA8_, 0, 63, 0, 35, false));
        footage.setRasterTemplate(*description);
        footage.setFrameRange(0, 30);
        clip.setRasterTemplate(*description);
        clip.setFrameRange(0, 30);
        clip.setSourceClip(&footage);
    }
    RasterClip footage;
    RasterClip clip;
};

bool sameFrames(const TrackerTextBlock& a, const TrackerTextBlock& b)
{
    if (a.name != b.name || a.clipNumber != b.clipNumber || a.frames.size() != b.frames.size())
        return false;
    for (size_t i = 0; i < a.frames.size(); ++i)
        if (a.frames[i].frame != b.frames[i].frame)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = kvfuzz::setUp();
    static Input* const inputs = new Input[2];
    const std::vector<RasterClip*> clips{&inputs[0].clip, &inputs[1].clip};
    const auto accepts = [&clips](int32_t number) { return TrackerTextImport::acceptsInput(clips, number); };

    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<TrackerTextBlock> blocks = TrackerTextFile::parse(text, accepts);
    for (const TrackerTextBlock& block : blocks)
        if (block.name.size() > TrackerTextFile::MAX_NAME)
            kvfuzz::fail("a name longer than the cap was kept");

    const std::string path = folder + "/tracks.txt";
    if (kvfuzz::writeFile(path, data, size)) {
        std::vector<TrackerTextBlock> fromFile;
        std::string error;
        if (!TrackerTextFile::read(path, accepts, fromFile, error))
            kvfuzz::fail("a readable file was refused");
        if (fromFile.size() != blocks.size())
            kvfuzz::fail("the file and its text read differently");
    }

    for (const TrackerTextImport::Target target : {TrackerTextImport::AUTO_TRACK_, TrackerTextImport::USER_TRACK_}) {
        std::string warning;
        const auto tracks = TrackerTextImport::build(blocks, clips, target, &warning);
        std::vector<UserTrack*> raw;
        for (const auto& track : tracks)
            raw.push_back(track.get());
        const std::vector<TrackerTextBlock> exported = TrackerTextExport::blocks(raw, clips);
        const std::vector<TrackerTextBlock> again = TrackerTextFile::parse(TrackerTextFile::format(exported), accepts);
        if (again.size() != exported.size())
            kvfuzz::fail("an exported file lost blocks");
        for (size_t i = 0; i < again.size(); ++i)
            if (!again[i].complete || !sameFrames(again[i], exported[i]))
                kvfuzz::fail("an exported block did not read back");
    }
    return 0;
}
