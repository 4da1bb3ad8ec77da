#include "clips/AudioRasterClip.h"

#include "IndependentXmlReader.h"
#include "clips/ClipFactory.h"
#include "clips/ClipReadManager.h"
#include "clips/FileRasterClip.h"
#include "raster/ErrorRaster.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/FileTestFolder.h"
#include "testsupport/GermanLocale.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/SoundFiles.h"
#include "utils/Timecode.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"
#include "viewers/audio/AudioManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

auto* const folder = FileTestFolder::install();

constexpr uint64_t kOne = uint64_t(1) << 63;

// New clips take this rate (a project's default) while a DefaultRate lives.
float defaultRate = 24.0f;
Timecode defaultRateSource()
{
    return Timecode(0u, defaultRate);
}

class DefaultRate
{
public:
    explicit DefaultRate(float rate) : previous_(Clip::defaultFrameRateSource())
    {
        defaultRate = rate;
        Clip::setDefaultFrameRateSource(&defaultRateSource);
    }
    ~DefaultRate() { Clip::setDefaultFrameRateSource(previous_); }

private:
    Clip::DefaultFrameRateSource previous_;
};

// Turns the program-wide audio switch off while it lives.
class AudioSwitchedOff
{
public:
    AudioSwitchedOff() { AudioManager::setAudioEnabled(false); }
    ~AudioSwitchedOff() { AudioManager::setAudioEnabled(true); }
};

// A clip whose rate can be put where no setter would put it.
class RateForcedClip : public AudioRasterClip
{
public:
    using AudioRasterClip::AudioRasterClip;
    void forceFrameRate(float rate) { frameRate_ = rate; }
};

std::string soxFile(const std::string& name, int rate, int channels, int bits, int samples)
{
    const std::string path = folder->freshFolder("sox-" + name) + "/" + name;
    EXPECT_TRUE(SoundFiles::sox(path, rate, channels, bits, samples)) << path;
    return path;
}

// One second of sound at 48 kHz, 48 frames in a 24 fps clip (0 to 47).
std::string secondOfSound()
{
    static const std::string path = soxFile("second.wav", 48000, 2, 16, 48000 * 2);
    return path;
}

std::pair<int, int> rangeOf(const Clip& clip)
{
    int first = 0, last = 0;
    clip.getFrameRange(first, last);
    return {first, last};
}

std::unique_ptr<Raster> rgbRaster(bool allocate)
{
    return std::unique_ptr<Raster>(createRaster("frame", Pix::RGB8_, 0, 63, 0, 47, allocate));
}

// Whether the raster holds exactly the error picture of that kind.
bool showsPicture(const Raster& raster, int kind)
{
    std::unique_ptr<Raster> expected(createRaster("expected", raster.pixelType(), raster.extents().x0,
                                                  raster.extents().x1, raster.extents().y0, raster.extents().y1,
                                                  true));
    ErrorRaster::render(*expected, kind);
    return raster.hasPixels() &&
           std::memcmp(raster.data(), expected->data(), size_t(expected->dataSize(false))) == 0;
}

std::unique_ptr<XMLElement> parseFile(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    XMLParser parser;
    std::unique_ptr<XMLElement> root(parser.parse(file, 2048));
    std::fclose(file);
    return root;
}

struct LengthCase
{
    const char* file;
    int sampleRate;
    int channels;
    int bits;
    int samples;
    float clipRate;
    bool withTemplate;
    int last;
};

class SoundLength : public ::testing::TestWithParam<LengthCase>
{
};

