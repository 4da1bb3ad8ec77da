#include "utils/EmulsionCode.h"

#include "utils/FileLocations.h"
#include "utils/SafeInputFile.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

bool readNumber(const XMLElement* element, short& value)
{
    int number = 0;
    if (!element || std::sscanf(element->getValue().c_str(), "%d", &number) != 1)
        return false;
    value = static_cast<short>(number);
    return true;
}

void readFile(const std::string& path, std::vector<EmulsionCode>& codes)
{
    FILE* file = SafeInputFile::openStream(path);
    if (!file)
        return;
    XMLParser parser;
    std::unique_ptr<XMLElement> root(parser.parse(file, 2048));
    std::fclose(file);
    if (!root || root->getName() != "filmEmulsionCodes")
        return;

    for (int i = 0; i < root->getNumChildren(); ++i) {
        const XMLElement& entry = *root->getChild(i);
        if (entry.getName() != "emulsionCode")
            continue;
        const XMLElement* code = entry.findChild("code", 0);
        EmulsionCode emulsion;
        if (!code || !readNumber(entry.findChild("manufacturer", 0), emulsion.manufacturer)
            || !readNumber(entry.findChild("emulsion", 0), emulsion.emulsion))
            continue;
        emulsion.code = code->getValue();
        if (const XMLElement* description = entry.findChild("description", 0))
            emulsion.description = description->getValue();

        std::erase_if(codes, [&emulsion](const EmulsionCode& existing) {
            return existing.manufacturer == emulsion.manufacturer && existing.emulsion == emulsion.emulsion;
        });
        codes.push_back(std::move(emulsion));
    }
}

} // namespace

std::vector<EmulsionCode> readEmulsionCodes(const std::vector<std::string>& paths)
{
    std::vector<EmulsionCode> codes;
    for (const std::string& path : paths)
        readFile(path, codes);
    return codes;
}

const std::vector<EmulsionCode>& getEmulsionCodes()
{
    static const std::vector<EmulsionCode> codes = [] {
        std::vector<std::string> paths;
        for (int location : {FileLocations::LOC_SYSTEM, FileLocations::LOC_APPLICATION, FileLocations::LOC_USER}) {
            const std::string folder = FileLocations::getDirectory(location);
            if (!folder.empty())
                paths.push_back(folder + "filmEmulsionCodes.xml");
        }
        return readEmulsionCodes(paths);
    }();
    return codes;
}

std::string getEmulsionDescription(short manufacturer, short emulsion)
{
    for (const EmulsionCode& entry : getEmulsionCodes()) {
        if (entry.manufacturer == manufacturer && entry.emulsion == emulsion)
            return entry.description;
    }
    return "????";
}
