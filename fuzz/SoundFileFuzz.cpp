// Sound files as audio clips see them: the input is written as a WAVE or an
// AIFF file (by its first byte) and described by the audio manager, then
// opened as an audio clip whose rate is changed. A valid description is
// one playback could play, and no figure of any file may reach a frame
// number other than as a number that fits.

#include "FuzzSupport.h"

#include "clips/AudioRasterClip.h"
#include "utils/SequenceFileName.h"
#include "viewers/audio/AudioManager.h"

#include <audiofile.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + (size > 0 && data[0] == 'F' ? "/input.aiff" : "/input.wav");
    if (!kvfuzz::writeFile(path, data, size))
        return 0;
    const AudioInfo info = AudioManager::instance()->audioInfo(path);
    if (info.valid) {
        if (!std::isfinite(info.sampleRate) || info.sampleRate <= 0.0f)
            kvfuzz::fail("a valid sound has a rate that is no positive number");
        if (info.frames < 0 || (info.channels != 1 && info.channels != 2) ||
            (info.bitsPerSample != 8 && info.bitsPerSample != 16))
            kvfuzz::fail("a valid sound has a layout playback cannot play");
    }

    AudioRasterClip clip("fuzz", SequenceFileName(path));
    int first = 0, last = 0;
    clip.getFrameRange(first, last);
    if (clip.valid() && !info.valid)
        kvfuzz::fail("an audio clip has sound the manager does not vouch for");
    if (clip.valid() ? (first != 0 || last < -1) : (first != 0 || last != 0))
        kvfuzz::fail("an audio clip's range is not the sound's length or one frame");
    for (float rate : {25.0f, 0.001f, 10000.0f, 24.0f})
        clip.setFrameRate(rate);
    return 0;
}

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

// Small files of the layouts libaudiofile writes, playable or not.
void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    const std::string path = kvfuzz::setUp() + "/seed";
    struct Layout
    {
        int fileFormat;
        int channels;
        int sampleFormat;
        int width;
        double rate;
    };
    const Layout layouts[] = {
        {AF_FILE_WAVE, 2, AF_SAMPFMT_TWOSCOMP, 16, 48000.0}, {AF_FILE_WAVE, 1, AF_SAMPFMT_UNSIGNED, 8, 8000.0},
        {AF_FILE_WAVE, 3, AF_SAMPFMT_TWOSCOMP, 24, 44100.0}, {AF_FILE_AIFF, 1, AF_SAMPFMT_TWOSCOMP, 16, 22050.0},
        {AF_FILE_AIFF, 2, AF_SAMPFMT_TWOSCOMP, 8, 11025.0},  {AF_FILE_AIFFC, 1, AF_SAMPFMT_TWOSCOMP, 16, 32000.0},
        {AF_FILE_WAVE, 1, AF_SAMPFMT_FLOAT, 32, 96000.0},
    };
    std::vector<unsigned char> samples(64 * 4 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<unsigned char>(i * 37);
    for (const Layout& layout : layouts) {
        AFfilesetup setup = afNewFileSetup();
        afInitFileFormat(setup, layout.fileFormat);
        afInitChannels(setup, AF_DEFAULT_TRACK, layout.channels);
        afInitSampleFormat(setup, AF_DEFAULT_TRACK, layout.sampleFormat, layout.width);
        afInitRate(setup, AF_DEFAULT_TRACK, layout.rate);
        AFfilehandle file = afOpenFile(path.c_str(), "w", setup);
        afFreeFileSetup(setup);
        if (file == AF_NULL_FILEHANDLE)
            continue;
        afWriteFrames(file, AF_DEFAULT_TRACK, samples.data(), 16);
        if (afCloseFile(file) == 0)
            seeds.push_back(readAll(path));
    }
}