// The range is the sound's length in whole frames at the clip's rate,
// computed in single precision and cut toward zero.
TEST_P(SoundLength, RangeCoversTheSound)
{
    const LengthCase& c = GetParam();
    const std::string path = soxFile(c.file, c.sampleRate, c.channels, c.bits, c.samples);
    DefaultRate rate(c.clipRate);
    std::unique_ptr<Raster> description(rgbRaster(false));
    std::unique_ptr<AudioRasterClip> clip(
        c.withTemplate ? new AudioRasterClip(description.get(), "sound", SequenceFileName(path))
                       : new AudioRasterClip("sound", SequenceFileName(path)));

    EXPECT_EQ(clip->frameRate(), c.clipRate);
    EXPECT_EQ(rangeOf(*clip), std::make_pair(0, c.last));
    EXPECT_TRUE(clip->valid());
    EXPECT_EQ(clip->hasRasterTemplate(), c.withTemplate);
    EXPECT_EQ(clip->getFileName().getPath(), path);
    EXPECT_EQ(clip->name(), "sound");
    const AudioInfo& info = clip->audioInfo();
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.frames, c.samples);
    EXPECT_EQ(info.sampleRate, float(c.sampleRate));
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.bitsPerSample, c.bits);
}

INSTANTIATE_TEST_SUITE_P(Files, SoundLength,
                         ::testing::Values(LengthCase{"two.wav", 48000, 2, 16, 96000, 24.0f, false, 47},
                                           LengthCase{"odd.aiff", 44100, 1, 16, 100000, 25.0f, true, 55},
                                           LengthCase{"ntsc.wav", 48000, 1, 16, 48000, 29.97f, false, 28},
                                           LengthCase{"short.wav", 22050, 1, 8, 1000, 30.0f, true, 0},
                                           LengthCase{"blip.aiff", 48000, 1, 16, 100, 24.0f, false, -1}),
                         [](const ::testing::TestParamInfo<LengthCase>& info) {
                             std::string name = info.param.file;
                             name[name.find('.')] = '_';
                             return name;
                         });

// Every frame, inside the range or not, is the treble clef; no frame is
// ever written.
TEST(AudioRasterClip, FramesAreTheTrebleClef)
{
    AudioRasterClip clip("sound", SequenceFileName(secondOfSound()));
    for (int frame : {0, 47, 1000, -5}) {
        for (int flags : {0, 8, 0x10 | 0x40}) {
            std::unique_ptr<Raster> raster(rgbRaster(frame % 2 == 0));
            EXPECT_TRUE(clip.readRaster(frame, *raster, flags)) << frame;
            EXPECT_TRUE(showsPicture(*raster, ErrorRaster::AUDIO_)) << frame << " " << flags;
        }
        EXPECT_FALSE(clip.frameValid(frame));
        // The frame reader everything else uses gives the same picture.
        std::unique_ptr<Raster> read(rgbRaster(true));
        EXPECT_TRUE(ClipReadManager::instance()->readRaster(&clip, frame, *read, 0, UniqueId())) << frame;
        EXPECT_TRUE(showsPicture(*read, ErrorRaster::AUDIO_)) << frame;
    }
    std::unique_ptr<Raster> raster(rgbRaster(true));
    raster->clear();
    EXPECT_FALSE(clip.writeRaster(3, *raster, 0, {}));
    EXPECT_FALSE(AudioRasterClip("missing", SequenceFileName(folder->work() + "/none.wav")).writeRaster(3, *raster, 0, {}));
}

// A file the audio manager cannot play gives a one-frame clip without
// sound whose frames read as missing media.
TEST(AudioRasterClip, UnplayableFilesGiveNoSound)
{
    const std::string dir = folder->freshFolder("unplayable");
    const std::string text = dir + "/text.wav";
    FileTestFolder::writeFile(text, "not a sound\n");
    const std::string deep = soxFile("deep.wav", 48000, 2, 24, 4800);
    const std::string zeroRate = dir + "/zero.aiff";
    ASSERT_TRUE(SoundFiles::aiffWithRate(zeroRate, 0, 0, 100));
    const std::string infiniteRate = dir + "/infinite.aiff";
    ASSERT_TRUE(SoundFiles::aiffWithRate(infiniteRate, 0x7fff, kOne, 100));

    for (const std::string& path : {dir + "/missing.wav", text, deep, zeroRate, infiniteRate, std::string()}) {
        AudioRasterClip clip("sound", SequenceFileName(path));
        EXPECT_FALSE(clip.valid()) << path;
        EXPECT_EQ(rangeOf(clip), std::make_pair(0, 0)) << path;
        std::unique_ptr<Raster> raster(rgbRaster(false));
        EXPECT_FALSE(clip.readRaster(0, *raster, 0)) << path;
        EXPECT_TRUE(showsPicture(*raster, ErrorRaster::MEDIA_MISSING_)) << path;
    }
}

