#include "viewers/audio/AudioManager.h"

#include "utils/ApplicationLog.h"
#include "utils/FileLocations.h"
#include "utils/SafeInputFile.h"

#include <af_vfs.h>
#include <audiofile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

std::atomic<bool> audioSwitch{true};

// The bytes of an open sound file as libaudiofile reads them, with the
// container's declared size cut to what the file holds: libaudiofile walks
// the chunks up to the declared size a few bytes at a time, so a size far
// beyond the file kept it reading for minutes.
struct SoundSource
{
    int descriptor = -1;
    int64_t size = 0;
    int64_t position = 0;
    bool repaired = false;
    unsigned char sizeField[4] = {};
};

SoundSource& sourceOf(AFvirtualfile* file)
{
    return *static_cast<SoundSource*>(file->closure);
}

ssize_t sourceRead(AFvirtualfile* file, void* data, size_t bytes)
{
    SoundSource& source = sourceOf(file);
    // libaudiofile takes some fields of a short read from the buffer as it
    // stands: they read as zero rather than as whatever was there.
    std::memset(data, 0, bytes);
    const ssize_t got = ::pread(source.descriptor, data, bytes, source.position);
    if (got <= 0)
        return got;
    if (source.repaired) {
        // Bytes 4 to 7 hold the container's size.
        for (int64_t at = std::max<int64_t>(source.position, 4); at < std::min<int64_t>(source.position + got, 8); ++at)
            static_cast<unsigned char*>(data)[at - source.position] = source.sizeField[at - 4];
    }
    source.position += got;
    return got;
}

AFfileoffset sourceLength(AFvirtualfile* file)
{
    return sourceOf(file).size;
}

ssize_t sourceWrite(AFvirtualfile*, const void*, size_t)
{
    return -1;
}

// The descriptor stays the caller's.
void sourceDestroy(AFvirtualfile*)
{
}

AFfileoffset sourceSeek(AFvirtualfile* file, AFfileoffset offset, int relative)
{
    SoundSource& source = sourceOf(file);
    const int64_t target = relative ? source.position + offset : offset;
    if (target < 0)
        return -1;
    source.position = target;
    return target;
}

AFfileoffset sourceTell(AFvirtualfile* file)
{
    return sourceOf(file).position;
}

// Only AIFF, AIFF-C and WAVE files are read, the formats playback knows.
// Their container's size is cut to the bytes that follow it in the file.
bool readContainer(SoundSource& source, std::string& reason)
{
    unsigned char head[12] = {};
    if (source.size < 12 || ::pread(source.descriptor, head, 12, 0) != 12) {
        reason = "too short for a sound file";
        return false;
    }
    const bool wave = std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
    const bool aiff =
        std::memcmp(head, "FORM", 4) == 0 && (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0);
    if (!wave && !aiff) {
        reason = "not an AIFF or WAVE file";
        return false;
    }
    uint32_t declared = 0;
    for (int i = 0; i < 4; ++i)
        declared |= uint32_t(head[4 + i]) << (wave ? 8 * i : 8 * (3 - i));
    const int64_t held = source.size - 8;
    if (int64_t(declared) <= held)
        return true;
    const uint32_t cut = uint32_t(std::min<int64_t>(held, 0xffffffffLL));
    for (int i = 0; i < 4; ++i)
        source.sizeField[i] = static_cast<unsigned char>(cut >> (wave ? 8 * i : 8 * (3 - i)));
    source.repaired = true;
    return true;
}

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
    SoundSource source;
    source.descriptor = SafeInputFile::openDescriptor(expanded, &error);
    if (source.descriptor < 0) {
        ApplicationLog::log("Unable to open sound file " + error);
        return info;
    }
    struct stat status = {};
    source.size = ::fstat(source.descriptor, &status) == 0 ? int64_t(status.st_size) : 0;
    std::string refusal;
    if (!readContainer(source, refusal)) {
        ::close(source.descriptor);
        ApplicationLog::log("Not a readable sound file: " + expanded + ": " + refusal);
        return info;
    }

    AFvirtualfile* virtualFile = af_virtual_file_new();
    virtualFile->read = &sourceRead;
    virtualFile->length = &sourceLength;
    virtualFile->write = &sourceWrite;
    virtualFile->destroy = &sourceDestroy;
    virtualFile->seek = &sourceSeek;
    virtualFile->tell = &sourceTell;
    virtualFile->closure = &source;
    // The handle owns the virtual file from here on, also when the open
    // fails; the descriptor stays ours.
    AFfilehandle file = afOpenVirtualFile(virtualFile, "r", AF_NULL_FILESETUP);
    if (file == AF_NULL_FILEHANDLE) {
        ::close(source.descriptor);
        ApplicationLog::log("Not a readable sound file: " + expanded);
        return info;
    }
    int sampleFormat = 0;
    int sampleWidth = 0;
    afGetSampleFormat(file, AF_DEFAULT_TRACK, &sampleFormat, &sampleWidth);
    int64_t frames = afGetFrameCount(file, AF_DEFAULT_TRACK);
    info.sampleRate = rateAsFloat(afGetRate(file, AF_DEFAULT_TRACK));
    info.channels = afGetChannels(file, AF_DEFAULT_TRACK);
    info.bitsPerSample = sampleWidth;
    // Uncompressed samples take a known room: a header that claims more
    // than the file holds is taken at what is there.
    const double frameBytes = afGetFrameSize(file, AF_DEFAULT_TRACK, 0);
    const int64_t dataOffset = afGetDataOffset(file, AF_DEFAULT_TRACK);
    if (afGetCompression(file, AF_DEFAULT_TRACK) == AF_COMPRESSION_NONE && frameBytes >= 1.0 && frames > 0 &&
        dataOffset >= 0) {
        const int64_t present = int64_t(double(std::max<int64_t>(source.size - dataOffset, 0)) / frameBytes);
        if (frames > present) {
            ApplicationLog::log("Sound file " + expanded + " holds " + std::to_string(present) + " of the " +
                                std::to_string(frames) + " sample frames its header claims");
            frames = present;
        }
    }
    afCloseFile(file);
    ::close(source.descriptor);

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
