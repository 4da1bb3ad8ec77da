// Clips made of other clips in project files: versioned clips and proxy
// clips with their nested "clip" children. Whatever the element holds, the
// clip built from it must answer its versions, sources, frame map and size
// choices without indexing past its lists, and what it writes must settle
// into an element that reads back to itself.

#include "FuzzSupport.h"

#include "clips/ClipDescription.h"
#include "clips/ClipFactory.h"
#include "clips/ClipFrameMap.h"
#include "clips/ProxyRasterClip.h"
#include "clips/RasterClip.h"
#include "clips/VersionedRasterClip.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

bool sameElement(const XMLElement& a, const XMLElement& b)
{
    if (a.getName() != b.getName() || a.getValue() != b.getValue() || a.getNumChildren() != b.getNumChildren() ||
        a.getAttributes() != b.getAttributes())
        return false;
    for (int i = 0; i < a.getNumChildren(); ++i) {
        if (!sameElement(*a.getChild(i), *b.getChild(i)))
            return false;
    }
    return true;
}

void exercise(RasterClip& clip)
{
    int first = 0;
    int last = -1;
    clip.getFrameRange(first, last);
    // A window of the range: walking a whole range of the int type is the
    // frame map's caller's choice, not the reader's.
    const int windowEnd = last < first ? last : int(std::min<int64_t>(int64_t(first) + 64, last));
    for (int frame : {first, last, windowEnd, INT_MIN, INT_MAX}) {
        (void)clip.frameValid(frame);
        (void)clip.findClipVersion(frame);
        (void)clip.getFrameSource(frame);
        int sourceFrame = 0;
        (void)clip.getCurrentClipSource(frame, &sourceFrame);
        (void)clip.accessTime(frame);
        (void)clip.createTime(frame);
        (void)clip.modifyTime(frame);
    }
    ClipFrameMap map;
    if (last >= first)
        clip.fillFrameMap(map, first, windowEnd);

    std::vector<ClipDescription> descriptions;
    const int count = clip.getClipDescriptions(descriptions);
    if (count != int(descriptions.size()))
        kvfuzz::fail("the count of descriptions is not the list's");
    for (const ClipDescription& d : descriptions) {
        if (clip.pushClipSource(d))
            (void)clip.popClipSource();
    }
    (void)clip.getCurrentClipDescription();
    for (int index : {-2, -1, 0, 1, clip.numClipVersions()}) {
        (void)clip.getClipVersion(index);
        if (clip.pushClipVersion(index))
            (void)clip.popClipVersion();
    }
    (void)clip.popClipVersion();
    (void)clip.popClipSource();
    (void)clip.currentMetaDataLayerId();
    (void)clip.countMetaData();
    (void)clip.getEffectTree();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    const std::unique_ptr<XMLElement> root = kvfuzz::xmlRoot(kvfuzz::text(data, size));
    if (!root)
        return 0;
    const std::unique_ptr<RasterClip> clip(ClipFactory::createFromXML(root.get()));
    if (!clip || !(VersionedRasterClip::isType(clip.get()) || ProxyRasterClip::isType(clip.get())))
        return 0;
    exercise(*clip);
    const std::unique_ptr<RasterClip> copy(clip->clone());
    exercise(*copy);

    // A child whose kind writes a word the factory does not build drops out
    // on the first read; from then on the element must hold still.
    const std::unique_ptr<XMLElement> written(clip->getXML());
    const std::unique_ptr<RasterClip> back(ClipFactory::createFromXML(written.get()));
    if (!back)
        kvfuzz::fail("a written clip element builds no clip");
    const std::unique_ptr<XMLElement> settled(back->getXML());
    const std::unique_ptr<RasterClip> again(ClipFactory::createFromXML(settled.get()));
    if (!again)
        kvfuzz::fail("a written clip element builds no clip");
    const std::unique_ptr<XMLElement> rewritten(again->getXML());
    if (!sameElement(*settled, *rewritten))
        kvfuzz::fail("the written clip element does not read back to itself");
    return 0;
}