// A header rate near zero passes the manager but gives a length that no
// frame number holds: the clip takes it as no sound rather than
// converting it.
TEST(AudioRasterClip, LengthsBeyondFrameNumbersAreNoSound)
{
    const std::string dir = folder->freshFolder("lengths");
    const std::string tiny = dir + "/tiny.aiff";
    ASSERT_TRUE(SoundFiles::aiffWithRate(tiny, 16383 - 40, kOne, 100));
    const std::string slow = dir + "/slow.aiff";
    ASSERT_TRUE(SoundFiles::aiffWithRate(slow, 16383, kOne, 100));

    AudioRasterClip tooLong("tiny", SequenceFileName(tiny));
    EXPECT_TRUE(tooLong.audioInfo().valid);
    EXPECT_FALSE(tooLong.valid());
    EXPECT_EQ(rangeOf(tooLong), std::make_pair(0, 0));
    EXPECT_NE(folder->logText().find("Audio file " + tiny + ": 100 sample frames span more frames than clip tiny"),
              std::string::npos);

    AudioRasterClip oneHertz("slow", SequenceFileName(slow));
    EXPECT_TRUE(oneHertz.valid());
    EXPECT_EQ(rangeOf(oneHertz), std::make_pair(0, 2399));
}

// While sound is switched off, by the program's switch or the environment,
// a load finds no sound, asks the manager nothing and leaves the range.
TEST(AudioRasterClip, SwitchedOffSoundLeavesTheRange)
{
    const std::string path = secondOfSound();
    for (int way = 0; way < 2; ++way) {
        std::unique_ptr<AudioSwitchedOff> off(way == 0 ? new AudioSwitchedOff : nullptr);
        ScopedEnv ignore("ORBELUND_IGNORE_AUDIO", way == 1 ? "" : nullptr);

        AudioRasterClip made("sound", SequenceFileName(path));
        EXPECT_FALSE(made.valid()) << way;
        EXPECT_EQ(rangeOf(made), std::make_pair(0, -1)) << way;
        EXPECT_FALSE(made.audioInfo().valid) << way;
        EXPECT_EQ(made.audioInfo().frames, 0) << way;

        made.setFrameRange(5, 9);
        EXPECT_TRUE(made.setFileName(SequenceFileName(path)));
        EXPECT_EQ(rangeOf(made), std::make_pair(5, 9)) << way;
        std::unique_ptr<Raster> raster(rgbRaster(true));
        EXPECT_FALSE(made.readRaster(5, *raster, 0));
        EXPECT_TRUE(showsPicture(*raster, ErrorRaster::MEDIA_MISSING_));
    }
    EXPECT_TRUE(AudioRasterClip("sound", SequenceFileName(path)).valid());
}

// A new file name is loaded at once but the range stays; the name also
// becomes the clip's source material.
TEST(AudioRasterClip, NewFileNamesLoadWithoutMovingTheRange)
{
    const std::string other = soxFile("other.aiff", 44100, 1, 16, 441000);
    AudioRasterClip clip("sound", SequenceFileName(secondOfSound()));
    ASSERT_EQ(rangeOf(clip), std::make_pair(0, 47));

    EXPECT_TRUE(clip.setFileName(SequenceFileName(other)));
    EXPECT_TRUE(clip.valid());
    EXPECT_EQ(rangeOf(clip), std::make_pair(0, 47));
    EXPECT_EQ(clip.audioInfo().frames, 441000);
    EXPECT_EQ(clip.getFileName().getPath(), other);
    EXPECT_EQ(clip.getSourceMaterial(), other);

    EXPECT_TRUE(clip.setFileName(SequenceFileName(folder->work() + "/gone.wav")));
    EXPECT_FALSE(clip.valid());
    EXPECT_EQ(rangeOf(clip), std::make_pair(0, 47));
}

struct RateCase
{
    const char* what;
    bool sound;
    float oldRate;
    int first;
    int last;
    float newRate;
    float rateAfter;
    int firstAfter;
    int lastAfter;
    bool reported; // the refused rate is a failed check
};

