#include "utils/Timecode.h"

#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr double kTolerance = 0.005;
constexpr double kClockRate24 = 24000.0 / 1001.0;
constexpr double kClockRate60 = 60000.0 / 1001.0;

// Frames in ten minutes and in one (dropped) minute of 29.97 drop-frame.
constexpr unsigned kDropTenMinutes = 17982;
constexpr unsigned kDropMinute = 1798;
constexpr unsigned kDropHour = 107892;

bool near(double a, double b)
{
    return std::fabs(a - b) < kTolerance;
}

bool isSlowRate(double fps)
{
    return near(fps, 29.97) || near(fps, 23.98) || near(fps, 59.94);
}

// floor(fps + 0.5) as a rate; values that no unsigned holds (negative, NaN,
// huge) give 0 rather than an undefined conversion.
unsigned roundRate(float fps)
{
    const double rounded = std::floor(static_cast<double>(fps) + 0.5);
    if (!(rounded >= 0.0))
        return 0;
    if (rounded > 4294967295.0)
        return 0;
    return static_cast<unsigned>(rounded);
}

int digit(char c)
{
    return c - '0';
}

int twoDigits(const std::string& text, size_t pos)
{
    return 10 * digit(text[pos]) + digit(text[pos + 1]);
}

int labelSeconds(const std::string& text)
{
    return (twoDigits(text, 0) * 60 + twoDigits(text, 3)) * 60 + twoDigits(text, 6);
}

int labelFrames(const std::string& text)
{
    return twoDigits(text, 9);
}

// Reads an unsigned number the way "%u" does for the texts we write; false
// when there is no number.
bool readUnsigned(const std::string& text, unsigned& value)
{
    unsigned v = 0;
    if (std::sscanf(text.c_str(), "%u", &v) != 1)
        return false;
    value = v;
    return true;
}

XMLElement* textChild(const char* name, const std::string& text)
{
    return new XMLElement(name, text);
}

} // namespace

Timecode::Timecode()
    : frameNumber_(0xFFFFFFFFu)
    , fps_(0)
    , integerRate_(1)
{
}

Timecode::Timecode(unsigned frame, unsigned fps, int integerRate)
    : frameNumber_(frame)
    , fps_(fps)
    , integerRate_(integerRate)
{
    KV_ASSERT(fps_ > 0);
}

Timecode::Timecode(unsigned frame, float fps)
    : frameNumber_(frame)
    , fps_(roundRate(fps))
    , integerRate_(isSlowRate(fps) ? 0 : 1)
{
    KV_ASSERT(fps_ > 0);
}

Timecode::Timecode(const std::string& text, float fps)
    : frameNumber_(0xFFFFFFFFu)
    , fps_(roundRate(fps))
    , integerRate_(isSlowRate(fps) ? 0 : 1)
{
    KV_ASSERT(fps_ > 0);
    setFromString(text);
}

bool Timecode::operator==(const Timecode& other) const
{
    return frameNumber_ == other.frameNumber_ && fps_ == other.fps_ && integerRate_ == other.integerRate_;
}

bool Timecode::operator!=(const Timecode& other) const
{
    return !(*this == other);
}

Timecode Timecode::operator++(int)
{
    Timecode old = *this;
    ++frameNumber_;
    return old;
}

Timecode Timecode::operator--(int)
{
    Timecode old = *this;
    --frameNumber_;
    return old;
}

float Timecode::getFrameRate() const
{
    return effectiveRate(fps_, integerRate_ == 0);
}

float Timecode::effectiveRate(int fps, bool dropFrame)
{
    if (dropFrame) {
        switch (fps) {
        case 30:
            return 29.97f;
        case 24:
            return 23.98f;
        case 60:
            return 59.94f;
        default:
            break;
        }
    }
    return static_cast<float>(fps);
}

void Timecode::setFrameRate(float fps)
{
    const double rate = fps;
    if (near(rate, 29.97)) {
        fps_ = 30;
        integerRate_ = 0;
    } else if (near(rate, 23.98)) {
        fps_ = 24;
        integerRate_ = 0;
    } else if (near(rate, 59.94)) {
        fps_ = 60;
        integerRate_ = 0;
    } else {
        fps_ = roundRate(fps);
        integerRate_ = 1;
    }
}

char Timecode::getSeparator() const
{
    return integerRate_ != 0 ? ':' : ';';
}

void Timecode::getHMSF(unsigned short& hours, unsigned short& minutes, unsigned short& seconds,
                       unsigned short& frames) const
{
    const unsigned n = frameNumber_;
    if (fps_ == 0) {
        hours = minutes = seconds = frames = 0;
        return;
    }

    if (integerRate_ == 0 && fps_ == 30) {
        hours = static_cast<unsigned short>(n / kDropHour);
        const unsigned tens = n / kDropTenMinutes;
        const int m = static_cast<int>(n % kDropTenMinutes);
        // The first minute of each ten keeps all its labels; the other nine
        // start two frames late.
        const int k = (m - 2) / static_cast<int>(kDropMinute);
        minutes = static_cast<unsigned short>(10 * (tens % 6) + k);
        const int r = m - static_cast<int>(kDropMinute) * k;
        seconds = static_cast<unsigned short>(r / 30);
        frames = static_cast<unsigned short>(r % 30);
        return;
    }

    if (integerRate_ == 0 && (fps_ == 24 || fps_ == 60)) {
        const double x = fps_ == 24 ? kClockRate24 : kClockRate60;
        const double t = n / x;
        const int32_t secs = static_cast<int32_t>(t);
        frames = static_cast<unsigned short>(std::floor((t - secs) * x + 0.5));
        hours = static_cast<unsigned short>(secs / 3600);
        minutes = static_cast<unsigned short>((secs % 3600) / 60);
        seconds = static_cast<unsigned short>(secs % 60);
        return;
    }

    // 64-bit divisors: a rate read from a file can be large enough for
    // fps x 3600 to wrap a 32-bit value, even to zero.
    const uint64_t fps = fps_;
    frames = static_cast<unsigned short>(n % fps);
    seconds = static_cast<unsigned short>((n / fps) % 60);
    minutes = static_cast<unsigned short>((n / (fps * 60)) % 60);
    hours = static_cast<unsigned short>(n / (fps * 3600));
}

