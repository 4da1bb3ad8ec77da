// formatStandards.xml as the three lists read it: frame rates, pixel aspect
// ratios and format standards (which name entries of the other two). Each
// input is read by fresh lists, then looked up the ways the program does.

#include "FuzzSupport.h"

#include "geometry/types/Extents.h"
#include "utils/FormatStandard.h"
#include "utils/FrameRate.h"
#include "utils/PixelAspect.h"
#include "utils/Timecode.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/standards/formatStandards.xml";
    if (!kvfuzz::writeFile(path, data, size))
        return 0;
    const std::vector<std::string> paths = {path};

    FrameRate frameRates(paths);
    for (const FrameRate::Info& info : frameRates.readFrameRates()) {
        (void)frameRates.getFps(info.name);
        (void)frameRates.isSupported(Timecode(0, info.frameRate));
    }
    for (float fps : {23.976f, 25.0f, 29.97f, 0.0f, -1.0f})
        (void)frameRates.getName(fps);

    PixelAspect pixelAspects(paths);
    for (const PixelAspect::Info& info : pixelAspects.getPixelAspectRatios()) {
        (void)pixelAspects.getRatio(info.name);
        (void)pixelAspects.getName(info.ratio);
    }

    FormatStandard standards(paths, &frameRates, &pixelAspects);
    const auto& list = standards.readStandards();
    for (const FormatStandard::Standard& standard : list) {
        const IntRectangle& r = standard.resolution;
        (void)standards.findStandard(Extents(r.xmin, r.xmax, r.ymin, r.ymax), standard.frameRate, standard.pixelAspect);
    }
    (void)standards.findStandard(Extents(0, 719, 0, 575), 25.0f, 1.0f);
    if (list.isEmpty() && standards.getError().empty())
        kvfuzz::fail("an empty list of format standards without an error");
    return 0;
}