class RateChange : public ::testing::TestWithParam<RateCase>
{
};

// A new rate keeps the sound's time span; without sound the range is one
// frame; what cannot be carried over (no old rate, frames beyond the frame
// numbers, a refused rate) leaves the range as it was.
TEST_P(RateChange, KeepsTheTimeSpan)
{
    const RateCase& c = GetParam();
    RateForcedClip clip("sound", SequenceFileName(c.sound ? secondOfSound() : folder->work() + "/silent.wav"));
    ASSERT_EQ(clip.valid(), c.sound);
    clip.forceFrameRate(c.oldRate);
    clip.setFrameRange(c.first, c.last);

    AssertionCapture checks;
    clip.setFrameRate(c.newRate);

    EXPECT_EQ(rangeOf(clip), std::make_pair(c.firstAfter, c.lastAfter));
    EXPECT_EQ(clip.frameRate(), c.rateAfter);
    EXPECT_EQ(checks.reports() > 0, c.reported) << checks.text();
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Rates, RateChange,
    ::testing::Values(RateCase{"faster", true, 24.0f, 0, 47, 25.0f, 25.0f, 0, 49, false},
                      RateCase{"slower", true, 25.0f, 0, 55, 24.0f, 24.0f, 0, 53, false},
                      RateCase{"offset", true, 24.0f, 10, 47, 48.0f, 48.0f, 20, 94, false},
                      // 10 frames at 24 fps are 0.41666666 s in single
                      // precision, just short of 12.5 frames at 30 fps.
                      RateCase{"singlePrecisionSeconds", true, 24.0f, 10, 47, 30.0f, 30.0f, 12, 59, false},
                      RateCase{"empty", true, 24.0f, 0, -1, 25.0f, 25.0f, 0, -1, false},
                      RateCase{"negative", true, 24.0f, -48, -1, 48.0f, 48.0f, -96, -2, false},
                      RateCase{"silent", false, 24.0f, 3, 9, 25.0f, 25.0f, 0, 0, false},
                      RateCase{"zeroOld", true, 0.0f, 0, 47, 24.0f, 24.0f, 0, 47, false},
                      RateCase{"nanOld", true, kNaN, 0, 47, 24.0f, 24.0f, 0, 47, false},
                      RateCase{"tinyOld", true, 1e-30f, 0, 47, 24.0f, 24.0f, 0, 47, false},
                      RateCase{"zeroNew", true, 24.0f, 0, 47, 0.0f, 24.0f, 0, 47, true},
                      RateCase{"nanNew", true, 24.0f, 0, 47, kNaN, 24.0f, 0, 47, true},
                      RateCase{"zeroNewSilent", false, 24.0f, 3, 9, 0.0f, 24.0f, 3, 9, true}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.what); });

// Copies carry the file name and the sound flag; the description is only
// ever filled by a load of the clip's own.
TEST(AudioRasterClip, CopiesKeepTheSoundFlagButNotTheDescription)
{
    AudioRasterClip clip("sound", SequenceFileName(secondOfSound()));
    std::unique_ptr<AudioRasterClip> copy(clip.clone());
    EXPECT_EQ(copy->typeName(), "AudioRasterClip");
    EXPECT_EQ(copy->getId(), clip.getId());
    EXPECT_TRUE(copy->valid());
    EXPECT_EQ(copy->getFileName().getPath(), secondOfSound());
    EXPECT_EQ(rangeOf(*copy), std::make_pair(0, 47));
    EXPECT_FALSE(copy->audioInfo().valid);
    EXPECT_EQ(copy->audioInfo().frames, 0);

    AudioRasterClip target("other", SequenceFileName(folder->work() + "/none.wav"));
    target = clip;
    EXPECT_TRUE(target.valid());
    EXPECT_EQ(target.getFileName().getPath(), secondOfSound());
    EXPECT_EQ(target.getId(), clip.getId());
    EXPECT_FALSE(target.audioInfo().valid);
}

