#include "clips/Clip.h"

#include "clips/ClipRegistry.h"
#include "clips/ClipTypeNames.h"
#include "utils/ApplicationLog.h"
#include "utils/FrameRate.h"
#include "utils/KvAssert.h"
#include "utils/ScanInt.h"
#include "utils/XMLElement.h"
#include "utils/NumberText.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>

namespace {

std::atomic<Clip::DefaultFrameRateSource> frameRateSource{nullptr};

const char* const kNoName = "<no name>";

// Rates beyond this are no footage rate; such a value in a file is a
// damaged number, and integer conversions of it would overflow.
constexpr float kMaxFrameRate = 10000.0f;

bool nearRate(double value, double rate)
{
    return std::fabs(value - rate) < 0.005;
}

bool isSlowRate(float rate)
{
    const double r = rate;
    return nearRate(r, 29.97) || nearRate(r, 23.98) || nearRate(r, 59.94);
}

bool usableRate(float rate)
{
    return std::isfinite(rate) && rate > 0.0f && rate <= kMaxFrameRate;
}

// "%g" reading into a float; any number, finite or not (rates are checked
// where they are used).
bool scanFloat(const std::string& text, float& value)
{
    double parsed = 0.0;
    if (!scanDouble(text, parsed))
        return false;
    value = static_cast<float>(parsed);
    return true;
}

// A whole-frame timecode count for a frame, wrapping as the timecode's own
// unsigned frame arithmetic does.
unsigned frameCount(int64_t frame)
{
    return static_cast<unsigned>(static_cast<uint64_t>(frame));
}

const XMLElement* child(const XMLElement& element, const char* name)
{
    return element.findChild(name, 0);
}

void readInt(const XMLElement& element, const char* name, int32_t& member)
{
    if (const XMLElement* c = child(element, name)) {
        int value = 0;
        if (scanInt(c->getValue().c_str(), value))
            member = value;
    }
}

} // namespace

void Clip::setDefaultFrameRateSource(DefaultFrameRateSource source)
{
    frameRateSource.store(source);
}

Clip::DefaultFrameRateSource Clip::defaultFrameRateSource()
{
    return frameRateSource.load();
}

Clip::Clip(const std::string& name)
{
    Timecode rate(0, 24, 1);
    if (const DefaultFrameRateSource source = frameRateSource.load())
        rate = source();
    const float fps = rate.getFrameRate();
    if (usableRate(fps)) {
        frameRate_ = fps;
        dropFrame_ = rate.getIntegerRate() == 0;
    }
    Clip::setName(name);
    if (ClipRegistry* registry = ClipRegistry::live())
        registry->add(this);
}

Clip::Clip(const Clip& other) : UniqueLabel(other)
{
    copyMembers(other);
    if (ClipRegistry* registry = ClipRegistry::live())
        registry->add(this);
}

Clip& Clip::operator=(const Clip& other)
{
    if (this == &other)
        return *this;
    UniqueLabel::operator=(other);
    copyMembers(other);
    return *this;
}

Clip::~Clip()
{
    if (ClipRegistry* registry = ClipRegistry::live())
        registry->remove(this);
}

void Clip::copyMembers(const Clip& other)
{
    name_ = other.name_;
    startFrame_ = other.startFrame_;
    endFrame_ = other.endFrame_;
    startMode_ = other.startMode_;
    endMode_ = other.endMode_;
    frameRate_ = other.frameRate_;
    dropFrame_ = other.dropFrame_;
    timecode_ = other.timecode_;
    edgecode_ = other.edgecode_;
    inMediaHandle_ = other.inMediaHandle_;
    outMediaHandle_ = other.outMediaHandle_;
    mediaHandlesActive_ = other.mediaHandlesActive_;
    readOnly_ = other.readOnly_;
}

bool Clip::takeOver(Clip& other)
{
    if (&other == this)
        return true;
    setId(other.getId());
    other.setId(UniqueId());
    copyMembers(other);
    return true;
}

Clip* Clip::clone() const
{
    return new Clip(*this);
}

const std::string& Clip::typeName() const
{
    return ClipTypeNames::clip();
}

bool Clip::isType(const Clip* clip)
{
    return clip && clip->typeName() == ClipTypeNames::clip();
}

