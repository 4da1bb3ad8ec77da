#include "effects/GrainParams.h"

#include "utils/FileLocations.h"
#include "utils/XMLElement.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

constexpr const char* kElementName = "grain";
constexpr const char* kTypeValue = "grainParams";
constexpr const char* kUntitled = "Untitled";
constexpr double kCompareTolerance = 0.000001;
constexpr double kNullTolerance = 0.00001;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Reads up to count decimal integers the way scanf's "%d %d ..." does
// (blanks, an optional sign, digits; values beyond the range clamped), in
// any locale. Returns how many were read.
int scanInts(const std::string& text, int32_t* out, int count)
{
    const char* p = text.c_str();
    int read = 0;
    for (; read < count; ++read) {
        while (isBlank(*p))
            ++p;
        bool negative = false;
        if (*p == '+' || *p == '-')
            negative = (*p++ == '-');
        if (*p < '0' || *p > '9')
            break;
        int64_t magnitude = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            if (magnitude <= int64_t(INT32_MAX) + 1)
                magnitude = magnitude * 10 + (*p - '0');
        }
        const int64_t value = negative ? -magnitude : magnitude;
        out[read] = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
    }
    return read;
}

// Reads up to count numbers the way scanf's "%g %g ..." does, in any locale.
// A value that is not finite or overflows a float ends the scan. Returns how
// many were read.
int scanFloats(const std::string& text, float* out, int count)
{
    const char* p = text.c_str();
    const char* end = p + text.size();
    int read = 0;
    for (; read < count; ++read) {
        while (p < end && isBlank(*p))
            ++p;
        // from_chars takes a minus sign but not a plus sign.
        if (p < end && *p == '+' && p + 1 < end && p[1] != '-' && p[1] != '+')
            ++p;
        float value = 0.0f;
        const auto result = std::from_chars(p, end, value);
        if (result.ec != std::errc() || !std::isfinite(value))
            break;
        out[read] = value;
        p = result.ptr;
    }
    return read;
}

std::string intText(int32_t value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string intsText(int32_t a, int32_t b)
{
    return intText(a) + ' ' + intText(b);
}

// printf's "%g %g %g %g" in the C locale.
std::string valuesText(const GrainParams::ChannelValues& values)
{
    std::string text;
    char buffer[32];
    for (size_t c = 0; c < values.size(); ++c) {
        if (c)
            text += ' ';
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(values[c]),
                                          std::chars_format::general, 6);
        text.append(buffer, result.ptr);
    }
    return text;
}

bool near(float a, float b, double tolerance)
{
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= tolerance;
}

bool allNear(const GrainParams::ChannelValues& a, const GrainParams::ChannelValues& b)
{
    for (size_t c = 0; c < a.size(); ++c) {
        if (!near(a[c], b[c], kCompareTolerance))
            return false;
    }
    return true;
}

bool allNull(const GrainParams::ChannelValues& values)
{
    for (float v : values) {
        if (std::fabs(v) > kNullTolerance)
            return false;
    }
    return true;
}

GrainParams::ChannelValues filled(float value)
{
    return {value, value, value, value};
}

float degrainStrengthDefault(bool noise)
{
    return noise ? 100.0f : 1.0f;
}

float regrainSizeDefault(bool noise)
{
    return noise ? 0.0f : 1.0f;
}

void addChild(XMLElement* element, const char* name, const std::string& text)
{
    element->addChild(new XMLElement(name, text));
}

// Reads "%g %g %g %g" into values, or fallback unless exactly four are read.
void readValues(const XMLElement* child, GrainParams::ChannelValues& values, float fallback)
{
    GrainParams::ChannelValues read{};
    if (scanFloats(child->getValue(), read.data(), 4) == 4)
        values = read;
    else
        values = filled(fallback);
}

void readLevel(const XMLElement* child, int32_t& level, int32_t fallback)
{
    if (scanInts(child->getValue(), &level, 1) != 1)
        level = fallback;
}

// A file name that names an entry of the folder itself.
bool isSingleComponent(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
           && name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

} // namespace

GrainParams::GrainParams() : fileName_(kUntitled), name_(kUntitled)
{
    reset();
}

GrainParams::GrainParams(const GrainParams& other) = default;

GrainParams& GrainParams::operator=(const GrainParams& other) = default;

GrainParams::~GrainParams() = default;