TEST(AudioRasterClip, KnowsItsKind)
{
    AudioRasterClip audio;
    RasterClip plain;
    FileRasterClip file(SequenceFileName(std::string("x.0001.dpx")), 1, 1);
    EXPECT_TRUE(AudioRasterClip::isType(&audio));
    EXPECT_FALSE(AudioRasterClip::isType(&plain));
    EXPECT_FALSE(AudioRasterClip::isType(&file));
    EXPECT_FALSE(AudioRasterClip::isType(nullptr));
    EXPECT_FALSE(RasterClip::isType(&audio));
    EXPECT_FALSE(audio.valid());
    EXPECT_FALSE(audio.hasRasterTemplate());
    EXPECT_EQ(audio.getFileName().getPath(), "");
    EXPECT_EQ(rangeOf(audio), std::make_pair(0, -1));
}

// Writes the clip, checks the document with independent readers, and reads
// it back through the factory.
std::unique_ptr<RasterClip> roundTrip(const AudioRasterClip& clip, const std::string& name, std::string* outline)
{
    std::unique_ptr<XMLElement> element(clip.getXML());
    const std::string path = IndependentXmlReader::writeTemporary(*element, name);
    EXPECT_FALSE(path.empty());
    EXPECT_EQ(IndependentXmlReader::xmllintErrors(path), "");
    if (outline)
        *outline = IndependentXmlReader::etreeOutline(path, 2);
    std::unique_ptr<XMLElement> read(parseFile(path));
    std::remove(path.c_str());
    EXPECT_NE(read, nullptr);
    return std::unique_ptr<RasterClip>(read ? ClipFactory::createFromXML(read.get()) : nullptr);
}

// The element ends with "audio" holding only "filename", the path as held;
// reading it back keeps the stored range, whatever the file's length.
TEST(AudioRasterClip, XmlRoundTripKeepsTheStoredRange)
{
    const std::string dir = folder->freshFolder("xml");
    const std::string path = dir + "/take_0012.wav";
    ASSERT_TRUE(SoundFiles::sox(path, 48000, 1, 16, 48000));
    AudioRasterClip clip("take", SequenceFileName(path));
    clip.setFrameRange(3, 20);
    clip.setFrameRate(29.97f);
    const std::pair<int, int> range = rangeOf(clip);

    std::string outline;
    std::unique_ptr<RasterClip> back(roundTrip(clip, "audio-clip.xml", &outline));

    const std::string tail = "  audio\n    filename=" + path + "\n";
    ASSERT_GE(outline.size(), tail.size());
    EXPECT_EQ(outline.substr(outline.size() - tail.size()), tail) << outline;
    EXPECT_EQ(outline.rfind("clip\n", 0), 0u) << outline;
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(AudioRasterClip::isType(back.get()));
    auto* audio = static_cast<AudioRasterClip*>(back.get());
    EXPECT_EQ(audio->getId(), clip.getId());
    EXPECT_EQ(audio->name(), "take");
    EXPECT_EQ(rangeOf(*audio), range);
    EXPECT_EQ(audio->frameRate(), 29.97f);
    EXPECT_TRUE(audio->valid());
    EXPECT_EQ(audio->audioInfo().frames, 48000);
    EXPECT_EQ(audio->getFileName().getPath(), path);
    EXPECT_EQ(audio->getFileName().padding_, 4);
    EXPECT_EQ(audio->getFileName().frame_, 12);
}

// Numbers in the clip element stay C-formatted under a German locale.
TEST(AudioRasterClip, XmlIsTheSameUnderAGermanLocale)
{
    AudioRasterClip clip("sound", SequenceFileName(secondOfSound()));
    clip.setFrameRate(23.976f);
    std::string plain;
    roundTrip(clip, "audio-plain.xml", &plain);

    GermanLocale german;
    if (!german.active())
        GTEST_SKIP() << "no de_DE.UTF-8 locale installed";
    std::string localised;
    std::unique_ptr<RasterClip> back(roundTrip(clip, "audio-german.xml", &localised));
    EXPECT_EQ(localised, plain);
    EXPECT_NE(localised.find("frameRate=23.976"), std::string::npos) << localised;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->frameRate(), 23.976f);
    EXPECT_EQ(rangeOf(*back), rangeOf(clip));
}

