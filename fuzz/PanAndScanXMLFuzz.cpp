// The pan-and-scan elements of edits and sequences and the user presets of
// the project: the input is parsed as a document and its root read as a
// record's wrapper and as a preset. A refused wrapper or preset must leave
// what it was read into unchanged; a record or preset that reads must write
// an element that reads again to the same settings; evaluating, matching
// and listing key times of what was read must end.

#include "FuzzSupport.h"

#include "clips/ClipFrameMapPanAndScan.h"
#include "clips/UserPanAndScan.h"
#include "utils/XMLElement.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

using PanAndScan = ClipFrameMap::PanAndScan;

// Numbers are written with six decimals ("%f").
bool sameWritten(float a, float b)
{
    return std::fabs(double(a) - double(b)) <= 1e-6 * (1.0 + std::fabs(double(a)));
}

bool sameFields(const PanAndScan& a, const PanAndScan& b)
{
    return a.valid_ == b.valid_ && a.active_ == b.active_ && a.preview_ == b.preview_ &&
           a.previewRetiming_ == b.previewRetiming_ && a.previewScaling_ == b.previewScaling_ &&
           a.previewBitDepth_ == b.previewBitDepth_ && a.previewDequantize_ == b.previewDequantize_ &&
           a.outputRetiming_ == b.outputRetiming_ && a.outputScaling_ == b.outputScaling_ &&
           a.outputBitDepth_ == b.outputBitDepth_ && a.outputDequantize_ == b.outputDequantize_ &&
           a.interlace_ == b.interlace_ && a.dominance_ == b.dominance_ &&
           sameWritten(a.aspectMapping_, b.aspectMapping_) && sameWritten(a.pixelAspect_, b.pixelAspect_) && a.transferable_ == b.transferable_ &&
           a.xTranslate_.numKeys(0) == b.xTranslate_.numKeys(0) && a.scale_.numKeys(0) == b.scale_.numKeys(0) &&
           a.rotate_.numKeys(0) == b.rotate_.numKeys(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    const std::unique_ptr<XMLElement> root = kvfuzz::xmlRoot(kvfuzz::text(data, size));
    if (!root)
        return 0;

    const PanAndScan untouched;
    PanAndScan record;
    const bool read = record.setXML(*root);
    const bool wrapperAccepted = root->getNumChildren() == 1 && root->getChild(0)->getName() == "data";
    if (!wrapperAccepted && !sameFields(record, untouched))
        kvfuzz::fail("a refused wrapper changed the record");
    float x, y, scale, aspect, rotate;
    for (float t : {-1.0f, 0.0f, 10.5f, 1e6f})
        (void)record.evaluate(t, x, y, scale, aspect, rotate);
    (void)record.getKeyTimes();
    (void)record.matches(untouched, 3, 3.5f);
    (void)record.matches(record);
    if (read) {
        XMLElement wrapper("panAndScan");
        wrapper.addChild(record.getXML());
        PanAndScan again;
        if (!again.setXML(wrapper) || !sameFields(again, record))
            kvfuzz::fail("a record's data element does not read back");
        if (!std::isfinite(again.pixelAspect_) || !std::isfinite(again.aspectMapping_))
            kvfuzz::fail("a non-finite number was read");
    }

    UserPanAndScan preset;
    const UserPanAndScan before = preset;
    if (preset.setXML(*root)) {
        std::unique_ptr<XMLElement> written(preset.getXML());
        UserPanAndScan again;
        if (!again.setXML(*written) || again.id_ != preset.id_ || again.name_ != preset.name_ ||
            !sameWritten(again.x_, preset.x_) || !sameWritten(again.rotate_, preset.rotate_))
            kvfuzz::fail("a preset's element does not read back");
        if (!UserPanAndScan::isValidName(preset.name_))
            kvfuzz::fail("a preset was read with a name that is no single path component");
        PanAndScan applied;
        (void)preset.applyTo(12.0f, applied);
    } else if (preset.id_ != before.id_ || preset.name_ != before.name_ || preset.x_ != before.x_ ||
               preset.scale_ != before.scale_) {
        kvfuzz::fail("a refused preset changed");
    }
    return 0;
}
