// The node raster clip's and the slug clip's elements in project files: the
// input is parsed as a document and its root read into a node clip (whose
// source the project look-up may find) and into a slug. Whatever it holds,
// the node clip's range and attributes must be answerable, a slug must
// offer a source exactly when it has a template and draw any frame into a
// small raster, and what each writes must read back to the same element
// (for a node clip without a source, once its settings have been reset).

#include "FuzzSupport.h"

#include "clips/RasterClip.h"
#include "clips/SlugRasterClip.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "tree/NodeRasterClip.h"
#include "utils/XMLElement.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

// The one clip of the fuzzed project, found by the id the corpus uses.
RasterClip* projectClip(const UniqueId& id)
{
    static RasterClip footage(nullptr, "footage");
    static const bool named = (footage.setIdFromString("5f0b6c1e-2a3b-4c5d-8e9f-0a1b2c3d4e5f"),
                               footage.setFrameRange(1, 48), true);
    (void)named;
    return id == footage.getId() ? &footage : nullptr;
}

bool sameElement(const XMLElement& a, const XMLElement& b)
{
    if (a.getName() != b.getName() || a.getValue() != b.getValue() || a.getAttributes() != b.getAttributes() ||
        a.getNumChildren() != b.getNumChildren())
        return false;
    for (int i = 0; i < a.getNumChildren(); ++i) {
        if (!sameElement(*a.getChild(i), *b.getChild(i)))
            return false;
    }
    return true;
}

void checkNodeClip(const XMLElement& root)
{
    const RasterClip input(nullptr, "input");
    NodeRasterClip clip(&input, nullptr, nullptr, 0, "NodeRasterClip", false, -1, -1, false);
    clip.buildFromXML(root);
    int first = 0;
    int last = 0;
    clip.getFrameRange(first, last);
    for (int frame : {first, last, first / 2 + last / 2, -1, 0})
        (void)clip.frameValid(frame), (void)clip.getSourceAttributes(frame);
    (void)clip.name();
    const std::unique_ptr<Raster> raster(createRaster("frame", Pix::RGB8_, 0, 3, 0, 3, false));
    if (clip.readRaster(first, *raster, 0))
        kvfuzz::fail("a node clip without a node read a frame");

    // A clip without a source writes no id, and without an id the settings
    // read back reset: only a clip with a source keeps them all; every clip
    // is settled once it has been written and read.
    const std::unique_ptr<XMLElement> written(clip.getXML());
    NodeRasterClip back(&input, nullptr, nullptr, 0, "NodeRasterClip", false, -1, -1, false);
    back.buildFromXML(*written);
    const std::unique_ptr<XMLElement> again(back.getXML());
    if (clip.sourceClip() && !sameElement(*written, *again))
        kvfuzz::fail("the written node clip element does not read back to itself");
    NodeRasterClip settled(&input, nullptr, nullptr, 0, "NodeRasterClip", false, -1, -1, false);
    settled.buildFromXML(*again);
    const std::unique_ptr<XMLElement> third(settled.getXML());
    if (!sameElement(*again, *third))
        kvfuzz::fail("a node clip element written twice does not settle");
}

void checkSlug(const XMLElement& root)
{
    SlugRasterClip slug;
    slug.buildFromXML(root);
    if ((slug.numClipSources() > 0) != (slug.RasterClip::getRasterTemplate() != nullptr))
        kvfuzz::fail("a slug offers sources without a template, or none with one");
    const std::unique_ptr<Raster> raster(createRaster("frame", Pix::RGBAF_, -2, 5, 1, 3, false));
    int first = 0;
    int last = 0;
    slug.getFrameRange(first, last);
    if (!slug.readRaster(first, *raster, 0) || !raster->hasPixels())
        kvfuzz::fail("a slug did not draw its frame");

    const std::unique_ptr<XMLElement> written(slug.getXML());
    SlugRasterClip back;
    back.buildFromXML(*written);
    const std::unique_ptr<XMLElement> again(back.getXML());
    if (!sameElement(*written, *again))
        kvfuzz::fail("the written slug element does not read back to itself");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    NodeRasterClip::setProjectClipSource(&projectClip);
    const std::unique_ptr<XMLElement> root = kvfuzz::xmlRoot(kvfuzz::text(data, size));
    if (!root)
        return 0;
    checkNodeClip(*root);
    checkSlug(*root);
    return 0;
}
