#include "viewers/audio/AudioManager.h"

#include "testsupport/FifoGuard.h"
#include "testsupport/FileTestFolder.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/SoundFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace {

auto* const folder = FileTestFolder::install();

struct SoxCase
{
    const char* file;
    int rate;
    int channels;
    int bits;
    int samples;
    const char* encoding;
    bool valid;
    const char* reason; // logged for an unplayable file
};

class SoxSounds : public ::testing::TestWithParam<SoxCase>
{
};

// What playback can play: 8-bit samples that are not signed, or 16-bit ones,
// in one or two channels. The figures are given for every file that opens.
TEST_P(SoxSounds, DescribesWhatSoxWrote)
{
    const SoxCase& c = GetParam();
    const std::string path = folder->freshFolder("sox") + "/" + c.file;
    ASSERT_TRUE(SoundFiles::sox(path, c.rate, c.channels, c.bits, c.samples, c.encoding)) << path;

    const AudioInfo info = AudioManager::instance()->audioInfo(path);

    EXPECT_EQ(info.valid, c.valid);
    EXPECT_EQ(info.frames, c.samples);
    EXPECT_EQ(info.sampleRate, float(c.rate));
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.bitsPerSample, c.bits);
    if (!c.valid) {
        EXPECT_NE(folder->logText().find("Unplayable sound file " + path + ": " + c.reason), std::string::npos)
            << folder->logText();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SoxSounds,
    ::testing::Values(SoxCase{"stereo.wav", 48000, 2, 16, 96000, "", true, ""},
                      SoxCase{"mono.aiff", 44100, 1, 16, 100000, "", true, ""},
                      SoxCase{"unsigned8.wav", 22050, 1, 8, 1000, "", true, ""},
                      SoxCase{"stereo8.wav", 8000, 2, 8, 777, "unsigned-integer", true, ""},
                      SoxCase{"mono.aifc", 32000, 1, 16, 5000, "", true, ""},
                      SoxCase{"signed8.aiff", 44100, 1, 8, 1000, "", false, "signed 8-bit samples"},
                      SoxCase{"deep.wav", 48000, 2, 24, 2000, "", false, "24-bit samples"},
                      SoxCase{"deep.aiff", 48000, 1, 32, 2000, "", false, "32-bit samples"},
                      SoxCase{"float.wav", 8000, 1, 32, 1000, "floating-point", false, "32-bit samples"},
                      SoxCase{"surround.wav", 8000, 3, 16, 1000, "", false, "3 channels"}),
    [](const ::testing::TestParamInfo<SoxCase>& info) {
        std::string name = info.param.file;
        name[name.find('.')] = '_';
        return name;
    });

struct RateCase
{
    const char* name;
    uint16_t exponentWord;
    uint64_t mantissa;
    bool valid;
    float sampleRate;
};

class HeaderRates : public ::testing::TestWithParam<RateCase>
{
};

// libaudiofile hands back whatever rate the header holds, and a frame count
// of INT64_MIN for a zero or non-finite one: such files are not playable,
// and no figure taken from them is a number a frame computation could choke
// on.
TEST_P(HeaderRates, OnlyPositiveFiniteRatesPlay)
{
    const RateCase& c = GetParam();
    const std::string path = folder->freshFolder("rates") + "/" + c.name + ".aiff";
    ASSERT_TRUE(SoundFiles::aiffWithRate(path, c.exponentWord, c.mantissa, 100));

    const AudioInfo info = AudioManager::instance()->audioInfo(path);

    EXPECT_EQ(info.valid, c.valid);
    EXPECT_EQ(info.sampleRate, c.sampleRate);
    EXPECT_GE(info.frames, 0);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.bitsPerSample, 16);
    if (c.valid) {
        EXPECT_EQ(info.frames, 100);
    } else {
        EXPECT_NE(folder->logText().find(path + ": sample rate not a positive number"), std::string::npos);
    }
}

constexpr uint64_t kOne = uint64_t(1) << 63;

