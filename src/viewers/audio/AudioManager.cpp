#include "viewers/audio/AudioManager.h"

#include "utils/ApplicationLog.h"
#include "utils/FileLocations.h"
#include "utils/SafeInputFile.h"

#include <audiofile.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

std::atomic<bool> audioSwitch{true};

// Why playback could not play a sound of this description; empty when it
// could.
std::string unplayableReason(int sampleFormat, const AudioInfo& info, int64_t frames)
{
    if (sampleFormat == AF_SAMPFMT_TWOSCOMP && info.bitsPerSample == 8)
        return "signed 8-bit samples";
    if (info.bitsPerSample != 8 && info.bitsPerSample != 16)
        return std::to_string(info.bitsPerSample) + "-bit samples";
    if (info.channels != 1 && info.channels != 2)
        return std::to_string(info.channels) + " channels";
    // A zero rate leaves libaudiofile's own frame count at its minimum, and
    // an infinite one has no length: neither may reach a frame computation.
    if (!std::isfinite(info.sampleRate) || !(info.sampleRate > 0.0f))
        return "sample rate not a positive number";
    if (frames < 0 || frames > std::numeric_limits<int32_t>::max())
        return "sample frame count out of range";
    return {};
}

// The file's rate as the description holds it; a rate beyond what a float
// holds becomes infinite rather than undefined.
float rateAsFloat(double rate)
{
    if (std::fabs(rate) > double(std::numeric_limits<float>::max()))
        return rate > 0.0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(rate);
}

} // namespace

AudioManager::AudioManager()
{
    // libaudiofile prints every complaint on standard error; the reasons that
    // matter go to the application log instead.
    if (!std::getenv("ORBELUND_AUDIO_ERRORS"))
        afSetErrorHandler(nullptr);
}

AudioManager::~AudioManager() = default;

AudioManager* AudioManager::instance()
{
    static AudioManager manager;
    return &manager;
}

AudioInfo AudioManager::audioInfo(const std::string& path) const
{
    AudioInfo info;
    const std::string expanded = FileLocations::expandPath(path);
    if (expanded.empty()) {
        ApplicationLog::log("No sound file named");
        return info;
    }
    // A named pipe or a device would keep libaudiofile waiting or reading
    // for ever; only a regular file is handed over.
    std::string error;
    const int descriptor = SafeInputFile::openDescriptor(expanded, &error);
    if (descriptor < 0) {
        ApplicationLog::log("Unable to open sound file " + error);
        return info;
    }
    // The handle owns the descriptor from here on, also when the open fails.
    AFfilehandle file = afOpenNamedFD(descriptor, "r", AF_NULL_FILESETUP, expanded.c_str());
    if (file == AF_NULL_FILEHANDLE) {
        ApplicationLog::log("Not a readable sound file: " + expanded);
        return info;
    }
    int sampleFormat = 0;
    int sampleWidth = 0;
    afGetSampleFormat(file, AF_DEFAULT_TRACK, &sampleFormat, &sampleWidth);
    const int64_t frames = afGetFrameCount(file, AF_DEFAULT_TRACK);
    info.sampleRate = rateAsFloat(afGetRate(file, AF_DEFAULT_TRACK));
    info.channels = afGetChannels(file, AF_DEFAULT_TRACK);
    info.bitsPerSample = sampleWidth;
    afCloseFile(file);

    if (frames >= 0 && frames <= std::numeric_limits<int32_t>::max())
        info.frames = static_cast<int32_t>(frames);
    const std::string reason = unplayableReason(sampleFormat, info, frames);
    if (!reason.empty()) {
        ApplicationLog::log("Unplayable sound file " + expanded + ": " + reason);
        return info;
    }
    info.valid = true;
    return info;
}

bool AudioManager::audioEnabled()
{
    return audioSwitch.load();
}

void AudioManager::setAudioEnabled(bool enabled)
{
    audioSwitch.store(enabled);
}
