#include "utils/EnvironmentFile.h"

#include "utils/FileLocations.h"
#include "utils/SafeInputFile.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

std::string trimmed(const std::string& text)
{
    static const char* const space = " \t\r\n";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

void readFile(const std::string& name)
{
    // Read before anything else at start-up: a named pipe in its place must
    // not stall the program.
    FILE* stream = SafeInputFile::openStream(name);
    if (!stream)
        return;
    std::string text;
    char block[4096];
    for (size_t got; (got = std::fread(block, 1, sizeof block, stream)) > 0;)
        text.append(block, got);
    std::fclose(stream);
    std::istringstream file(text);
    std::string line;
    // Whole lines, whatever their length: a long value cut into pieces would
    // set a truncated value and turn its tail into a setting of its own.
    while (std::getline(file, line)) {
        const size_t firstEquals = line.find('=');
        if (firstEquals == std::string::npos)
            continue;
        const size_t secondEquals = line.find('=', firstEquals + 1);
        const std::string name = trimmed(line.substr(0, firstEquals));
        const std::string value = trimmed(line.substr(
            firstEquals + 1, secondEquals == std::string::npos ? std::string::npos : secondEquals - firstEquals - 1));
        if (name.empty() || value.empty())
            continue;
        ::setenv(name.c_str(), value.c_str(), 1);
    }
}

} // namespace

void readEnvironmentFile()
{
    const int locations[] = {FileLocations::LOC_SYSTEM, FileLocations::LOC_APPLICATION, FileLocations::LOC_USER};
    for (int location : locations) {
        const std::string folder = FileLocations::getDirectory(location);
        // An unknown folder would make the name relative to the current
        // directory, letting whatever folder the program starts in set its
        // environment.
        if (folder.empty())
            continue;
        readFile(folder + "environment.txt");
    }
}