int Clip::numFrames() const
{
    int start = 0;
    int end = 0;
    getFrameRange(start, end);
    // The widest ranges count more frames than an int holds.
    const int64_t count = static_cast<int64_t>(end) - start + 1;
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

void Clip::getFrameRange(int& start, int& end) const
{
    start = startFrame_;
    end = endFrame_;
}

void Clip::setFrameRange(int start, int end)
{
    if (start != startFrame_) {
        if (timecodeValid(timecode_))
            timecode_ = timecodeAt(start, false);
        if (edgecodeValid(edgecode_))
            edgecode_ = edgecodeAt(start, false);
    }
    startFrame_ = start;
    endFrame_ = end;
}

void Clip::setMediaHandles(int in, int out)
{
    ApplicationLog::log("Setting media handles for clip " + name_ + " (id=" + getIdString() +
                        ") to in=" + std::to_string(in) + ", out=" + std::to_string(out));
    inMediaHandle_ = in;
    outMediaHandle_ = out;
}

void Clip::getMediaHandles(int& in, int& out) const
{
    in = inMediaHandle_;
    out = outMediaHandle_;
}

void Clip::setMediaHandlesActive(bool active)
{
    mediaHandlesActive_ = active;
}

bool Clip::mediaHandlesActive() const
{
    return mediaHandlesActive_;
}

int Clip::frameAt(float position) const
{
    // A position no int holds (NaN, infinities, huge values) would make the
    // conversion undefined: it goes to the nearest end of the int range, or
    // to the first frame for NaN.
    if (std::isnan(position))
        return startFrame_;
    const double frame = std::floor(static_cast<double>(position));
    if (frame <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (frame >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(frame);
}

bool Clip::frameValid(int frame) const
{
    return startFrame_ <= frame && frame <= endFrame_;
}

void Clip::extendFrameRange(int frame)
{
    if (endFrame_ < startFrame_) {
        startFrame_ = frame;
        endFrame_ = frame;
        return;
    }
    if (frame < startFrame_)
        startFrame_ = frame;
    if (frame > endFrame_)
        endFrame_ = frame;
}

void Clip::setStartMode(Mode mode)
{
    startMode_ = mode;
}

Clip::Mode Clip::startMode() const
{
    return startMode_;
}

void Clip::setEndMode(Mode mode)
{
    endMode_ = mode;
}

Clip::Mode Clip::endMode() const
{
    return endMode_;
}

void Clip::setFrameRate(float rate)
{
    KV_ASSERT(usableRate(rate));
    if (!usableRate(rate))
        return;
    frameRate_ = rate;
    dropFrame_ = isSlowRate(rate);
    if (timecodeValid(timecode_))
        timecode_.setFrameRate(rate);
}

float Clip::frameRate() const
{
    return frameRate_;
}

void Clip::setDropFrame(bool dropFrame)
{
    dropFrame_ = dropFrame;
    if (timecodeValid(timecode_))
        timecode_ = Timecode(timecode_.getFrameNumber(), timecode_.getFps(), dropFrame ? 0 : 1);
}

bool Clip::dropFrame() const
{
    return dropFrame_;
}

void Clip::setTimecode(const Timecode& timecode)
{
    timecode_ = timecode;
    if (!timecodeValid(timecode))
        return;
    if (timecode.getIntegerRate() == 0 && (timecode.getFps() == 30 || timecode.getFps() == 24 || timecode.getFps() == 60)) {
        dropFrame_ = true;
        frameRate_ = timecode.getFrameRate();
        return;
    }
    dropFrame_ = false;
    frameRate_ = static_cast<float>(timecode.getFps());
}

Timecode Clip::timecode() const
{
    return timecode_;
}

Timecode Clip::timecodeAt(int frame, bool fromMedia) const
{
    if (fromMedia)
        return Timecode();
    if (timecodeValid(timecode_))
        return Timecode(frameCount(static_cast<int64_t>(timecode_.getFrameNumber()) + frame - startFrame_),
                        timecode_.getFps(), timecode_.getIntegerRate());
    // A clip whose rate never became a usable number (a damaged file) has no
    // timecode rate: the answer is the invalid timecode rather than a rate
    // converted from NaN or zero.
    if (!usableRate(frameRate_))
        return Timecode();
    const auto rate = static_cast<unsigned>(std::floor(static_cast<double>(frameRate_) + 0.5));
    if (rate == 0)
        return Timecode();
    return Timecode(frameCount(frame), rate, dropFrame_ ? 0 : 1);
}

void Clip::setEdgecode(const EdgeCode& edgecode)
{
    edgecode_ = edgecode;
}

EdgeCode Clip::edgecode() const
{
    return edgecode_;
}

EdgeCode Clip::edgecodeAt(int frame, bool /*fromMedia*/) const
{
    if (!edgecodeValid(edgecode_))
        return edgecode_;
    return (edgecode_ + frame) - startFrame_;
}

std::string Clip::name() const
{
    return name_;
}

void Clip::setName(const std::string& name)
{
    name_ = name.empty() ? std::string(kNoName) : name;
}

bool Clip::usesClip(const UniqueId& id) const
{
    return id == getId();
}

XMLElement* Clip::getXML() const
{
    auto* element = new XMLElement("clip");
    element->setAttribute("type", typeName());
    element->addChild(new XMLElement("name", name_));
    element->addChild(new XMLElement("uniqueId", getIdString()));
    element->addChild(new XMLElement("startFrame", std::to_string(startFrame_)));
    element->addChild(new XMLElement("endFrame", std::to_string(endFrame_)));
    element->addChild(new XMLElement("inMediaHandle", std::to_string(inMediaHandle_)));
    element->addChild(new XMLElement("outMediaHandle", std::to_string(outMediaHandle_)));
    element->addChild(new XMLElement("mediaHandlesActive", mediaHandlesActive_ ? "true" : "false"));
    element->addChild(new XMLElement("startMode", modeWord(startMode_)));
    element->addChild(new XMLElement("endMode", modeWord(endMode_)));
    element->addChild(new XMLElement("frameRate", formatG(frameRate_)));
    element->addChild(new XMLElement("dropFrame", dropFrame_ ? "true" : "false"));
    if (timecodeValid(timecode_))
        element->addChild(timecode_.getXML());
    if (edgecodeValid(edgecode_))
        element->addChild(edgecode_.getXML());
    return element;
}

bool Clip::buildFromXML(const XMLElement& element)
{
    if (const XMLElement* c = child(element, "name"))
        setName(c->getValue());
    if (const XMLElement* c = child(element, "uniqueId"))
        setIdFromString(c->getValue());
    readInt(element, "startFrame", startFrame_);
    readInt(element, "endFrame", endFrame_);
    readInt(element, "inMediaHandle", inMediaHandle_);
    readInt(element, "outMediaHandle", outMediaHandle_);

    const XMLElement* active = child(element, "mediaHandlesActive");
    mediaHandlesActive_ = active && active->getValue() == "true";

    Mode mode = OFF_;
    if (const XMLElement* c = child(element, "startMode"); c && modeFromWord(c->getValue(), mode))
        startMode_ = mode;
    if (const XMLElement* c = child(element, "endMode"); c && modeFromWord(c->getValue(), mode))
        endMode_ = mode;

    if (const XMLElement* c = child(element, "frameRate"))
        readFrameRate(c->getValue());
    if (const XMLElement* c = child(element, "dropFrame"))
        dropFrame_ = c->getValue() == "true";

    timecode_ = Timecode();
    if (const XMLElement* c = child(element, "timecode"))
        timecode_.setXML(*c);

    EdgeCode edgecode;
    if (const XMLElement* c = child(element, "edgecode"); !(c && edgecode.setXML(*c)))
        edgecode = EdgeCode();
    edgecode_ = edgecode;
    return true;
}

void Clip::readFrameRate(const std::string& text)
{
    float rate = 0.0f;
    if (!scanFloat(text, rate))
        return;
    // Zero, negative, non-finite or absurd rates come only from damaged
    // files; taking one would register a "Custom" rate of it and later turn
    // it into an integer timecode rate.
    if (!usableRate(rate)) {
        ApplicationLog::log("Warning: clip " + name_ + " (id=" + getIdString() + "): frame rate \"" + text +
                            "\" ignored");
        return;
    }
    frameRate_ = rate;

    FrameRate& rates = FrameRate::instance();
    if (rates.isStandardRate(rate))
        return;
    FrameRate::Info info;
    if (std::fabs(static_cast<double>(rate) - 29.97) < 1e-4) {
        info.name = "Custom (29.97)";
        info.fps = 30;
        info.dropFrame = true;
        info.frameRate = 29.97f;
    } else {
        const int ir = static_cast<int>(rate);
        // Written as the check has always read, so reports stay comparable.
        using std::fabs;
        KV_ASSERT(fabs(frameRate_-ir)<1e-4);
        info.name = "Custom (" + std::to_string(ir) + ")";
        info.fps = ir;
        info.dropFrame = false;
        info.frameRate = static_cast<float>(ir);
    }
    rates.addFrameRate(info);
}

bool Clip::allLayersMarked() const
{
    return false;
}

bool Clip::timecodeValid(const Timecode& timecode)
{
    return timecode.getFps() > 0 && timecode.getFrameNumber() != 0xFFFFFFFFu;
}

bool Clip::edgecodeValid(const EdgeCode& edgecode)
{
    return edgecode.frameLength > 0 && edgecode.footLength > 0;
}

const char* Clip::modeWord(int mode)
{
    switch (mode) {
    case HOLD_:
        return "hold";
    case REPEAT_:
        return "repeat";
    case BOUNCE_:
        return "bounce";
    default:
        return "off";
    }
}

bool Clip::modeFromWord(const std::string& word, Mode& mode)
{
    if (word == "bounce")
        mode = BOUNCE_;
    else if (word == "repeat")
        mode = REPEAT_;
    else if (word == "hold")
        mode = HOLD_;
    else if (word == "off")
        mode = OFF_;
    else
        return false;
    return true;
}
