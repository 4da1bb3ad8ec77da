// The raster clip's element in project files: the input is parsed as a
// document and its root read into a raster clip. Whatever it holds, the
// clip's template must be an image window of sane size or absent, its
// current layer the clip itself or a layer of its tree, its tree free of
// global layers, and what it writes must read back to the same element.

#include "FuzzSupport.h"

#include "clips/EffectTree.h"
#include "clips/RasterClip.h"
#include "metadata/MetaData.h"
#include "raster/Raster.h"
#include "utils/XMLElement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// A stackable kind, so that effect stacks are filled from the input.
class FuzzLayer : public MetaData
{
public:
    MetaData* copy(bool) const override { return new FuzzLayer(*this); }
    std::string typeString() const override { return "FuzzLayer"; }
    std::string typeName() const override { return "Fuzz Layer"; }
    std::string typeCategory() const override { return "Other"; }
    bool typeGlobal() const override { return false; }
    bool isEmpty() const override { return note().empty(); }
};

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    static const bool registered =
        (MetaData::registerKind("FuzzLayer", [] { return static_cast<MetaData*>(new FuzzLayer); }), true);
    (void)registered;
    const std::unique_ptr<XMLElement> root = kvfuzz::xmlRoot(kvfuzz::text(data, size));
    if (!root)
        return 0;

    std::unique_ptr<RasterClip>(RasterClip::createFromXML(root.get()));
    RasterClip clip(nullptr, "fuzz");
    clip.buildFromXML(*root);

    if (const Raster* raster = clip.getRasterTemplate()) {
        const Extents& e = raster->extents();
        const int64_t width = int64_t(e.x1) - e.x0 + 1;
        const int64_t height = int64_t(e.y1) - e.y0 + 1;
        if (width < 1 || height < 1 || width * height > (int64_t(1) << 28))
            kvfuzz::fail("a clip took a template that is no sane image window");
        if (!(raster->pixelAspect() > 0.0f))
            kvfuzz::fail("a clip took a pixel aspect that is no positive number");
    }
    const EffectTree* tree = clip.getEffectTree();
    const UniqueId current = clip.currentMetaDataLayerId();
    if (current != clip.getId() && !(tree && tree->containsMetaData(current)))
        kvfuzz::fail("the current layer is neither the clip nor a layer of its tree");
    if (tree) {
        for (int s = 0; s < tree->countStacks(); ++s) {
            std::vector<UniqueId> ids;
            tree->stackMetaDataIds(tree->stackId(s), ids);
            for (const UniqueId& id : ids) {
                if (tree->findMetaData(id)->typeGlobal())
                    kvfuzz::fail("a clip's tree holds a global layer");
                (void)clip.getMetaDataName(id);
                (void)clip.previousMetaDataLayerId(id);
                (void)clip.metaDataWarpsRaster(clip.getId(), id, 0);
            }
        }
    }
    (void)clip.getDisplayName();
    (void)clip.getROI(0, UniqueId());
    (void)clip.getCurrentClipDescription();

    const std::unique_ptr<XMLElement> written(clip.getXML());
    RasterClip back(nullptr, "back");
    back.buildFromXML(*written);
    const std::unique_ptr<XMLElement> again(back.getXML());
    if (!sameElement(*written, *again))
        kvfuzz::fail("the written raster clip element does not read back to itself");
    return 0;
}