void Timecode::setHMSF(unsigned short hours, unsigned short minutes, unsigned short seconds,
                       unsigned short frames)
{
    const unsigned h = hours, m = minutes, s = seconds, f = frames;
    if (integerRate_ == 0 && fps_ == 30)
        frameNumber_ = (6 * h + m / 10) * kDropTenMinutes + (m % 10) * kDropMinute + 30 * s + f;
    else
        frameNumber_ = ((h * 60 + m) * 60 + s) * fps_ + f;
}

std::string Timecode::toString() const
{
    unsigned short h, m, s, f;
    getHMSF(h, m, s, f);
    const char sep = getSeparator();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02d%c%02d%c%02d%c%02d", h, sep, m, sep, s, sep, f);
    return buffer;
}

void Timecode::setFromString(const std::string& text)
{
    if (!isValid(text))
        return;
    setHMSF(static_cast<unsigned short>(twoDigits(text, 0)), static_cast<unsigned short>(twoDigits(text, 3)),
            static_cast<unsigned short>(twoDigits(text, 6)), static_cast<unsigned short>(twoDigits(text, 9)));
}

bool Timecode::isValidText(const std::string& text)
{
    if (text.size() != 11)
        return false;
    const char sep = text[2];
    if (sep != ':' && sep != ';')
        return false;
    if (text[5] != sep || text[8] != sep)
        return false;
    for (size_t pos : {0, 1, 3, 4, 6, 7, 9, 10}) {
        if (text[pos] < '0' || text[pos] > '9')
            return false;
    }
    return twoDigits(text, 3) <= 59 && twoDigits(text, 6) <= 59;
}

bool Timecode::isValid(const std::string& text) const
{
    if (!isValidText(text))
        return false;
    const bool dropFrame = fps_ == 30 && integerRate_ == 0;
    if (text[2] != (dropFrame ? ';' : ':'))
        return false;
    const unsigned frames = static_cast<unsigned>(labelFrames(text));
    if (frames >= fps_)
        return false;
    if (dropFrame) {
        const int minutes = twoDigits(text, 3);
        const int seconds = twoDigits(text, 6);
        if (seconds == 0 && minutes % 10 != 0 && frames < 2)
            return false;
    }
    return true;
}

Timecode Timecode::fromFrameTimecodes(unsigned frameA, const std::string& textA, unsigned frameB,
                                      const std::string& textB)
{
    if (!isValidText(textA) || !isValidText(textB) || textA[2] != textB[2])
        return Timecode();
    if (textA[2] == ';')
        return Timecode(frameA, 30u, 0);

    const int secsA = labelSeconds(textA);
    const int secsB = labelSeconds(textB);
    if (secsB <= secsA)
        return Timecode();
    const int ffA = labelFrames(textA);
    const int ffB = labelFrames(textB);
    // Frame numbers are unsigned; the difference is taken with 32-bit wrap
    // so that frames above 2^31 still give the right span.
    const int32_t frames = static_cast<int32_t>(static_cast<uint32_t>(ffA) - static_cast<uint32_t>(ffB) - frameA + frameB);
    const int32_t rate = frames / (secsB - secsA);
    if (rate < 1 || rate > 60)
        return Timecode();
    return Timecode(static_cast<unsigned>(secsA * rate + ffA), static_cast<unsigned>(rate), 1);
}

Timecode Timecode::fromEditTimecodes(const std::string& a, const std::string& b, const std::string& c,
                                     const std::string& d)
{
    for (const std::string* text : {&a, &b, &c, &d}) {
        if (!isValidText(*text) || (*text)[2] != a[2])
            return Timecode();
    }
    if (a[2] == ';')
        return Timecode(0u, 30u, 0);

    const int spanSource = labelSeconds(b) - labelSeconds(a);
    const int spanRecord = labelSeconds(d) - labelSeconds(c);
    if (spanSource == spanRecord)
        return Timecode();
    const int rate = ((labelFrames(d) - labelFrames(c)) - (labelFrames(b) - labelFrames(a))) / (spanSource - spanRecord);
    if (rate < 1 || rate > 60)
        return Timecode();
    return Timecode(0u, static_cast<unsigned>(rate), 1);
}

XMLElement* Timecode::getXML() const
{
    XMLElement* element = new XMLElement("timecode");
    element->addChild(textChild("frameNumber", std::to_string(frameNumber_)));
    element->addChild(textChild("frameRate", std::to_string(fps_)));
    if (integerRate_ == 0)
        element->addChild(textChild("dropFrame", "true"));
    return element;
}

bool Timecode::setXML(const XMLElement& element)
{
    if (element.getName() != "timecode")
        return false;

    unsigned frame = 0;
    if (const XMLElement* child = element.findChild("frameNumber", 0); !child || !readUnsigned(child->getValue(), frame))
        frame = 0;
    unsigned fps = 0;
    if (const XMLElement* child = element.findChild("frameRate", 0); !child || !readUnsigned(child->getValue(), fps))
        fps = 0;
    const XMLElement* dropFrame = element.findChild("dropFrame", 0);

    frameNumber_ = frame;
    fps_ = fps;
    integerRate_ = (!dropFrame || dropFrame->getValue() == "false") ? 1 : 0;
    return true;
}
