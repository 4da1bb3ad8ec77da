#include "clips/ImportItem.h"

#include "clips/Clip.h"
#include "clips/RasterClip.h"
#include "utils/FrameRate.h"
#include "utils/KvAssert.h"
#include "utils/SequenceFileName.h"
#include "utils/Timecode.h"
#include "utils/XMLElement.h"
#include "utils/NumberText.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace {

std::string formatD(int value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// "%g" reading, whatever the C library's locale; a value that is no finite
// float leaves the rate as it was, so no later integer conversion meets it.
bool readFloat(const std::string& text, float& value)
{
    double parsed = 0.0;
    if (!scanDouble(text, parsed) || !std::isfinite(static_cast<float>(parsed)))
        return false;
    value = static_cast<float>(parsed);
    return true;
}

bool isImportableType(const RasterClip& clip)
{
    const std::string& type = clip.typeName();
    return type == "FileRasterClip" || type == "MovieRasterClip" || type == "AudioRasterClip";
}

Timecode projectFrameRate()
{
    if (const Clip::DefaultFrameRateSource source = Clip::defaultFrameRateSource())
        return source();
    return Timecode(0, 24, 1);
}

} // namespace

ImportItem::ImportItem()
    : id_(UniqueId::createRandom())
{
}

ImportItem::~ImportItem() = default;

bool ImportItem::readDecimal(const std::string& text, int& value)
{
    size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    if (pos < text.size() && text[pos] == '+')
        ++pos;
    int parsed = 0;
    const auto result = std::from_chars(text.data() + pos, text.data() + text.size(), parsed);
    if (result.ec != std::errc())
        return false;
    value = parsed;
    return true;
}

std::string ImportItem::clipBaseName(const RasterClip& clip, const char* caller)
{
    if (!isImportableType(clip)) {
        kvAssertionFailed(__FILE__, __LINE__, caller, "false");
        return std::string();
    }
    return clip.getFileName().getPath(SFN_BASE_NAME);
}

void ImportItem::setClip(const RasterClip* clip)
{
    clip_.reset();
    if (!clip)
        return;
    clip_.reset(clip->clone());

    // A clip whose timecode runs at a rate the program does not list would
    // carry labels nobody can edit; it falls back to the project's rate.
    int first = 0;
    int last = 0;
    clip_->getFrameRange(first, last);
    const Timecode start = clip_->timecodeAt(first, false);
    if (!FrameRate::instance().isSupported(start)) {
        clip_->setTimecode(Timecode());
        clip_->setFrameRate(projectFrameRate().getFrameRate());
    }
    clip_->getFrameRange(first, last);
    in_ = first;
    out_ = last;
    name_ = clipBaseName(*clip_, "BatchImportList::ImportItem::setClip");
    destination_ = VAULT_;
}

void ImportItem::releaseClip()
{
    clip_.reset();
}

void ImportItem::setFrameRange(int in, int out)
{
    in_ = in;
    out_ = out;
}

void ImportItem::setName(const std::string& name)
{
    if (clip_)
        clip_->setName(name);
    name_ = name;
}

void ImportItem::setScene(const std::string& scene)
{
    scene_ = scene.empty() ? std::string("Default") : scene;
}

void ImportItem::setExternalDestination(int destination)
{
    destination_ = destination == EXTERNAL_ ? EXTERNAL_ : VAULT_;
}

void ImportItem::getImportProgress(int& current, int& first, int& last) const
{
    current = progressCurrent_;
    first = progressFirst_;
    last = progressLast_;
}

void ImportItem::setImportProgress(int current, int first, int last)
{
    progressCurrent_ = current;
    progressFirst_ = first;
    progressLast_ = last;
}

XMLElement* ImportItem::getXML() const
{
    auto* element = new XMLElement("importItem");
    if (clip_)
        element->addChild(clip_->getXML());
    element->addChild(new XMLElement("name", name_));
    element->addChild(new XMLElement("scene", scene_));
    element->addChild(new XMLElement("destination", destination_ == EXTERNAL_ ? "external" : "vault"));
    element->addChild(new XMLElement("in", formatD(in_)));
    element->addChild(new XMLElement("out", formatD(out_)));
    if (frameRate_ > 0.0f)
        element->addChild(new XMLElement("frameRate", formatG(frameRate_)));
    if (!tapeName_.empty())
        element->addChild(new XMLElement("tapeName", tapeName_));
    return element;
}

bool ImportItem::setXML(const XMLElement& element)
{
    if (element.getName() != "importItem")
        return false;

    clip_.reset();
    if (const XMLElement* clipElement = element.findChild("clip", 0))
        clip_.reset(RasterClip::createFromXML(clipElement));
    if (clip_)
        clip_->getFrameRange(in_, out_);

    if (const XMLElement* name = element.findChild("name", 0))
        name_ = name->getValue();
    else if (clip_ && isImportableType(*clip_))
        name_ = clip_->getFileName().getPath(SFN_BASE_NAME);
    else
        name_.clear();

    const XMLElement* scene = element.findChild("scene", 0);
    scene_ = scene ? scene->getValue() : std::string("Default");

    const XMLElement* destination = element.findChild("destination", 0);
    destination_ = destination && destination->getValue() == "external" ? EXTERNAL_ : VAULT_;

    if (const XMLElement* in = element.findChild("in", 0))
        readDecimal(in->getValue(), in_);
    if (const XMLElement* out = element.findChild("out", 0))
        readDecimal(out->getValue(), out_);
    if (const XMLElement* rate = element.findChild("frameRate", 0))
        readFloat(rate->getValue(), frameRate_);

    const XMLElement* tape = element.findChild("tapeName", 0);
    tapeName_ = tape ? tape->getValue() : std::string();
    return true;
}