INSTANTIATE_TEST_SUITE_P(
    Aiff, HeaderRates,
    ::testing::Values(RateCase{"one", 16383, kOne, true, 1.0f},
                      RateCase{"tiny", 16383 - 40, kOne, true, std::ldexp(1.0f, -40)},
                      RateCase{"zero", 0, 0, false, 0.0f},
                      RateCase{"negative", 0x8000 | 16383, kOne, false, -1.0f},
                      RateCase{"beyondFloat", 16383 + 200, kOne, false, INFINITY},
                      RateCase{"infinite", 0x7fff, kOne, false, INFINITY}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// libaudiofile reads NaN as infinity: either way the file does not play.
TEST(AudioManager, NotANumberRateDoesNotPlay)
{
    const std::string path = folder->freshFolder("nan") + "/nan.aiff";
    ASSERT_TRUE(SoundFiles::aiffWithRate(path, 0x7fff, uint64_t(3) << 62, 100));
    const AudioInfo info = AudioManager::instance()->audioInfo(path);
    EXPECT_FALSE(info.valid);
    EXPECT_FALSE(std::isfinite(info.sampleRate));
    EXPECT_GE(info.frames, 0);
}

// Whatever cannot be opened as sound gives an invalid, all-zero answer and
// a log line naming the path; nothing waits on a pipe.
TEST(AudioManager, UnreadableFilesAreNotSound)
{
    const std::string dir = folder->freshFolder("unreadable");
    std::string sound = dir + "/tone.wav";
    ASSERT_TRUE(SoundFiles::sox(sound, 48000, 1, 16, 4800));
    const std::string text = dir + "/text.wav";
    FileTestFolder::writeFile(text, "RIFF but not really a sound file\n");
    const std::string truncated = dir + "/truncated.wav";
    FileTestFolder::writeFile(truncated, FileTestFolder::readFile(sound).substr(0, 30));
    const std::string empty = dir + "/empty.aiff";
    FileTestFolder::writeFile(empty, "");
    const std::string folderPath = dir + "/folder.wav";
    std::filesystem::create_directory(folderPath);
    const std::string fifo = FifoGuard::make(dir + "/pipe.wav");

    for (const std::string& path : {dir + "/missing.wav", text, truncated, empty, folderPath, fifo}) {
        AudioInfo info;
        info.valid = true;
        EXPECT_TRUE(FifoGuard::finishes([&] { info = AudioManager::instance()->audioInfo(path); }, {fifo})) << path;
        EXPECT_FALSE(info.valid) << path;
        EXPECT_EQ(info.frames, 0) << path;
        EXPECT_EQ(info.sampleRate, 0.0f) << path;
        EXPECT_EQ(info.channels, 0) << path;
        EXPECT_EQ(info.bitsPerSample, 0) << path;
        EXPECT_NE(folder->logText().find(path), std::string::npos) << path;
    }
    EXPECT_FALSE(AudioManager::instance()->audioInfo(std::string()).valid);
}

// Only the formats playback knows are read, whatever else libaudiofile
// could open.
TEST(AudioManager, OnlyAiffAndWaveAreRead)
{
    const std::string dir = folder->freshFolder("formats");
    for (const char* name : {"tone.au", "tone.voc", "tone.caf"}) {
        const std::string path = dir + "/" + name;
        ASSERT_TRUE(SoundFiles::sox(path, 8000, 1, 16, 800)) << path;
        const AudioInfo info = AudioManager::instance()->audioInfo(path);
        EXPECT_FALSE(info.valid) << path;
        EXPECT_EQ(info.frames, 0) << path;
        EXPECT_NE(folder->logText().find(path + ": not an AIFF or WAVE file"), std::string::npos) << path;
    }
}

// Headers that claim more than the file holds: a container far larger than
// the file is read at once, and sample frames that are not there are not
// counted.
TEST(AudioManager, HeadersAreHeldToTheFileSize)
{
    const std::string dir = folder->freshFolder("claims");
    const std::string wave = dir + "/tone.wav";
    ASSERT_TRUE(SoundFiles::sox(wave, 48000, 2, 16, 4800));
    const std::string aiff = dir + "/tone.aiff";
    ASSERT_TRUE(SoundFiles::sox(aiff, 44100, 1, 16, 4410));
    const std::string waveBytes = FileTestFolder::readFile(wave);
    const std::string aiffBytes = FileTestFolder::readFile(aiff);

    struct Case
    {
        std::string name;
        std::string bytes;
        int frames;
    };
    std::string hugeWave = waveBytes;
    hugeWave.replace(4, 4, std::string("\x64\x00\x00\x20", 4)); // 512 MiB, little-endian
    std::string hugeAiff = aiffBytes;
    hugeAiff.replace(4, 4, std::string("\x7f\xff\xff\xff", 4));
    // The samples end each file: cuts fall in the middle of a frame.
    const size_t waveData = waveBytes.size() - 4800 * 4;
    const size_t aiffData = aiffBytes.size() - 4410 * 2;
    const std::vector<Case> cases = {
        {"huge.wav", hugeWave, 4800},
        {"huge.aiff", hugeAiff, 4410},
        {"cut.wav", waveBytes.substr(0, waveData + 1000 * 4 + 2), 1000},
        {"cut.aiff", aiffBytes.substr(0, aiffData + 7 * 2 + 1), 7},
        {"noSamples.wav", waveBytes.substr(0, waveData), 0},
    };
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        FileTestFolder::writeFile(path, c.bytes);
        AudioInfo info;
        EXPECT_TRUE(FifoGuard::finishes([&] { info = AudioManager::instance()->audioInfo(path); }, {}, 5.0))
            << c.name;
        EXPECT_TRUE(info.valid) << c.name;
        EXPECT_EQ(info.frames, c.frames) << c.name;
    }
    EXPECT_NE(folder->logText().find(dir + "/cut.wav holds 1000 of the 4800 sample frames its header claims"),
              std::string::npos)
        << folder->logText();
}

// The path is a stored one: references are expanded before the file opens.
TEST(AudioManager, ExpandsStoredPaths)
{
    const std::string dir = folder->freshFolder("expanded");
    ASSERT_TRUE(SoundFiles::sox(dir + "/tone.wav", 24000, 1, 16, 2400));
    ScopedEnv env("KV_TEST_SOUNDS", dir.c_str());

    const AudioInfo info = AudioManager::instance()->audioInfo("$(KV_TEST_SOUNDS)/tone.wav");

    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.frames, 2400);
    EXPECT_EQ(info.sampleRate, 24000.0f);
}

