#include "colour/ASCCDLXML.h"

#include "colour/ASCCDLLUT.h"
#include "colour/ASCCDLLUTListModel.h"
#include "colour/GradeNumbers.h"
#include "utils/ApplicationLog.h"
#include "utils/KvAssert.h"
#include "utils/SafeInputFile.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kNamespace = "urn:ASC:CDL:v1.01";

// A direct child of that name, else one of the other name.
const XMLElement* childOr(const XMLElement* parent, const char* name, const char* alternative)
{
    if (const XMLElement* child = parent->findChild(name, 0))
        return child;
    return parent->findChild(alternative, 0);
}

template <class Setter>
void readTriple(const XMLElement* sop, const char* name, Setter set)
{
    const XMLElement* child = sop->findChild(name, 0);
    float values[3];
    if (!child || GradeNumbers::scan(child->getValue(), values, 3) != 3)
        return;
    for (int c = 0; c < 3; ++c)
        set(c, values[c]);
}

struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};

} // namespace

bool ASCCDLXML::exportXML(const std::string& path, const ASCCDLLUTListModel& model, const QModelIndexList& selection)
{
    if (selection.isEmpty())
        return false;
    auto* root = new XMLElement("ColorCorrectionCollection");
    root->setAttribute("xmlns", kNamespace);
    XMLDocument document;
    document.setRootElement(root);
    int written = 0;
    for (const QModelIndex& index : selection) {
        const ColourLUT* lut = model.getLut(index);
        if (!lut) {
            kvAssertionFailed(__FILE__, __LINE__, "ASCCDLXML::exportXML", "exportLut != NULL");
            continue;
        }
        // Only a CDL has a decision list to write; other grades are left out.
        const auto* cdl = dynamic_cast<const ASCCDLLUT*>(lut);
        if (!cdl)
            continue;
        root->addChild(cdl->getColorCorrectionXML());
        ++written;
    }
    if (written == 0)
        return false;
    return document.writeFile(path);
}

std::vector<std::unique_ptr<ColourLUT>> ASCCDLXML::importXML(const std::string& path)
{
    std::vector<std::unique_ptr<ColourLUT>> luts;
    // Opening a pipe or a device would wait for a writer or never end.
    SafeInputFile opened;
    if (!opened.open(path))
        return luts;
    const int64_t size = opened.size();
    std::unique_ptr<FILE, FileCloser> file(opened.releaseStream());
    if (!file)
        return luts;
    if (size > MAX_FILE_SIZE) {
        ApplicationLog::log("ASC CDL collection " + path + " is not a file of at most "
                            + std::to_string(MAX_FILE_SIZE) + " bytes");
        return luts;
    }
    XMLParser parser;
    std::unique_ptr<XMLElement> root(parser.parse(file.get(), 2048));
    file.reset();
    if (!root)
        return luts;
    if (root->getName() != "ColorCorrectionCollection" || !root->hasAttribute("xmlns")
        || root->getAttribute("xmlns") != kNamespace)
        return luts;

    for (int i = 0; i < root->getNumChildren(); ++i) {
        const XMLElement* correction = root->getChild(i);
        if (correction->getName() != "ColorCorrection" || !correction->hasAttribute("id"))
            continue;
        auto lut = std::make_unique<ASCCDLLUT>();
        lut->setName(correction->getAttribute("id"));
        lut->setASC(true);
        if (const XMLElement* sop = childOr(correction, "SOPNode", "ASC_SOP")) {
            readTriple(sop, "Slope", [&lut](int c, float v) { lut->setSlope(c, v); });
            readTriple(sop, "Offset", [&lut](int c, float v) { lut->setOffset(c, v); });
            readTriple(sop, "Power", [&lut](int c, float v) { lut->setPower(c, v); });
        }
        if (const XMLElement* sat = childOr(correction, "SatNode", "ASC_SAT")) {
            float saturation = 1.0f;
            const XMLElement* value = sat->findChild("Saturation", 0);
            if (value && GradeNumbers::scanOne(value->getValue(), saturation) && saturation >= 0.0f)
                lut->setSaturation(saturation);
        }
        luts.push_back(std::move(lut));
    }
    return luts;
}
