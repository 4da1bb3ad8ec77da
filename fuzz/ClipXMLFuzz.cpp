// The common part of the clip element in project files: the input is parsed
// as a document and its root read into a clip. Whatever it holds, the clip
// must answer its frames, codes and XML without undefined conversions, and
// what it writes must read back to the same element.

#include "FuzzSupport.h"

#include "clips/Clip.h"
#include "utils/XMLElement.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace {

bool sameElement(const XMLElement& a, const XMLElement& b)
{
    if (a.getName() != b.getName() || a.getValue() != b.getValue() || a.getNumChildren() != b.getNumChildren())
        return false;
    for (int i = 0; i < a.getNumChildren(); ++i) {
        if (!sameElement(*a.getChild(i), *b.getChild(i)))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    const std::unique_ptr<XMLElement> root = kvfuzz::xmlRoot(kvfuzz::text(data, size));
    if (!root)
        return 0;
    Clip clip("fuzz");
    if (!clip.buildFromXML(*root))
        kvfuzz::fail("the base clip refused an element");
    const float rate = clip.frameRate();
    if (!std::isfinite(rate) || rate <= 0.0f)
        kvfuzz::fail("a clip took a frame rate that is no number of frames");

    int start = 0;
    int end = 0;
    clip.getFrameRange(start, end);
    (void)clip.numFrames();
    for (int frame : {start, end, start / 2 + end / 2}) {
        (void)clip.timecodeAt(frame, false).toString();
        (void)clip.edgecodeAt(frame, false).toString();
        (void)clip.frameValid(frame);
        (void)clip.frameAt(static_cast<float>(frame) + 0.5f);
    }

    const std::unique_ptr<XMLElement> written(clip.getXML());
    Clip back("back");
    back.buildFromXML(*written);
    const std::unique_ptr<XMLElement> again(back.getXML());
    if (!sameElement(*written, *again))
        kvfuzz::fail("the written clip element does not read back to itself");
    return 0;
}
