#pragma once

#include "clips/RasterClip.h"
#include "utils/SequenceFileName.h"
#include "viewers/audio/AudioInfo.h"

#include <string>

class Raster;
class XMLElement;

// A sound file among the raster clips, so that sound can sit on the audio
// tracks of a sequence and in media bins beside pictures. Its frames span
// the sound's length at the clip's frame rate and have no pictures: each
// reads as a treble clef. Whether the clip has sound is settled once per
// load from the audio manager's description of the file; a clip loads when
// it is made from a file, when its file name changes and when it is read
// from XML. While the program's audio switch is off (or ORBELUND_IGNORE_AUDIO
// is set) a load finds no sound and leaves the range alone.
class AudioRasterClip : public RasterClip
{
public:
    // No template, the default name, no file and no sound: what the clip
    // factory makes before reading an element.
    AudioRasterClip();
    // Loads the file and takes the sound's length as the range (0 to 0
    // without sound).
    AudioRasterClip(const std::string& name, const SequenceFileName& file);
    AudioRasterClip(const Raster* rasterTemplate, const std::string& name, const SequenceFileName& file);
    // Copies the file name and whether it has sound; the description stays
    // empty until the copy loads for itself.
    AudioRasterClip(const AudioRasterClip& other);
    AudioRasterClip& operator=(const AudioRasterClip& other);
    ~AudioRasterClip() override;

    // Reads the raster clip's children, then the file name, and loads
    // without touching the stored range.
    bool buildFromXML(const XMLElement& element) override;
    AudioRasterClip* clone() const override;
    const std::string& typeName() const override;
    static bool isType(const Clip* clip);
    // Keeps the sound's time span: first and last frame move to the same
    // seconds at the new rate (0 to 0 without sound). A range that cannot
    // be carried over (no old rate, or frames beyond the frame numbers)
    // stays as it was.
    void setFrameRate(float rate) override;
    // The raster clip's element followed by "audio" / "filename" with the
    // path as held, never made relative to the project.
    XMLElement* getXML() const override;
    bool valid() const override;
    SequenceFileName getFileName() const override;
    // Loads the new file without touching the range.
    bool setFileName(const SequenceFileName& file) override;
    // Every frame: the treble clef and true with sound, the missing-media
    // picture and false without. No layers, and the flags are ignored.
    bool readRaster(int frame, Raster& raster, int flags) override;
    // Nothing is written to a sound.
    bool writeRaster(int frame, const Raster& raster, int flags, const AttributeMap& attributes) override;

    // The audio manager's answer at the last load that asked it.
    const AudioInfo& audioInfo() const { return audioInfo_; }

private:
    void loadAudio(bool setRange);

    SequenceFileName fileName_;
    bool hasAudio_ = false;
    AudioInfo audioInfo_;
};