void GrainParams::setNoise(bool noise)
{
    noise_ = noise;
    degrainStrength_ = filled(degrainStrengthDefault(noise_));
    regrainSize_ = filled(regrainSizeDefault(noise_));
}

void GrainParams::reset()
{
    resetDegrain();
    resetRegrain();
    clearSeeds();
    gang_ = {true, true};
    mode_ = {0, 0};
    temporal_ = false;
    edges_ = 0;
    despeckle_ = 0;
    defringe_ = 0;
    sharpen_ = 0;
    level_ = 2;
    motion_ = 2;
}

void GrainParams::resetDegrain()
{
    degrainStdDev_ = filled(2.0f);
    degrainStrength_ = filled(degrainStrengthDefault(noise_));
}

void GrainParams::resetRegrain()
{
    regrainSize_ = filled(regrainSizeDefault(noise_));
    regrainStdDev_ = filled(2.0f);
}

void GrainParams::clearChannelTable()
{
    degrainStrength_ = filled(0.0f);
    degrainStdDev_ = filled(0.0f);
    regrainSize_ = filled(0.0f);
    regrainStdDev_ = filled(0.0f);
}

bool GrainParams::isNull() const
{
    if (noise_)
        return allNull(regrainStdDev_);
    return allNull(degrainStrength_) && allNull(regrainStdDev_);
}

bool GrainParams::compare(const GrainParams& other) const
{
    if (noise_ != other.noise_ || temporal_ != other.temporal_ || seeds_.size() != other.seeds_.size())
        return false;
    if (!allNear(degrainStrength_, other.degrainStrength_) || !allNear(degrainStdDev_, other.degrainStdDev_)
        || !allNear(regrainStdDev_, other.regrainStdDev_))
        return false;
    if (!noise_ && !allNear(regrainSize_, other.regrainSize_))
        return false;
    return seeds_ == other.seeds_;
}

bool GrainParams::equals(const GrainParams& other) const
{
    return noise_ == other.noise_ && temporal_ == other.temporal_
           && allNear(degrainStrength_, other.degrainStrength_) && allNear(degrainStdDev_, other.degrainStdDev_)
           && allNear(regrainSize_, other.regrainSize_) && allNear(regrainStdDev_, other.regrainStdDev_);
}

int32_t GrainParams::seedForFrame(int32_t frame) const
{
    for (const SeedOverride& s : seeds_) {
        if (s.first == frame)
            return s.second;
    }
    // |INT32_MIN| does not fit; its nearest value does.
    return frame == INT32_MIN ? INT32_MAX : (frame < 0 ? -frame : frame);
}

void GrainParams::setSeed(int32_t frame, int32_t seed)
{
    for (auto it = seeds_.begin(); it != seeds_.end(); ++it) {
        if (it->first != frame)
            continue;
        if (seed != frame)
            it->second = seed;
        else
            seeds_.erase(it);
        return;
    }
    if (seed != frame)
        seeds_.emplace_back(frame, seed);
}

double GrainParams::levelMix() const
{
    switch (level_) {
    case 0:
        return 0.5;
    case 1:
        return 0.75;
    default:
        return 1.0;
    }
}

double GrainParams::edgesFactor() const
{
    switch (edges_) {
    case 3:
        return 0.4;
    case 2:
        return 0.7;
    default:
        return 1.0;
    }
}

double GrainParams::despeckleAmount() const
{
    switch (despeckle_) {
    case 1:
        return 0.3;
    case 2:
        return 0.5;
    case 3:
        return 0.8;
    default:
        return 0.0;
    }
}

double GrainParams::sharpenAmount() const
{
    switch (sharpen_) {
    case 1:
        return 0.4;
    case 2:
        return 0.7;
    case 3:
        return 1.2;
    default:
        return 0.0;
    }
}

double GrainParams::defringeAmount() const
{
    switch (defringe_) {
    case 1:
        return 1.0;
    case 2:
        return 0.7;
    case 3:
        return 0.4;
    default:
        return 0.0;
    }
}

double GrainParams::rangeWeight(int channel) const
{
    if (channel < 0 || channel >= static_cast<int>(degrainStdDev_.size()))
        return 0.0;
    const double s = static_cast<double>(degrainStdDev_[channel]) * 0.01;
    return 1.0 / (0.25 * s * s + 0.0001);
}

