// Grades as the program reads them: the input as an ASC CDL collection file
// (".ccc"), and its root element as the "lut" element of a film grading and
// of an ASC CDL LUT. What reads must build its tables, write an element that
// reads again, and collections must export and import with the same number
// of corrections.

#include "FuzzSupport.h"

#include "colour/ASCCDLLUT.h"
#include "colour/ASCCDLLUTListModel.h"
#include "colour/ASCCDLXML.h"
#include "colour/FilmGradingLUT.h"
#include "utils/XMLElement.h"

#include <memory>
#include <string>

namespace {

template <class Kind>
void readElement(const XMLElement& root)
{
    Kind lut;
    if (!lut.setXML(&root))
        return;
    (void)lut.table8();
    (void)lut.table16();
    float r = 0.5f, g = -1.0f, b = 2.0f;
    lut.lookup(r, g, b);
    std::unique_ptr<XMLElement> written(lut.getXML());
    Kind back;
    if (!back.setXML(written.get()))
        kvfuzz::fail("a grade's element does not read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = kvfuzz::setUp();
    const std::string path = folder + "/input.ccc";
    if (!kvfuzz::writeFile(path, data, size))
        return 0;

    std::vector<std::unique_ptr<ColourLUT>> luts = ASCCDLXML::importXML(path);
    if (!luts.empty()) {
        ASCCDLLUTListModel model;
        QModelIndexList selection;
        for (const auto& lut : luts) {
            (void)static_cast<ASCCDLLUT*>(lut.get())->table8();
            model.addLut(*lut);
        }
        for (int row = 0; row < model.rowCount(); ++row)
            selection.append(model.index(row, 0));
        const std::string out = folder + "/output.ccc";
        if (!ASCCDLXML::exportXML(out, model, selection))
            kvfuzz::fail("imported corrections do not export");
        if (ASCCDLXML::importXML(out).size() != luts.size())
            kvfuzz::fail("exported corrections do not import again");
    }

    const std::unique_ptr<XMLElement> root = kvfuzz::xmlRoot(kvfuzz::text(data, size));
    if (!root)
        return 0;
    readElement<FilmGradingLUT>(*root);
    readElement<ASCCDLLUT>(*root);
    return 0;
}
