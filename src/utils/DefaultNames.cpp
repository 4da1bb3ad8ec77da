#include "utils/DefaultNames.h"

#include <mutex>

namespace {

struct Settable
{
    std::mutex mutex;
    std::string exportRoot = "project:/export";
    std::string sceneUnits = "m";
    std::string lastProgressLine;
};

Settable& settable()
{
    static Settable values;
    return values;
}

} // namespace

const std::string& DefaultNames::vaultRoot()
{
    static const std::string root("vault:");
    return root;
}

const std::string& DefaultNames::defaultExportFileFormat()
{
    static const std::string format("DPX");
    return format;
}

std::string DefaultNames::defaultExportRoot()
{
    Settable& s = settable();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.exportRoot;
}

void DefaultNames::setDefaultExportRoot(const std::string& root)
{
    Settable& s = settable();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.exportRoot = root;
}

std::string DefaultNames::sceneUnits()
{
    Settable& s = settable();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.sceneUnits;
}

void DefaultNames::setSceneUnits(const std::string& units)
{
    Settable& s = settable();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sceneUnits = units;
}

bool DefaultNames::takeProgressLine(const std::string& line)
{
    Settable& s = settable();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (line == s.lastProgressLine)
        return false;
    s.lastProgressLine = line;
    return true;
}

std::string DefaultNames::lastProgressLine()
{
    Settable& s = settable();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.lastProgressLine;
}
