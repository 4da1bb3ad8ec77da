#include "utils/PixelAspect.h"

#include "utils/CLocaleScope.h"
#include "utils/FormatStandardsFile.h"
#include "utils/XMLElement.h"

#include <cmath>
#include <cstdio>

namespace {

const char* const kSection = " in pixelAspectRatios section of ";

bool readEntry(const XMLElement& entry, const std::string& path, QList<PixelAspect::Info>& ratios, std::string& error)
{
    if (entry.getName() != "pixelAspectRatio") {
        error = "Invalid element " + entry.getName() + kSection + path;
        return false;
    }
    if (entry.getNumChildren() == 0) {
        error = "Missing pixelAspectRatio element" + std::string(kSection) + path;
        return false;
    }

    const XMLElement* name = nullptr;
    const XMLElement* ratio = nullptr;
    for (int i = 0; i < entry.getNumChildren(); ++i) {
        const XMLElement* child = entry.getChild(i);
        const std::string& tag = child->getName();
        if (tag == "name")
            name = child;
        else if (tag == "ratio")
            ratio = child;
        else {
            error = "Unknown element " + tag + kSection + path;
            return false;
        }
    }
    if (!name || !ratio) {
        error = "Missing pixelAspectRatio element" + std::string(kSection) + path;
        return false;
    }

    const std::string& nameText = name->getValue();
    const std::string& ratioText = ratio->getValue();
    if (nameText.empty()) {
        error = "Empty name element" + std::string(kSection) + path;
        return false;
    }
    if (ratioText.empty()) {
        error = "Empty ratio element" + std::string(kSection) + path;
        return false;
    }
    for (const PixelAspect::Info& existing : ratios) {
        if (existing.name == nameText) {
            error = "Name " + nameText + " already defined" + kSection + path;
            return false;
        }
    }

    float width = 0.0f;
    float height = 0.0f;
    int read = 0;
    {
        CLocaleScope cLocale;
        read = std::sscanf(ratioText.c_str(), "%g:%g", &width, &height);
    }
    // "!(x > 0)" also turns away NaN.
    if (read != 2 || !(width > 0.0f) || !(height > 0.0f) || !std::isfinite(height / width)) {
        error = "Invalid ratio element " + ratioText + kSection + path;
        return false;
    }

    ratios.append({nameText, height / width});
    return true;
}

} // namespace

PixelAspect::PixelAspect()
    : usePathsGiven_(false)
{
}

PixelAspect::PixelAspect(std::vector<std::string> paths)
    : paths_(std::move(paths))
    , usePathsGiven_(true)
{
}

PixelAspect& PixelAspect::instance()
{
    static PixelAspect pixelAspects;
    return pixelAspects;
}

bool PixelAspect::readFiles()
{
    const std::vector<std::string> paths = usePathsGiven_ ? paths_ : FormatStandardsFile::searchPaths();
    QList<Info> ratios;
    std::string error;
    const bool ok = FormatStandardsFile::read(
        paths, "pixelAspectRatios",
        [&ratios](const XMLElement& entry, const std::string& path, std::string& message) {
            return readEntry(entry, path, ratios, message);
        },
        error);
    if (!ok) {
        ratios_.clear();
        errorText_ = error;
        return false;
    }
    ratios_ = ratios;
    if (ratios_.isEmpty())
        errorText_ = "No pixel aspect ratios defined";
    return true;
}

const QList<PixelAspect::Info>& PixelAspect::getPixelAspectRatios()
{
    if (ratios_.isEmpty())
        readFiles();
    return ratios_;
}

float PixelAspect::getRatio(const std::string& name)
{
    for (const Info& info : getPixelAspectRatios()) {
        if (info.name == name)
            return info.ratio;
    }
    return -1.0f;
}

int PixelAspect::indexOf(float ratio)
{
    const QList<Info>& ratios = getPixelAspectRatios();
    for (int i = 0; i < ratios.size(); ++i) {
        if (std::fabs(ratios[i].ratio - ratio) < 1e-6)
            return i;
    }
    return -1;
}

std::string PixelAspect::getName(float ratio)
{
    const int index = indexOf(ratio);
    return index >= 0 ? ratios_[index].name : std::string("Not supported");
}

void PixelAspect::addPixelAspect(const PixelAspect::Info& info)
{
    ratios_.append(info);
    emit newPixelAspect(info);
}