TEST(AudioManager, AnswersSeveralThreadsAtOnce)
{
    const std::string dir = folder->freshFolder("threads");
    ASSERT_TRUE(SoundFiles::sox(dir + "/a.wav", 48000, 2, 16, 4800));
    ASSERT_TRUE(SoundFiles::sox(dir + "/b.aiff", 44100, 1, 8, 4410, "signed-integer"));
    std::vector<std::future<AudioInfo>> answers;
    for (int i = 0; i < 8; ++i)
        answers.push_back(std::async(std::launch::async, [&dir, i] {
            return AudioManager::instance()->audioInfo(dir + (i % 2 ? "/b.aiff" : "/a.wav"));
        }));
    for (int i = 0; i < 8; ++i) {
        const AudioInfo info = answers[i].get();
        EXPECT_EQ(info.valid, i % 2 == 0) << i;
        EXPECT_EQ(info.frames, i % 2 ? 4410 : 4800) << i;
    }
}

TEST(AudioManager, SwitchStartsOnAndFollowsItsSetter)
{
    EXPECT_TRUE(AudioManager::audioEnabled());
    AudioManager::setAudioEnabled(false);
    EXPECT_FALSE(AudioManager::audioEnabled());
    AudioManager::setAudioEnabled(true);
    EXPECT_TRUE(AudioManager::audioEnabled());
}

TEST(AudioManager, OneManagerPerProcess)
{
    EXPECT_EQ(AudioManager::instance(), AudioManager::instance());
    EXPECT_NE(AudioManager::instance(), nullptr);
}

} // namespace
