#include "clips/AudioRasterClip.h"

#include "clips/ClipTypeNames.h"
#include "raster/ErrorRaster.h"
#include "raster/Raster.h"
#include "utils/ApplicationLog.h"
#include "utils/XMLElement.h"
#include "viewers/audio/AudioManager.h"

#include <cmath>
#include <cstdlib>

namespace {

// Whether a frame count or number computed in floating point may become an
// int: finite and within the int range.
bool fitsFrameNumber(double value)
{
    return std::isfinite(value) && value >= -2147483648.0 && value < 2147483648.0;
}

} // namespace

AudioRasterClip::AudioRasterClip() = default;

AudioRasterClip::AudioRasterClip(const std::string& name, const SequenceFileName& file)
    : RasterClip(nullptr, name), fileName_(file)
{
    loadAudio(true);
}

AudioRasterClip::AudioRasterClip(const Raster* rasterTemplate, const std::string& name, const SequenceFileName& file)
    : RasterClip(rasterTemplate, name), fileName_(file)
{
    loadAudio(true);
}

AudioRasterClip::AudioRasterClip(const AudioRasterClip& other)
    : RasterClip(other), fileName_(other.fileName_), hasAudio_(other.hasAudio_)
{
}

AudioRasterClip& AudioRasterClip::operator=(const AudioRasterClip& other)
{
    if (this != &other) {
        RasterClip::operator=(other);
        fileName_ = other.fileName_;
        hasAudio_ = other.hasAudio_;
    }
    return *this;
}

AudioRasterClip::~AudioRasterClip() = default;

bool AudioRasterClip::buildFromXML(const XMLElement& element)
{
    const bool read = RasterClip::buildFromXML(element);
    fileName_ = SequenceFileName();
    if (const XMLElement* audio = element.findChild("audio")) {
        if (const XMLElement* file = audio->findChild("filename"))
            fileName_.setPath(file->getValue());
    }
    loadAudio(false);
    return read;
}

AudioRasterClip* AudioRasterClip::clone() const
{
    return new AudioRasterClip(*this);
}

const std::string& AudioRasterClip::typeName() const
{
    return ClipTypeNames::audioRasterClip();
}

bool AudioRasterClip::isType(const Clip* clip)
{
    return clip && clip->typeName() == ClipTypeNames::audioRasterClip();
}

void AudioRasterClip::setFrameRate(float rate)
{
    const float oldRate = frameRate();
    int first = 0, last = -1;
    getFrameRange(first, last);
    const float firstSeconds = float(first) / oldRate;
    const float lastSeconds = float(last) / oldRate;

    RasterClip::setFrameRate(rate);
    // A refused rate (reported by the base) leaves everything as it was.
    if (frameRate() != rate)
        return;
    if (!hasAudio_) {
        setFrameRange(0, 0);
        return;
    }
    const double newFirst = std::floor(double(rate) * double(firstSeconds) + 0.5);
    const double newLast = std::floor(double(rate) * double(lastSeconds) + 0.5);
    // Without a usable old rate the seconds are not numbers, and a rate near
    // zero puts them beyond every frame number: the range cannot follow.
    if (!fitsFrameNumber(newFirst) || !fitsFrameNumber(newLast)) {
        ApplicationLog::log("Warning: audio clip " + name() + " (id=" + getIdString() +
                            "): frame range kept at the new frame rate");
        return;
    }
    setFrameRange(static_cast<int>(newFirst), static_cast<int>(newLast));
}

XMLElement* AudioRasterClip::getXML() const
{
    XMLElement* element = RasterClip::getXML();
    auto* audio = new XMLElement("audio");
    audio->addChild(new XMLElement("filename", fileName_.getPath(SFN_FULL_PATH)));
    element->addChild(audio);
    return element;
}

bool AudioRasterClip::valid() const
{
    return hasAudio_;
}

SequenceFileName AudioRasterClip::getFileName() const
{
    return fileName_;
}

bool AudioRasterClip::setFileName(const SequenceFileName& file)
{
    RasterClip::setFileName(file);
    fileName_ = file;
    loadAudio(false);
    return true;
}

bool AudioRasterClip::readRaster(int, Raster& raster, int)
{
    if (!raster.hasPixels() && !raster.allocate())
        return false;
    ErrorRaster::render(raster, hasAudio_ ? ErrorRaster::AUDIO_ : ErrorRaster::MEDIA_MISSING_);
    return hasAudio_;
}

bool AudioRasterClip::writeRaster(int, const Raster&, int, const AttributeMap&)
{
    return false;
}

void AudioRasterClip::loadAudio(bool setRange)
{
    if (std::getenv("ORBELUND_IGNORE_AUDIO") || !AudioManager::audioEnabled()) {
        hasAudio_ = false;
        return;
    }
    const std::string path = fileName_.getPath(SFN_FULL_PATH);
    audioInfo_ = AudioManager::instance()->audioInfo(path);
    hasAudio_ = audioInfo_.valid;
    if (!setRange)
        return;

    float frames = 0.0f;
    if (hasAudio_) {
        // The manager vouches for a positive finite rate; a rate near zero
        // still gives a length beyond every frame number.
        frames = std::trunc(float(audioInfo_.frames) / audioInfo_.sampleRate * frameRate());
        if (!fitsFrameNumber(double(frames))) {
            ApplicationLog::log("Audio file " + path + ": " + std::to_string(audioInfo_.frames) +
                                " sample frames span more frames than clip " + name() + " can number");
            hasAudio_ = false;
        }
    }
    if (hasAudio_)
        setFrameRange(0, static_cast<int>(frames) - 1);
    else
        setFrameRange(0, 0);
}