XMLElement* GrainParams::getXML() const
{
    auto* element = new XMLElement(kElementName);
    element->setAttribute("type", kTypeValue);
    addChild(element, "fileName", fileName_.getPath(SFN_FULL_PATH));
    addChild(element, "id", getIdString());
    addChild(element, "name", name_);
    addChild(element, "mode", intsText(mode_[0], mode_[1]));
    addChild(element, "gang", intsText(gang_[0] ? 1 : 0, gang_[1] ? 1 : 0));
    addChild(element, "temporal", intText(temporal_ ? 1 : 0));
    addChild(element, "level", intText(level_));
    addChild(element, "edges", intText(edges_));
    addChild(element, "motion", intText(motion_));
    addChild(element, "despeckle", intText(despeckle_));
    addChild(element, "defringe", intText(defringe_));
    addChild(element, "sharpen", intText(sharpen_));
    addChild(element, "noise", intText(noise_ ? 1 : 0));
    addChild(element, "film", intsText(film_[0], film_[1]));
    addChild(element, "degrainStrength", valuesText(degrainStrength_));
    addChild(element, "degrainStdDev", valuesText(degrainStdDev_));
    addChild(element, "regrainSize", valuesText(regrainSize_));
    addChild(element, "regrainStdDev", valuesText(regrainStdDev_));
    for (const SeedOverride& s : seeds_) {
        if (s.first != s.second)
            addChild(element, "seed", intsText(s.first, s.second));
    }
    return element;
}

bool GrainParams::setXML(const XMLElement* element)
{
    // Strength and size defaults follow the noise flag held before reading.
    name_ = kUntitled;
    reset();
    noise_ = false;
    film_ = {0, 0};
    level_ = 2;
    edges_ = 0;
    motion_ = 2;
    despeckle_ = 0;
    defringe_ = 0;
    sharpen_ = 0;

    if (!element || !element->hasAttribute("type") || element->getAttribute("type") != kTypeValue)
        return false;

    for (int i = 0; i < element->getNumChildren(); ++i) {
        const XMLElement* child = element->getChild(i);
        if (!child)
            continue;
        const std::string& key = child->getName();
        const std::string& text = child->getValue();
        int32_t pair[2] = {0, 0};
        if (key == "fileName") {
            fileName_.setPath(text);
        } else if (key == "id") {
            setIdFromString(text);
        } else if (key == "name") {
            name_ = text;
        } else if (key == "film") {
            if (scanInts(text, pair, 2) == 2)
                film_ = {pair[0], pair[1]};
        } else if (key == "mode") {
            if (scanInts(text, pair, 2) == 2)
                mode_ = {pair[0] == 1 ? 1 : 0, pair[1] == 1 ? 1 : 0};
        } else if (key == "gang") {
            if (scanInts(text, pair, 2) == 2)
                gang_ = {pair[0] == 1, pair[1] == 1};
        } else if (key == "temporal") {
            temporal_ = text == "1";
        } else if (key == "noise") {
            noise_ = text == "1";
        } else if (key == "level") {
            readLevel(child, level_, 2);
        } else if (key == "edges") {
            readLevel(child, edges_, 0);
        } else if (key == "motion") {
            readLevel(child, motion_, 2);
        } else if (key == "despeckle") {
            readLevel(child, despeckle_, 0);
        } else if (key == "sharpen") {
            readLevel(child, sharpen_, 0);
        } else if (key == "defringe") {
            readLevel(child, defringe_, 0);
        } else if (key == "degrainStrength") {
            readValues(child, degrainStrength_, degrainStrengthDefault(noise_));
        } else if (key == "degrainStdDev") {
            readValues(child, degrainStdDev_, 2.0f);
        } else if (key == "regrainSize") {
            readValues(child, regrainSize_, regrainSizeDefault(noise_));
        } else if (key == "regrainStdDev") {
            readValues(child, regrainStdDev_, 2.0f);
        } else if (key == "seed") {
            if (scanInts(text, pair, 2) == 2 && pair[0] != pair[1])
                seeds_.emplace_back(pair[0], pair[1]);
        }
        // "curve" children hold the response curves, which are not kept yet.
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
    const std::string name = fileName_.getPath(SFN_FULL_PATH);
    if (!isSingleComponent(name))
        return std::string();
    const std::string folder = presetFolder();
    if (folder.empty())
        return std::string();
    return folder + name;
}

bool GrainParams::presetFileExists() const
{
    const std::string path = presetFileName();
    if (path.empty())
        return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}
