#pragma once

#include "viewers/audio/AudioInfo.h"

#include <string>

// The process's sound: so far the description of sound files (AIFF and
// WAVE, read through libaudiofile) and the program-wide switch that gates
// every use of sound. One manager per process, made on first use and
// deleted at exit.
class AudioManager
{
public:
    AudioManager(const AudioManager&) = delete;
    AudioManager& operator=(const AudioManager&) = delete;

    static AudioManager* instance();

    // Describes the AIFF, AIFF-C or WAVE file at a stored path (expanded
    // first). Valid only when playback could play it: a regular file of 1 or
    // 2 channels of 8-bit samples that are not signed or of 16-bit samples,
    // at a positive finite rate, with a frame count that a 32-bit signed
    // number holds. A header that claims more bytes or uncompressed sample
    // frames than the file holds is taken at what the file holds. Why a file
    // is not valid goes to the application log. Any thread may ask.
    AudioInfo audioInfo(const std::string& path) const;

    // The program-wide audio switch: on at start. While it is off nothing
    // plays and audio clips ask for no sound information.
    static bool audioEnabled();
    static void setAudioEnabled(bool enabled);

private:
    AudioManager();
    ~AudioManager();
};
