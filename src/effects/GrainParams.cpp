#include "effects/GrainParams.h"

#include "utils/FileLocations.h"
#include "utils/XMLElement.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kElementName = "GrainParams";
constexpr double kValueTolerance = 1e-6;
// Colour channels plus alpha, with room to spare; more is not a preset.
constexpr size_t kMaxChannels = 16;

std::string boolText(bool value)
{
    return value ? "true" : "false";
}

std::string valuesText(const std::vector<float>& values)
{
    std::string text;
    char buffer[32];
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            text += ' ';
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, values[i]);
        text.append(buffer, result.ptr);
    }
    return text;
}

bool parseValues(const std::string& text, std::vector<float>& out)
{
    out.clear();
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        while (p < end && *p == ' ')
            ++p;
        if (p == end)
            break;
        if (out.size() >= kMaxChannels)
            return false;
        float value = 0.0f;
        const auto result = std::from_chars(p, end, value);
        if (result.ec != std::errc() || !std::isfinite(value))
            return false;
        out.push_back(value);
        p = result.ptr;
        if (p < end && *p != ' ')
            return false;
    }
    return true;
}

} // namespace

GrainParams::GrainParams() = default;

GrainParams::GrainParams(const GrainParams& other) = default;

GrainParams& GrainParams::operator=(const GrainParams& other) = default;

GrainParams::~GrainParams() = default;

bool GrainParams::equals(const GrainParams& other) const
{
    if (noise_ != other.noise_ || temporal_ != other.temporal_)
        return false;
    if (channelValues_.size() != other.channelValues_.size())
        return false;
    for (size_t i = 0; i < channelValues_.size(); ++i) {
        if (std::fabs(static_cast<double>(channelValues_[i]) - other.channelValues_[i]) > kValueTolerance)
            return false;
    }
    return true;
}

std::string GrainParams::presetFolder()
{
    const std::string user = FileLocations::userDir();
    if (user.empty())
        return std::string();
    return user + "presets/grain/";
}

std::string GrainParams::presetFileName() const
{
    if (name_.empty() || name_ == "." || name_ == ".." || name_.find('/') != std::string::npos
        || name_.find('\0') != std::string::npos)
        return std::string();
    const std::string folder = presetFolder();
    if (folder.empty())
        return std::string();
    return folder + name_ + ".xml";
}

bool GrainParams::isInPresetFolder() const
{
    const std::string path = presetFileName();
    if (path.empty())
        return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

XMLElement* GrainParams::getXML() const
{
    auto* element = new XMLElement(kElementName);
    element->setAttribute("id", getIdString());
    element->setAttribute("name", name_);
    element->setAttribute("noise", boolText(noise_));
    element->setAttribute("temporal", boolText(temporal_));
    element->setAttribute("channels", valuesText(channelValues_));
    return element;
}

bool GrainParams::setXML(const XMLElement* element)
{
    if (!element || element->getName() != kElementName)
        return false;
    UniqueId id;
    if (id.setFromString(element->getAttribute("id")) != 0 || id.isNil())
        return false;
    std::vector<float> values;
    if (!parseValues(element->getAttribute("channels"), values))
        return false;

    setId(id);
    name_ = element->getAttribute("name");
    noise_ = element->getAttribute("noise") == "true";
    temporal_ = element->getAttribute("temporal") == "true";
    channelValues_ = std::move(values);
    return true;
}
