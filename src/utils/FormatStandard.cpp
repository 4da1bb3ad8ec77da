#include "utils/FormatStandard.h"

#include "utils/CLocaleScope.h"
#include "utils/FormatStandardsFile.h"
#include "utils/FrameRate.h"
#include "utils/PixelAspect.h"
#include "utils/XMLElement.h"

#include <cmath>
#include <cstdio>

namespace {

const char* const kSection = " in formatStandards section of ";

bool fail(std::string& error, const std::string& message)
{
    error = message;
    return false;
}

} // namespace

FormatStandard::FormatStandard()
    : usePathsGiven_(false)
    , frameRates_(nullptr)
    , pixelAspects_(nullptr)
    , loaded_(false)
{
}

FormatStandard::FormatStandard(std::vector<std::string> paths, FrameRate* frameRates, PixelAspect* pixelAspects)
    : paths_(std::move(paths))
    , usePathsGiven_(true)
    , frameRates_(frameRates)
    , pixelAspects_(pixelAspects)
    , loaded_(false)
{
}

FormatStandard& FormatStandard::instance()
{
    static FormatStandard standards;
    return standards;
}

FrameRate& FormatStandard::frameRates()
{
    return frameRates_ ? *frameRates_ : FrameRate::instance();
}

PixelAspect& FormatStandard::pixelAspects()
{
    return pixelAspects_ ? *pixelAspects_ : PixelAspect::instance();
}

bool FormatStandard::readFiles()
{
    const std::vector<std::string> paths = usePathsGiven_ ? paths_ : FormatStandardsFile::searchPaths();
    QList<Standard> standards;

    auto readEntry = [&](const XMLElement& entry, const std::string& path, std::string& error) {
        const std::string section = kSection + path;
        if (entry.getName() != "formatStandard")
            return fail(error, "Invalid element " + entry.getName() + section);

        const XMLElement* name = nullptr;
        const XMLElement* resolution = nullptr;
        const XMLElement* frameRate = nullptr;
        const XMLElement* pixelAspect = nullptr;
        for (int i = 0; i < entry.getNumChildren(); ++i) {
            const XMLElement* child = entry.getChild(i);
            const std::string& tag = child->getName();
            if (tag == "name")
                name = child;
            else if (tag == "resolution")
                resolution = child;
            else if (tag == "frameRate")
                frameRate = child;
            else if (tag == "pixelAspect")
                pixelAspect = child;
            else
                return fail(error, "Unknown element " + tag + section);
        }
        if (!name || !resolution || !frameRate || !pixelAspect)
            return fail(error, "Missing formatStandard element" + section);

        const std::pair<const char*, const XMLElement*> required[] = {
            {"name", name}, {"resolution", resolution}, {"frameRate", frameRate}, {"pixelAspect", pixelAspect}};
        for (const auto& [tag, child] : required) {
            if (child->getValue().empty())
                return fail(error, std::string("Empty ") + tag + " element" + section);
        }
        const std::string& nameText = name->getValue();
        for (const Standard& existing : standards) {
            if (existing.name == nameText)
                return fail(error, "Name " + nameText + " already defined" + section);
        }

        const std::string& resolutionText = resolution->getValue();
        int width = 0, height = 0;
        float widthF = 0.0f, heightF = 0.0f;
        bool scanned = false;
        {
            CLocaleScope cLocale;
            scanned = std::sscanf(resolutionText.c_str(), "%d %d", &width, &height) == 2
                      && std::sscanf(resolutionText.c_str(), "%f %f", &widthF, &heightF) == 2;
        }
        if (!scanned || width <= 0 || height <= 0)
            return fail(error, "Invalid resolution element " + resolutionText + section);
        if (!(std::fabs(static_cast<double>(widthF) - width) <= 0.001)
            || !(std::fabs(static_cast<double>(heightF) - height) <= 0.001))
            return fail(error, "Fractional resolution " + resolutionText + " is not supported" + section);

        const float rate = frameRates().getFps(frameRate->getValue());
        if (rate <= 0.0f)
            return fail(error, "Invalid frameRate element " + frameRate->getValue() + section);
        const float aspect = pixelAspects().getRatio(pixelAspect->getValue());
        if (aspect <= 0.0f)
            return fail(error, "Invalid pixelAspect element " + pixelAspect->getValue() + section);

        standards.append({nameText, IntRectangle(width, height), rate, aspect});
        return true;
    };

    std::string error;
    if (!FormatStandardsFile::read(paths, "formatStandards", readEntry, error)) {
        standards_.clear();
        error_ = error;
        return false;
    }
    standards_ = standards;
    if (standards_.isEmpty())
        error_ = "No format standards defined";
    loaded_ = true;
    return true;
}

const QList<FormatStandard::Standard>& FormatStandard::readStandards()
{
    if (!loaded_)
        readFiles();
    return standards_;
}

int FormatStandard::findStandard(const Extents& extents, float frameRate, float pixelAspect)
{
    const QList<Standard>& standards = readStandards();
    for (int i = 0; i < standards.size(); ++i) {
        const Standard& s = standards[i];
        if (s.resolution.xmin != extents.x0 || s.resolution.xmax != extents.x1 || s.resolution.ymin != extents.y0
            || s.resolution.ymax != extents.y1)
            continue;
        if (std::fabs(s.frameRate - frameRate) < 1e-6 && std::fabs(s.pixelAspect - pixelAspect) < 1e-6)
            return i;
    }
    return -1;
}