// The project's relative-name option leaves the sound's path alone.
std::string dotted(const std::string& path)
{
    return "./" + path;
}
std::string undotted(const std::string& path)
{
    return path.rfind("./", 0) == 0 ? path.substr(2) : path;
}

TEST(AudioRasterClip, XmlPathIsNeverMadeRelative)
{
    AudioRasterClip clip;
    ASSERT_TRUE(clip.setFileName(SequenceFileName(secondOfSound())));
    RasterClip::setFileNameConverters(&dotted, &undotted);
    std::unique_ptr<XMLElement> element(clip.getXML());
    RasterClip::setFileNameConverters(nullptr, nullptr);

    const XMLElement* audio = element->findChild("audio");
    ASSERT_NE(audio, nullptr);
    ASSERT_EQ(audio->getNumChildren(), 1);
    EXPECT_EQ(audio->getChild(0)->getName(), "filename");
    EXPECT_EQ(audio->getChild(0)->getValue(), secondOfSound());
    const XMLElement* material = element->findChild("sourceMaterial");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getValue(), "./" + secondOfSound());
}

// Elements written by another program: a missing "audio" or "filename"
// leaves no file and no sound, the stored range staying.
TEST(AudioRasterClip, XmlWithoutFileNameHasNoSound)
{
    static const char* script = R"PY(
import sys
import xml.etree.ElementTree as ET
root = ET.Element("clips")
for variant in ("full", "noAudio", "noFilename"):
    clip = ET.SubElement(root, "clip", type="AudioRasterClip")
    ET.SubElement(clip, "name").text = variant
    ET.SubElement(clip, "startFrame").text = "2"
    ET.SubElement(clip, "endFrame").text = "30"
    ET.SubElement(clip, "frameRate").text = "25"
    if variant != "noAudio":
        audio = ET.SubElement(clip, "audio")
        if variant == "full":
            ET.SubElement(audio, "filename").text = sys.argv[2]
ET.ElementTree(root).write(sys.argv[1], encoding="UTF-8", xml_declaration=True)
)PY";
    const std::string path = ::testing::TempDir() + "audio-python.xml";
    const IndependentXmlReader::Output out = IndependentXmlReader::run(
        QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), QString::fromStdString(path),
                                    QString::fromStdString(secondOfSound())});
    ASSERT_TRUE(out.ran && out.exitCode == 0) << out.err;
    std::unique_ptr<XMLElement> root(parseFile(path));
    std::remove(path.c_str());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getNumChildren(), 3);

    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<RasterClip> clip(ClipFactory::createFromXML(root->getChild(i)));
        ASSERT_TRUE(AudioRasterClip::isType(clip.get())) << i;
        EXPECT_EQ(clip->valid(), i == 0) << clip->name();
        EXPECT_EQ(rangeOf(*clip), std::make_pair(2, 30)) << clip->name();
        EXPECT_EQ(clip->frameRate(), 25.0f);
        EXPECT_EQ(clip->getFileName().getPath(), i == 0 ? secondOfSound() : std::string()) << clip->name();
    }
}

// With the sound ignored, a clip read from XML keeps its stored range and
// every frame reads as missing media.
TEST(AudioRasterClip, XmlWithSoundIgnoredKeepsTheRange)
{
    AudioRasterClip clip("sound", SequenceFileName(secondOfSound()));
    clip.setFrameRange(4, 40);
    std::unique_ptr<XMLElement> element(clip.getXML());

    ScopedEnv ignore("ORBELUND_IGNORE_AUDIO", "1");
    std::unique_ptr<RasterClip> back(ClipFactory::createFromXML(element.get()));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->valid());
    EXPECT_EQ(rangeOf(*back), std::make_pair(4, 40));
    for (int frame : {4, 20, 40}) {
        std::unique_ptr<Raster> raster(rgbRaster(true));
        EXPECT_FALSE(back->readRaster(frame, *raster, 0));
        EXPECT_TRUE(showsPicture(*raster, ErrorRaster::MEDIA_MISSING_)) << frame;
    }
}

} // namespace
