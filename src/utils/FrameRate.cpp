#include "utils/FrameRate.h"

#include "utils/CLocaleScope.h"
#include "utils/FormatStandardsFile.h"
#include "utils/Timecode.h"
#include "utils/XMLElement.h"

#include <cmath>
#include <cstdio>

namespace {

const char* const kSection = " in frameRates section of ";

bool withinRate(float listed, float fps)
{
    // The difference in float, compared in double: 29.975f is not within
    // 0.005 of 29.97f.
    const float difference = listed - fps;
    return std::fabs(static_cast<double>(difference)) < 0.005;
}

bool readEntry(const XMLElement& entry, const std::string& path, QList<FrameRate::Info>& rates, std::string& error)
{
    if (entry.getName() != "frameRate") {
        error = "Invalid element " + entry.getName() + kSection + path;
        return false;
    }

    const XMLElement* name = nullptr;
    const XMLElement* fps = nullptr;
    const XMLElement* dropFrame = nullptr;
    for (int i = 0; i < entry.getNumChildren(); ++i) {
        const XMLElement* child = entry.getChild(i);
        const std::string& tag = child->getName();
        if (tag == "name")
            name = child;
        else if (tag == "fps")
            fps = child;
        else if (tag == "dropFrame")
            dropFrame = child;
        else {
            error = "Unknown element " + tag + kSection + path;
            return false;
        }
    }
    if (!name || !fps) {
        error = "Missing frameRate element" + std::string(kSection) + path;
        return false;
    }

    const std::string& nameText = name->getValue();
    const std::string& fpsText = fps->getValue();
    if (nameText.empty()) {
        error = "Empty name element" + std::string(kSection) + path;
        return false;
    }
    if (fpsText.empty()) {
        error = "Empty fps element" + std::string(kSection) + path;
        return false;
    }
    for (const FrameRate::Info& existing : rates) {
        if (existing.name == nameText) {
            error = "Name " + nameText + " already defined" + kSection + path;
            return false;
        }
    }

    int integerRate = 0;
    float floatRate = 0.0f;
    {
        CLocaleScope cLocale;
        if (std::sscanf(fpsText.c_str(), "%i", &integerRate) != 1 || std::sscanf(fpsText.c_str(), "%f", &floatRate) != 1
            || integerRate <= 0) {
            error = "Invalid fps element " + fpsText + kSection + path;
            return false;
        }
    }
    if (!(std::fabs(static_cast<double>(floatRate) - integerRate) <= 0.001)) {
        error = "Fractional frame rate " + fpsText + " is not supported" + kSection + path;
        return false;
    }

    bool isDropFrame = false;
    if (dropFrame) {
        const std::string& text = dropFrame->getValue();
        if (text == "true")
            isDropFrame = true;
        else if (text != "false") {
            error = "Invalid dropFrame element " + text + kSection + path;
            return false;
        }
        if (isDropFrame && integerRate != 24 && integerRate != 30 && integerRate != 60) {
            error = "Drop frame only supported at 24fps/30fps/60fps" + std::string(kSection) + path;
            return false;
        }
    }

    rates.append({nameText, integerRate, isDropFrame, FrameRate::effectiveRate(integerRate, isDropFrame)});
    return true;
}

} // namespace

FrameRate::FrameRate()
    : usePathsGiven_(false)
{
}

FrameRate::FrameRate(std::vector<std::string> paths)
    : paths_(std::move(paths))
    , usePathsGiven_(true)
{
}

FrameRate& FrameRate::instance()
{
    static FrameRate frameRates;
    return frameRates;
}

float FrameRate::effectiveRate(int fps, bool dropFrame)
{
    return Timecode::effectiveRate(fps, dropFrame);
}

bool FrameRate::readFiles()
{
    const std::vector<std::string> paths = usePathsGiven_ ? paths_ : FormatStandardsFile::searchPaths();
    QList<Info> rates;
    std::string error;
    const bool ok = FormatStandardsFile::read(
        paths, "frameRates",
        [&rates](const XMLElement& entry, const std::string& path, std::string& message) {
            return readEntry(entry, path, rates, message);
        },
        error);
    if (!ok) {
        rates_.clear();
        error_ = error;
        return false;
    }
    rates_ = rates;
    if (rates_.isEmpty())
        error_ = "No frame rates defined";
    return true;
}

const QList<FrameRate::Info>& FrameRate::readFrameRates()
{
    if (rates_.isEmpty())
        readFiles();
    return rates_;
}

bool FrameRate::isSupported(const Timecode& tc)
{
    for (const Info& info : readFrameRates()) {
        if (info.fps < 0 || static_cast<unsigned>(info.fps) != tc.getFps())
            continue;
        if (info.dropFrame ? tc.getIntegerRate() == 0 : tc.getIntegerRate() == 1)
            return true;
    }
    return false;
}

bool FrameRate::isStandardRate(float fps)
{
    return indexOf(fps) >= 0;
}

std::string FrameRate::getName(float fps)
{
    const int index = indexOf(fps);
    return index >= 0 ? rates_[index].name : std::string("Not supported");
}

float FrameRate::getFps(const std::string& name)
{
    for (const Info& info : readFrameRates()) {
        if (info.name == name)
            return info.frameRate;
    }
    return -1.0f;
}

int FrameRate::indexOf(float fps)
{
    const QList<Info>& rates = readFrameRates();
    for (int i = 0; i < rates.size(); ++i) {
        if (withinRate(rates[i].frameRate, fps))
            return i;
    }
    return -1;
}

void FrameRate::addFrameRate(const FrameRate::Info& info)
{
    rates_.append(info);
    emit newFrameRate(info);
}
