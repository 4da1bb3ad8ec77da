#include "utils/FormatStandardsFile.h"

#include "utils/FileLocations.h"
#include "utils/SafeInputFile.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <cerrno>
#include <cstdio>
#include <memory>

std::vector<std::string> FormatStandardsFile::searchPaths()
{
    std::vector<std::string> paths;
    for (int location : {FileLocations::LOC_SYSTEM, FileLocations::LOC_APPLICATION, FileLocations::LOC_USER}) {
        const std::string folder = FileLocations::getDirectory(location);
        // A folder the desktop cannot name would leave a bare file name,
        // which would be looked up in the working directory.
        if (!folder.empty())
            paths.push_back(folder + fileName);
    }
    return paths;
}

bool FormatStandardsFile::read(const std::vector<std::string>& paths, const std::string& section,
                               const EntryReader& readEntry, std::string& error)
{
    static const char* const knownSections[] = {"formatStandards", "frameRates", "pixelAspectRatios"};

    for (const std::string& path : paths) {
        std::string openError;
        FILE* file = SafeInputFile::openStream(path, &openError);
        if (!file) {
            // A missing file is skipped; anything else in its place is reported.
            if (errno == ENOENT)
                continue;
            error = "Failed to read " + openError;
            return false;
        }
        XMLParser parser;
        std::unique_ptr<XMLElement> root(parser.parse(file, 2048));
        std::fclose(file);
        if (!root) {
            error = "Failed to parse " + path;
            return false;
        }

        for (int i = 0; i < root->getNumChildren(); ++i) {
            const XMLElement& child = *root->getChild(i);
            const std::string& name = child.getName();
            if (name == section) {
                for (int j = 0; j < child.getNumChildren(); ++j) {
                    if (!readEntry(*child.getChild(j), path, error))
                        return false;
                }
                continue;
            }
            bool known = false;
            for (const char* other : knownSections)
                known = known || name == other;
            if (!known) {
                error = "Unknown element " + name + " in " + path;
                return false;
            }
        }
    }
    return true;
}
